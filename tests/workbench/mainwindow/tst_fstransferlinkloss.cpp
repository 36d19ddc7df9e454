// A file on its way from A to B when the boards of both stations go
// (simboard, which serves them, killed): each station's runner ends its
// transfer through the network core with its report, the message panels
// show that end after the runs have ended, and the sending panel gives its
// controls back.
#include "BusKern.h"
#include "FS.h"
#include "SimboardProcess.h"
#include "boardfile.h"
#include "designfixture.h"
#include "fipbusarbitratordevice.h"
#include "mainctmodel.h"
#include "maindtmodel.h"
#include "networkconnection.h"
#include "simboardswindow.h"
#include "windowtesthome.h"
#include "ui_FS.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeView>
#include <QtTest>

namespace {

constexpr int Bound = 60000;
const QString kTimeoutCode = QStringLiteral("0x3000800c");
const QString kTimeoutText = QStringLiteral("Error 0x3000800c - BusKern Type - File transfer timeout.");

struct Network : SimBoardsWindow {
    Network()
    {
        fs->ui->fileReceptionDir->setText(fs->fileReceptionDirectory);
        QDir().mkpath(fs->fileReceptionDirectory);
        twoStations();
        set(design.toB, 66, true);
        set(design.fromA, 66, true);
        messaging();
    }
    ~Network() { disconnectIfConnected(); }
    void select(const QModelIndex& item) { fs->ui->mainCTView->setCurrentIndex(fs->mainCTModel->mapFromSource(item)); }
    // A runner's end of run writes its station's channel cells last.
    bool runEnded(const QModelIndex& station) const { return at(station, 80) == QVariant(false); }
};

}  // namespace

class TestFSTransferLinkLoss : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { FipBusArbitratorDevice::registerMetaTypes(); }

    void lostBoardsEndTheTransferOnBothSidesWithItsReport()
    {
        // At real-time pace: the file is still on its way when the test
        // gets to the kill, even on a machine far ahead of the bus.
        testsupport::SimboardProcess simboard;
        QVERIFY(simboard.start(2, 1, {}, "1"));
        const BoardFile boards(simboard.boardLines(2));
        Network n;
        FS& fs = *n.fs;
        fs.onAutoBindDevicesClicked();
        n.click();
        QVERIFY(fs.networkConnected);
        QCOMPARE(fs.networkConnection->runnerCount(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(n.at(n.design.a, 80), QVariant(true), Bound);

        const QString path = n.dir.filePath(QStringLiteral("long.bin"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(QByteArray(2000000, 'x')) == 2000000);  // 8000 chunks
        file.close();
        n.select(n.design.toB);
        QCOMPARE(fs.ui->msgStackedWidget->currentIndex(), 1);
        n.dialogs.paths = QStringList{path};
        fs.ui->fileEmissionPathButton->click();
        fs.ui->fileSendButton->click();
        // B has written a few chunks: the transfer runs on both sides.
        QTRY_VERIFY_WITH_TIMEOUT(n.at(n.design.fromA, 104).toUInt() >= 3, Bound);
        QCOMPARE(fs.ui->fileTransferState->text(), QStringLiteral("Transfer in progress..."));
        QCOMPARE(fs.ui->fileSendButton->text(), QStringLiteral("Cancel"));
        QVERIFY(!fs.ui->fileEmissionPathButton->isEnabled());

        simboard.kill_now();
        QElapsedTimer sinceKill;
        sinceKill.start();
        // The end comes through each station's completion callback, the one
        // writer of a failed transfer's state and code.
        QTRY_COMPARE_WITH_TIMEOUT(n.at(n.design.toB, 102).toUInt(), 3u, Bound);
        QTRY_COMPARE_WITH_TIMEOUT(n.at(n.design.fromA, 102).toUInt(), 3u, Bound);
        // Within the transfer's time-out of 5 s; the rest is room for a
        // loaded machine.
        QVERIFY2(sinceKill.elapsed() < 20000, qPrintable(QString::number(sinceKill.elapsed())));
        QTRY_VERIFY_WITH_TIMEOUT(n.runEnded(n.design.a) && n.runEnded(n.design.b), Bound);

        // The runs are over (their live data reset): the ends stay shown.
        // B heard nothing more: the time-out. A's chunk in flight waited
        // for its report, which ends it the same way, unless the link went
        // as A sent its next chunk: the failed send's code, as the network
        // core reports a chunk it could not send.
        QCOMPARE(n.at(n.design.fromA, 96).toString(), kTimeoutCode);
        const QString sentCode = n.at(n.design.toB, 96).toString();
        QVERIFY2(sentCode == kTimeoutCode || sentCode.startsWith(QLatin1String("0x3010")), qPrintable(sentCode));
        for (const QModelIndex& message : {QModelIndex(n.design.toB), QModelIndex(n.design.fromA)})
            QCOMPARE(n.at(message, 102).toUInt(), 3u);
        QCOMPARE(fs.ui->fileTransferState->text(), QStringLiteral("Aborted"));
        QCOMPARE(fs.ui->messageReport->text(),
                 QString::fromLatin1(buskern_get_error_str(sentCode.toUInt(nullptr, 16))));
        QVERIFY(sentCode != kTimeoutCode || fs.ui->messageReport->text() == kTimeoutText);
        QVERIFY(fs.ui->fileTransferProgressBar->isHidden());
        // The sending panel's controls are given back.
        QCOMPARE(fs.ui->fileSendButton->text(), QStringLiteral("Send"));
        QVERIFY(fs.ui->fileSendButton->isEnabled());
        QVERIFY(fs.ui->fileEmissionPathButton->isEnabled());
        n.select(n.design.fromA);
        QCOMPARE(fs.ui->msgStackedWidget->currentIndex(), 1);
        QCOMPARE(fs.ui->fileTransferState->text(), QStringLiteral("Aborted"));
        QCOMPARE(fs.ui->messageReport->text(), kTimeoutText);

        // The received part keeps its temporary name.
        const QDir received(fs.fileReceptionDirectory);
        QVERIFY(received.exists(QStringLiteral("long.bin.dltemp")));
        QVERIFY(!received.exists(QStringLiteral("long.bin")));
        // The loss itself is told in the link's box, once a station (these
        // boxes close at once, so the second loss does not join the first),
        // and the ended transfers add none.
        int boxes = 0;
        for (const RecordingDialogs::Record& record : n.dialogs.records) {
            if (record.kind == QLatin1String("openFile"))
                continue;  // the file chosen to send
            QCOMPARE(record.kind, QStringLiteral("ask"));
            QCOMPARE(record.title, QStringLiteral("Link to a board lost"));
            ++boxes;
        }
        QVERIFY2(boxes >= 1 && boxes <= 2, qPrintable(QString::number(boxes)));
    }
};

int main(int argc, char** argv)
{
    // Settings, data folders and boards of the test only.
    return runInWindowTestHome<TestFSTransferLinkLoss>(argc, argv, "");
}

#include "tst_fstransferlinkloss.moc"
