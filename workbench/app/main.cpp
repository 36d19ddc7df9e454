// The workbench program: the application, its font, the plug-in path and
// the main window.
#include "FS.h"
#include "programfont.h"

#include <QApplication>
#include <QDebug>
#include <QTimer>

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
    QApplication application(argc, argv);
    QApplication::setFont(workbenchFont());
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
