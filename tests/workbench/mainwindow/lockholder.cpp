// Another program holding the lock file of a backup: takes `path` + ".lock"
// as the workbench does, says "held" (or "refused") on standard output, and
// keeps the lock until its standard input closes.
#include <QCoreApplication>
#include <QLockFile>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: lockholder PATH\n");
        return 2;
    }
    QLockFile lock(QString::fromLocal8Bit(argv[1]) + QStringLiteral(".lock"));
    lock.setStaleLockTime(0);
    const bool held = lock.tryLock(1000);
    std::printf(held ? "held\n" : "refused\n");
    std::fflush(stdout);
    if (!held)
        return 1;
    while (std::fgetc(stdin) != EOF) {
    }
    return 0;
}
