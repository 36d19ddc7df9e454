// Project files that earlier versions of the editor wrote, kept as they
// wrote them (earlier/<date>_<commit>/): the example projects each version
// delivered and the saves of random edit roads through drops, edits,
// removals, undo and redo on its design model. Every one opens, saves,
// opens again into the same file and builds the same station files (or
// fails the build in the same words) as it did when first opened; the
// example projects build, and the network core's reader takes their files.
#include "designfixture.h"
#include "tovrenfile.h"

#include "BusKernMemMng.h"
#include "ParseConfFile.h"
#include "testparts.h"

#include <QApplication>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

struct ConfDeleter {
    void operator()(FIP_USERCONF* conf) const { freeFipUserConf(conf); }
};
using Conf = std::unique_ptr<FIP_USERCONF, ConfDeleter>;

const QString kEarlier = QStringLiteral(QUENDRIX_TEST_DATA_DIR "/workbench/design/earlier");

// What a build gives: each station file by name, or the export's failure
// under the key "failed".
QMap<QString, QByteArray> build(MainDTModel& model, const QString& folder)
{
    QMap<QString, QByteArray> files;
    if (!model.generateStationXML(folder)) {
        files.insert(QStringLiteral("failed"), model.stationFilesError().toUtf8());
        return files;
    }
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name)) {
        QFile file(QDir(folder).filePath(name));
        if (file.open(QIODevice::ReadOnly))
            files.insert(name, file.readAll());
    }
    return files;
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The files of one kind ("examples" or "roads") of every version, one row
// each, named by version and file.
void addFileRows(const QString& kind, int atLeast)
{
    QTest::addColumn<QString>("path");
    QStringList paths;
    QDirIterator files(kEarlier, {QStringLiteral("*.tovren")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        if (QFileInfo(path).dir().dirName().startsWith(kind))
            paths << path;
    }
    paths.sort();
    QVERIFY2(paths.size() >= atLeast, qPrintable(QStringLiteral("%1 %2 files").arg(paths.size()).arg(kind)));
    for (const QString& path : paths)
        QTest::newRow(qPrintable(QDir(kEarlier).relativeFilePath(path))) << path;
}

}  // namespace

class TestEarlierFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initDesignTestResources(); }

    // Six versions delivered example projects, nine each; files that a
    // version wrote as the one before it did are kept once.
    void exampleProjects_data() { addFileRows(QStringLiteral("examples"), 9 * 4); }
    void exampleProjects()
    {
        QFETCH(QString, path);
        QMap<QString, QByteArray> built;
        openSaveReopenAndBuildAlike(path, &built);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(!built.contains(QStringLiteral("failed")), built.value(QStringLiteral("failed")).constData());
        QCOMPARE(built.size(), 2);
        QTemporaryDir dir;
        for (auto station = built.cbegin(); station != built.cend(); ++station) {
            const QString stationFile = dir.filePath(station.key());
            QFile file(stationFile);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(station.value()) == station.value().size());
            file.close();
            QDX_ERROR_CODE code = 0;
            const Conf conf(xml_to_fipuserconf(QFile::encodeName(stationFile).constData(), &code));
            QVERIFY2(conf, qPrintable(QStringLiteral("%1: reader error 0x%2").arg(station.key()).arg(code, 8, 16)));
        }
    }

    // Seven versions' saves of random edit roads.
    void editRoads_data() { addFileRows(QStringLiteral("roads"), 70); }
    void editRoads()
    {
        QFETCH(QString, path);
        QMap<QString, QByteArray> built;
        openSaveReopenAndBuildAlike(path, &built);
    }

private:
    // Opens the file, builds, saves, opens the save again, saves that and
    // builds: both saves are the same bytes and both builds the same.
    void openSaveReopenAndBuildAlike(const QString& path, QMap<QString, QByteArray>* built)
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        FakeHost host;
        MainDTModel opened(nullptr, &host);
        TovrenFile file(&opened);
        QVERIFY2(file.load(path), qPrintable(file.errorString()));
        *built = build(opened, dir.filePath(QStringLiteral("opened")));

        const QString saved = dir.filePath(QStringLiteral("saved.tovren"));
        QVERIFY2(file.save(saved), qPrintable(file.errorString()));
        MainDTModel reopened(nullptr, &host);
        TovrenFile again(&reopened);
        QVERIFY2(again.load(saved), qPrintable(again.errorString()));
        const QString savedAgain = dir.filePath(QStringLiteral("saved-again.tovren"));
        QVERIFY2(again.save(savedAgain), qPrintable(again.errorString()));
        QCOMPARE(contentOf(savedAgain), contentOf(saved));
        QCOMPARE(build(reopened, dir.filePath(QStringLiteral("reopened"))), *built);
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TestEarlierFiles test;
    return testsupport::execPart(&test, argc, argv);
}

#include "tst_earlierfiles.moc"
