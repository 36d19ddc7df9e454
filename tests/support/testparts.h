// Runs one part of a QtTest object's functions, for a test program that ctest
// runs as several tests (quendrix_add_qttest(... PARTS n)), each well inside
// its time bound on a loaded machine. QUENDRIX_TEST_PART names the part,
// "k/n": the k-th of n runs of about the same number of functions, in their
// order in the class. Without it every function runs; functions named on the
// command line run as well.
#ifndef TESTS_SUPPORT_TESTPARTS_H
#define TESTS_SUPPORT_TESTPARTS_H

#include <QByteArray>
#include <QMetaMethod>
#include <QObject>
#include <QStringList>
#include <QtTest>

namespace testsupport {

// The test functions of `test`, in their order: its private slots without
// parameters, but for the set-up and clean-up ones and the data functions.
inline QStringList testFunctions(const QObject& test)
{
    static const QStringList kFrame = {QStringLiteral("initTestCase"), QStringLiteral("cleanupTestCase"),
                                       QStringLiteral("init"), QStringLiteral("cleanup")};
    const QMetaObject* meta = test.metaObject();
    QStringList names;
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        const QString name = QString::fromLatin1(method.name());
        if (method.methodType() == QMetaMethod::Slot && method.access() == QMetaMethod::Private &&
            method.parameterCount() == 0 && !kFrame.contains(name) && !name.endsWith(QLatin1String("_data")))
            names << name;
    }
    return names;
}

// The functions of part k of n (k from 1): the k-th of n runs of
// consecutive functions, their sizes differing by one at most.
inline QStringList partOf(const QStringList& functions, int k, int n)
{
    const int size = int(functions.size());
    const int first = size * (k - 1) / n;
    const int end = size * k / n;
    return functions.mid(first, end - first);
}

inline int execPart(QObject* test, int argc, char** argv)
{
    const QByteArray part = qgetenv("QUENDRIX_TEST_PART");
    if (part.isEmpty())
        return QTest::qExec(test, argc, argv);
    const QList<QByteArray> numbers = part.split('/');
    bool kOk = false, nOk = false;
    const int k = numbers.value(0).toInt(&kOk);
    const int n = numbers.value(1).toInt(&nOk);
    if (numbers.size() != 2 || !kOk || !nOk || n < 1 || k < 1 || k > n) {
        qWarning("QUENDRIX_TEST_PART=%s: expected k/n with 1 <= k <= n", part.constData());
        return 1;
    }
    const QStringList functions = partOf(testFunctions(*test), k, n);
    if (functions.isEmpty())
        return 0; // fewer functions than parts: without names QtTest would run them all
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return QTest::qExec(test, arguments + functions);
}

} // namespace testsupport

#endif
