// The workbench program: the application, its font, the plug-in path and
// the main window.
#include "FS.h"
#include "capturecheck.h"
#include "programfont.h"

#include <QApplication>
#include <QDebug>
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

// Saves the picture (when asked for) and ends the program: status 1 when the
// picture could not be saved or a check failed.
void finishSmoke(FS& window, const QString& screenshot, bool checked)
{
    const bool saved = screenshot.isEmpty() || window.grab().save(screenshot);
    window.close();
    if (!saved || !checked)
        QCoreApplication::exit(1);
}

} // namespace

int main(int argc, char** argv)
{
    // A write past the process's file-size limit then fails like a full disk
    // (EFBIG): the capture stops with its message and releases its lock,
    // instead of the signal ending the program.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication application(argc, argv);
    QApplication::setFont(workbenchFont());
    qDebug() << "[FERROSCOPE]" << QApplication::font();
    QApplication::addLibraryPath(QStringLiteral("/usr/local/lib/Quendrix/Halvora"));

    QStringList arguments = QApplication::arguments();
    const QString screenshot = screenshotArgument(arguments);
    if (!screenshot.isEmpty())
        arguments.removeAt(arguments.indexOf(screenshot));
    const bool checkCapture = arguments.removeAll(QStringLiteral("--check-capture")) > 0;
    const QString project = projectArgument(arguments);

    FS window;
    window.show();
    QTimer::singleShot(0, &window, [&window, project, screenshot, checkCapture] {
        if (!project.isEmpty())
            window.loadFileProject(project);
        if (checkCapture) {
            auto* check = new CaptureCheck(&window, [&window, screenshot](bool ok) {
                finishSmoke(window, screenshot, ok);
            });
            check->start();
        } else if (!screenshot.isEmpty()) {
            finishSmoke(window, screenshot, true);
        }
    });
    return application.exec();
}
