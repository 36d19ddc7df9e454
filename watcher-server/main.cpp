// Entry of the watcher server program.
#include <csignal>

#include <QApplication>

#include "mainwindow.h"

int main(int argc, char* argv[])
{
    // A write past the process's file-size limit (its log sent to a file)
    // then fails (EFBIG) instead of the signal ending the server.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication app(argc, argv);
    QCoreApplication::addLibraryPath(QStringLiteral("/usr/local/lib/Quendrix/Halvora"));
    MainWindow window;
    window.show();
    window.startAtLaunch();
    return app.exec();
}
