// The workbench program: the application, its font, the plug-in path and
// the main window.
#include "FS.h"

#include <QApplication>
#include <QDebug>
#include <QFont>
#include <QTimer>

#include <csignal>

namespace {

// A project named on the command line opens once the window shows.
QString projectArgument(const QStringList& arguments)
{
    for (int i = 1; i < arguments.size(); ++i)
        if (!arguments.at(i).startsWith(QLatin1Char('-')))
            return arguments.at(i);
    return QString();
}

// "--screenshot FILE": once the window shows (and its project is open), save
// a picture of it and quit. The run command's smoke check uses it where no
// display is at hand.
QString screenshotArgument(const QStringList& arguments)
{
    const int at = arguments.indexOf(QStringLiteral("--screenshot"));
    return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : QString();
}

} // namespace

int main(int argc, char** argv)
{
    // A write past the process's file-size limit then fails like a full disk
    // (EFBIG): the capture stops with its message and releases its lock,
    // instead of the signal ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication application(argc, argv);
    QFont font;
    font.setFamily(font.defaultFamily());
    font.setPointSize(9);
    QApplication::setFont(font);
    qDebug() << "[FERROSCOPE]" << QApplication::font();
    QApplication::addLibraryPath(QStringLiteral("/usr/local/lib/Quendrix/Halvora"));

    QStringList arguments = QApplication::arguments();
    const QString screenshot = screenshotArgument(arguments);
    if (!screenshot.isEmpty())
        arguments.removeAt(arguments.indexOf(screenshot));
    const QString project = projectArgument(arguments);

    FS window;
    window.show();
    QTimer::singleShot(0, &window, [&window, project, screenshot] {
        if (!project.isEmpty())
            window.loadFileProject(project);
        if (!screenshot.isEmpty()) {
            const bool saved = window.grab().save(screenshot);
            window.close();
            if (!saved)
                QCoreApplication::exit(1);
        }
    });
    return application.exec();
}
