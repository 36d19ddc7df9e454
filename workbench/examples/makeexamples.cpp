// Writes the example projects into the folder given as its argument. Run at
// build time; a design rule refusing one of the examples' edits fails the
// build with the refusals listed.
#include "exampledesigns.h"
#include "maindtmodel.h"
#include "tovrenfile.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIRECTORY\n", argv[0]);
        return 2;
    }
    const QString directory = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(directory)) {
        std::fprintf(stderr, "cannot make %s\n", argv[1]);
        return 1;
    }
    int failures = 0;
    for (const ExampleProject& example : exampleProjects()) {
        MainDTModel model;
        const QStringList refused = buildExampleDesign(model, example);
        for (const QString& line : refused)
            std::fprintf(stderr, "%s: %s\n", qPrintable(example.fileName), qPrintable(line));
        TovrenFile file(&model);
        const QString path = QDir(directory).filePath(example.fileName);
        if (!file.save(path)) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(path), qPrintable(file.errorString()));
            ++failures;
        }
        failures += refused.isEmpty() ? 0 : 1;
    }
    return failures == 0 ? 0 : 1;
}
