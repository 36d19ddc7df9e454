// Entry of the watcher server program.
#include <QApplication>

#include "mainwindow.h"

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::addLibraryPath(QStringLiteral("/usr/local/lib/Quendrix/Halvora"));
    MainWindow window;
    window.show();
    window.startAtLaunch();
    return app.exec();
}
