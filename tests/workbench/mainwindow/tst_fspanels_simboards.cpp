// The controller panels driving two stations on simulated boards of one bus,
// as a user would: A's variable edited and applied shows on B's page, a
// message and a file go from A to B, a broken medium asks what to do, the
// LED colour reaches the board and the overview starts and stops the bus
// arbiter.
#include "FS.h"
#include "Boards.h"
#include "SimBoards.h"
#include "designfixture.h"
#include "fipbusarbitratordevice.h"
#include "mainctmodel.h"
#include "maindtmodel.h"
#include "mnemoctmodel.h"
#include "networkconnection.h"
#include "simboardswindow.h"
#include "windowtesthome.h"
#include "ui_FS.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStyle>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

constexpr int Bound = 30000;
// The main form's own size. The window's first size is fitted to the screen,
// and the offscreen platform's screen (800x600) is smaller than any screen
// the pages are laid out for.
const QSize kFormSize(1347, 882);

struct Network : SimBoardsWindow {
    Network()
    {
        fs->ui->fileReceptionDir->setText(fs->fileReceptionDirectory);
        QDir().mkpath(fs->fileReceptionDirectory);
        twoStations();
    }
    ~Network() { disconnectIfConnected(); }
    bool connect()
    {
        fs->onAutoBindDevicesClicked();
        fs->ui->coDecoNetworkButton->click();
        return fs->networkConnected && fs->networkConnection->runnerCount() == 2;
    }
    void select(const QModelIndex& item) { fs->ui->mainCTView->setCurrentIndex(fs->mainCTModel->mapFromSource(item)); }
    QStringList grid(QTableWidget* table, int count) const
    {
        QStringList texts;
        for (int k = 0; k < count; ++k)
            texts << table->item(k / 16, k % 16)->text();
        return texts;
    }
};

// The simulated controller of the board a station is bound to.
simfip::Controller* simulatedControllerOf(const Network& n, const QModelIndex& station)
{
    for (const hwx::ListedBoard& board : hwx::listBoards())
        if (board.kind == hwx::ListedBoard::Sim && board.conf.device_index == n.at(station, 73).toUInt())
            return hwx::simulatedController(board.line.serial);
    return nullptr;
}

// The medium command words a simulated board has received, in order.
QList<int> mediumWords(const simfip::Controller& board)
{
    QList<int> words;
    for (uint16_t word : board.mediumCommands())
        words << word;
    return words;
}

// A report code column that reads as the code 0 (hexadecimal text).
bool receivedWell(const QVariant& reportCode)
{
    bool ok = false;
    return reportCode.toString().toUInt(&ok, 16) == 0 && ok;
}

// What of `widget` can be seen: its own rectangle cut by every ancestor's.
QRect seenPart(const QWidget* widget)
{
    QRect seen = widget->rect();
    QPoint offset;
    for (const QWidget* w = widget; !w->isWindow() && w->parentWidget(); w = w->parentWidget()) {
        offset += w->pos();
        seen &= w->parentWidget()->rect().translated(-offset);
    }
    return seen;
}

QString describe(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Every shown row of a byte grid, first and last column, lies inside the
// grid's viewport (not under a scroll bar) and is at least a text line high.
void checkRowsReadable(QTableWidget* grid, int expectedRows)
{
    // An input variable's grid shows while its last reception was good: on a
    // loaded machine a late reception can hide it until the next good one.
    QTRY_VERIFY_WITH_TIMEOUT(grid->isVisible(), Bound);
    const QRect viewport = grid->viewport()->rect();
    const int line = grid->fontMetrics().height();
    int shown = 0;
    for (int row = 0; row < grid->rowCount(); ++row) {
        if (grid->isRowHidden(row))
            continue;
        ++shown;
        for (int column : {0, grid->columnCount() - 1}) {
            const QRect cell = grid->visualRect(grid->model()->index(row, column));
            QVERIFY2(viewport.contains(cell), qPrintable(QStringLiteral("row %1 column %2 at %3, viewport %4")
                                                             .arg(row)
                                                             .arg(column)
                                                             .arg(describe(cell), describe(viewport))));
            QVERIFY2(cell.height() >= line, qPrintable(QStringLiteral("row %1: %2 px high, a line is %3 px")
                                                           .arg(row)
                                                           .arg(cell.height())
                                                           .arg(line)));
            // The widest two digits, bold as an edited cell, are drawn whole
            // inside the item delegate's text margins.
            QFont bold = grid->font();
            bold.setBold(true);
            const int margin = grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1;
            for (const QString& digits : {QStringLiteral("00"), QStringLiteral("DD"), QStringLiteral("BB")})
                QVERIFY2(QFontMetrics(bold).elidedText(digits, Qt::ElideRight, cell.width() - 2 * margin) == digits,
                         qPrintable(QStringLiteral("%1 elided in a cell %2 px wide").arg(digits).arg(cell.width())));
        }
    }
    QCOMPARE(shown, expectedRows);
    QVERIFY(!grid->horizontalScrollBar()->isVisible());
    QVERIFY(!grid->verticalScrollBar()->isVisible());
}

// The buttons of the message page that are shown lie whole inside the page,
// once the page's layout has settled (a change of page travels up the
// layouts one pass a level).
void checkButtonsSeen(const Ui_FS* ui)
{
    const QList<QPushButton*> buttons = {ui->resetMsgDataButton, ui->sendMsgDataButton, ui->purgeMsgButton,
                                         ui->eraseMsgButton, ui->previousMsgReceivedButton, ui->nextMsgReceivedButton};
    (void)QTest::qWaitFor(
        [&buttons] {
            return std::all_of(buttons.begin(), buttons.end(), [](QPushButton* button) {
                return !button->isVisible() || seenPart(button) == button->rect();
            });
        },
        5000);
    for (QPushButton* button : buttons) {
        if (button->isVisible())
            QVERIFY2(seenPart(button) == button->rect(),
                     qPrintable(button->objectName() + QStringLiteral(": seen ") + describe(seenPart(button)) +
                                QStringLiteral(" of ") + describe(button->rect())));
    }
}

}  // namespace

class TestFSPanelsSimBoards : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { FipBusArbitratorDevice::registerMetaTypes(); }

    void variableAppliedOnAShowsOnB()
    {
        Network n;
        QVERIFY(n.connect());
        n.select(n.design.levelOut);
        QTableWidget* grid = n.fs->ui->hexaVarTableWidget;
        grid->item(0, 0)->setText(QStringLiteral("5a"));
        grid->item(0, 1)->setText(QStringLiteral("c3"));
        QCOMPARE(n.fs->ui->sendVarDataButton->text(), QStringLiteral("Apply *"));
        n.fs->ui->sendVarDataButton->click();
        QCOMPARE(n.at(n.design.levelOut, 95).toString(), QStringLiteral("5A C3 "));
        n.select(n.design.levelIn);
        QTRY_COMPARE_WITH_TIMEOUT(n.grid(grid, 2), (QStringList{"5A", "C3"}), Bound);
        QCOMPARE(n.fs->ui->controlStackedWidget->currentIndex(), 3);
        QTRY_COMPARE_WITH_TIMEOUT(n.fs->ui->variableReport->text(), QStringLiteral("Success"), Bound);
    }

    void messageFromAToB()
    {
        Network n;
        n.messaging();
        QVERIFY(n.connect());
        n.select(n.design.fromA);
        QCOMPARE(n.fs->ui->msgReceivedNumber->text(), QStringLiteral("0"));
        QVERIFY(!n.fs->ui->eraseMsgButton->isEnabled());
        for (int sent = 1; sent <= 3; ++sent) {
            n.select(n.design.toB);
            n.fs->ui->msgBytesToSend->setCurrentIndex(2);
            QTableWidget* grid = n.fs->ui->hexaMsgTableWidget;
            for (int k = 0; k < 3; ++k)
                grid->item(0, k)->setText(QString::number(sent * 10 + k, 16));
            n.fs->ui->sendMsgDataButton->click();
            QTRY_COMPARE_WITH_TIMEOUT(n.fs->ui->msgSentNumber->text(), QString::number(sent), Bound);
            n.select(n.design.fromA);
            QTRY_COMPARE_WITH_TIMEOUT(n.fs->ui->msgReceivedNumber->text(), QString::number(sent), Bound);
        }
        // Three received, the last one shown: previous only; then back one.
        QTRY_COMPARE_WITH_TIMEOUT(n.fs->ui->posMsgReceived->text(), QStringLiteral("3 / 3"), Bound);
        QTRY_COMPARE_WITH_TIMEOUT(n.at(n.design.fromA, 95).toString(), QStringLiteral("1E 1F 20 "), Bound);
        QCOMPARE(n.grid(n.fs->ui->hexaMsgTableWidget, 3), (QStringList{"1E", "1F", "20"}));
        QVERIFY(!n.fs->ui->hexaMsgTableWidget->isRowHidden(0));
        QVERIFY(n.fs->ui->previousMsgReceivedButton->isEnabled());
        QVERIFY(!n.fs->ui->nextMsgReceivedButton->isEnabled());
        n.fs->ui->previousMsgReceivedButton->click();
        QTRY_COMPARE_WITH_TIMEOUT(n.fs->ui->posMsgReceived->text(), QStringLiteral("2 / 3"), Bound);
        QTRY_COMPARE_WITH_TIMEOUT(n.at(n.design.fromA, 95).toString(), QStringLiteral("14 15 16 "), Bound);
        QCOMPARE(n.grid(n.fs->ui->hexaMsgTableWidget, 3), (QStringList{"14", "15", "16"}));
        QVERIFY(n.fs->ui->previousMsgReceivedButton->isEnabled());
        QVERIFY(n.fs->ui->nextMsgReceivedButton->isEnabled());
        n.fs->ui->eraseMsgButton->click();
        QCOMPARE(n.fs->ui->msgReceivedNumber->text(), QStringLiteral("0"));
        QVERIFY(!n.fs->ui->eraseMsgButton->isEnabled());
    }

    void fileFromAToB()
    {
        Network n;
        n.set(n.design.toB, 66, true);
        n.set(n.design.fromA, 66, true);
        n.messaging();
        QVERIFY(n.connect());
        QByteArray payload;
        for (int i = 0; i < 3000; ++i)
            payload.append(char(i * 7));
        const QString path = n.dir.filePath(QStringLiteral("payload.bin"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(payload) == payload.size());
        file.close();

        n.select(n.design.toB);
        QCOMPARE(n.fs->ui->msgStackedWidget->currentIndex(), 1);
        QStringList states;
        QList<int> progress;
        QObject watching;  // goes before the lists it fills
        QObject::connect(n.fs->mainCTModel, &QAbstractItemModel::dataChanged, &watching,
                         [&](const QModelIndex& topLeft) {
                             if (topLeft.column() == 102 && states.value(states.size() - 1) != n.fs->ui->fileTransferState->text())
                                 states << n.fs->ui->fileTransferState->text();
                             if (topLeft.column() == 104)
                                 progress << n.fs->ui->fileTransferProgressBar->value();
                         });
        n.dialogs.paths = QStringList{path};
        n.fs->ui->fileEmissionPathButton->click();
        n.fs->ui->fileSendButton->click();
        QTRY_VERIFY_WITH_TIMEOUT(states.contains(QStringLiteral("Complete")), Bound);
        QCOMPARE(states.first(), QStringLiteral("Transfer in progress..."));
        QCOMPARE(n.fs->ui->fileSendButton->text(), QStringLiteral("Send"));
        QVERIFY(!progress.isEmpty());
        QCOMPARE(progress.last(), 100);
        const QString received = QDir(n.fs->fileReceptionDirectory).filePath(QStringLiteral("payload.bin"));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(received), Bound);
        QFile copy(received);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), payload);
    }

    // Retry sends the medium commands the board sees; Abort takes B off the
    // bus while A stays connected.
    void mediumFailureRetryThenAbort()
    {
        Network n;
        // The board keeps the words of the earlier connections of this
        // process: only those from this connection on are compared.
        n.fs->onAutoBindDevicesClicked();
        simfip::Controller* board = simulatedControllerOf(n, n.design.b);
        QVERIFY(board);
        const QList<int> before = mediumWords(*board);
        QVERIFY(n.connect());
        FipBusArbitratorDevice* a = runnerOf(n, n.design.a);
        FipBusArbitratorDevice* b = runnerOf(n, n.design.b);
        QVERIFY(a && b);
        QSignalSpy stopped(b, &FipBusArbitratorDevice::processingStopped);
        QSignalSpy aStopped(a, &FipBusArbitratorDevice::processingStopped);
        n.dialogs.answers = {QMessageBox::Retry, QMessageBox::Abort};
        // What the board had seen as each box was asked, noted by the box
        // itself: the second box may follow the first at once.
        QList<QList<int>> seenAtBox;
        n.dialogs.whileAsking = [&] { seenAtBox << mediumWords(*board); };
        simfip::Faults faults = board->faults();
        faults.fieldual_status = 0x00;  // neither channel active
        board->setFaults(faults);
        // Still broken after Retry: asked again, and this time B leaves.
        QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 1, Bound);
        QCOMPARE(n.dialogs.records.size(), 2);
        for (const RecordingDialogs::Record& box : n.dialogs.records)
            QCOMPARE(box.text, QStringLiteral("\"Station 2\" : The FIP communication is broken."));
        // First the network start's word (0x75) and the runner's after its
        // start (0x10); by the second box, Retry's sequence, sent one command
        // at a time, which ends with both channels active (0x05) and the
        // channel errors cleared (0x10).
        const QList<int> started = before + QList<int>{0x75, 0x10};
        QCOMPARE(seenAtBox, (QList<QList<int>>{started, started + QList<int>{0x0A, 0x10, 0x20, 0x40, 0x05, 0x10}}));
        QVERIFY(n.fs->networkConnected);
        QCOMPARE(aStopped.count(), 0);
        faults.fieldual_status = -1;
        board->setFaults(faults);
    }

    void ledColourReachesTheBoard()
    {
        Network n;
        n.select(n.design.a);
        QVERIFY(n.fs->ui->controlStackedWidget->currentIndex() != 2);  // not bound yet: not in the tree
        n.fs->onAutoBindDevicesClicked();
        n.select(n.design.a);
        QCOMPARE(n.fs->ui->controlStackedWidget->currentIndex(), 2);
        // Disconnected: the window opens the board itself.
        const int first = (n.fs->ui->rgbColor->currentIndex() + 3) % 8;
        n.fs->ui->rgbColor->setCurrentIndex(first);
        QCOMPARE(n.at(n.design.a, 78).toString(), n.fs->rgbColorMap.value(quint8(first)));
        QCOMPARE(ledOf(n, n.design.a), first);
        // Connected: A's runner sets it.
        n.fs->ui->coDecoNetworkButton->click();
        QVERIFY(n.fs->networkConnected);
        n.select(n.design.a);
        const int second = (first + 1) % 8;
        n.fs->ui->rgbColor->setCurrentIndex(second);
        QTRY_COMPARE_WITH_TIMEOUT(n.at(n.design.a, 78).toString(), n.fs->rgbColorMap.value(quint8(second)), Bound);
        n.fs->ui->coDecoNetworkButton->click();
        QCOMPARE(ledOf(n, n.design.a), second);
    }

    void overviewStartsAndStopsTheArbiter()
    {
        Network n;
        QVERIFY(n.connect());
        QCOMPARE(n.fs->ui->overviewStation->currentText(), n.at(n.design.a, 0).toString());
        QTRY_COMPARE_WITH_TIMEOUT(n.fs->ui->overviewBusArbiterStatusText->text(), QStringLiteral("Master"), Bound);
        n.fs->ui->overviewBaStopButton->click();
        QTRY_COMPARE_WITH_TIMEOUT(n.fs->ui->overviewBusArbiterStatusText->text(), QStringLiteral("Stopped"), Bound);
        QCOMPARE(n.fs->baStatusTbLabel->text(), QStringLiteral("Stopped"));
        QVERIFY(n.fs->actionStartBa->isEnabled());
        n.fs->actionStartBa->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(n.fs->ui->overviewBusArbiterStatusText->text(), QStringLiteral("Master"), Bound);
        QVERIFY(n.fs->ui->overviewBaStopButton->isEnabled());
    }

    // The byte grids as the user reads them, the window at the size it opens
    // with: every shown row whole in the grid's viewport.
    void gridRowsAreReadable_data()
    {
        QTest::addColumn<int>("kind");  // 0 A's variable, 1 B's variable, 2 A's message, 3 B's message
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("selectedFirst");  // filled before the window is ever shown
        QTest::newRow("output variable") << 0 << 2 << 1 << false;
        QTest::newRow("output variable, window shown after") << 0 << 2 << 1 << true;
        QTest::newRow("input variable") << 1 << 2 << 1 << false;
        QTest::newRow("output message, 1 byte") << 2 << 1 << 1 << false;
        QTest::newRow("output message, 40 bytes") << 2 << 40 << 3 << false;
        QTest::newRow("output message, 256 bytes") << 2 << 256 << 16 << false;
        QTest::newRow("input message, 20 bytes") << 3 << 20 << 2 << false;
    }
    void gridRowsAreReadable()
    {
        QFETCH(int, kind);
        QFETCH(int, length);
        QFETCH(int, rows);
        QFETCH(bool, selectedFirst);
        Network n;
        QVERIFY(n.connect());
        // An input variable shows its grid once it has been received well
        // (report code 0): its page is filled after that.
        if (kind == 1)
            QTRY_VERIFY_WITH_TIMEOUT(receivedWell(n.at(n.design.levelIn, 96)), Bound);
        n.fs->ui->msgBytesToSend->setCurrentIndex(length - 1);
        if (kind == 3)
            n.fs->mainDTModel->setData(cell(n.design.fromA, 100), length);
        const QPersistentModelIndex items[] = {n.design.levelOut, n.design.levelIn, n.design.toB, n.design.fromA};
        if (selectedFirst)
            n.select(items[kind]);
        n.fs->show();
        QVERIFY(QTest::qWaitForWindowExposed(n.fs.get()));
        if (!selectedFirst)
            n.select(items[kind]);
        QCoreApplication::processEvents();
        QCOMPARE(n.fs->ui->controlStackedWidget->currentIndex(), kind < 2 ? 3 : 5);
        checkRowsReadable(kind < 2 ? n.fs->ui->hexaVarTableWidget : n.fs->ui->hexaMsgTableWidget, rows);
    }

    // The buttons of the message page lie whole inside the page as shown.
    void messageButtonsLieInsideThePage()
    {
        Network n;
        QVERIFY(n.connect());
        n.fs->resize(kFormSize);
        n.fs->show();
        QVERIFY(QTest::qWaitForWindowExposed(n.fs.get()));
        const Ui_FS* ui = n.fs->ui;
        for (const QPersistentModelIndex& message : {n.design.toB, n.design.fromA}) {
            n.select(message);
            QCoreApplication::processEvents();
            QCOMPARE(ui->controlStackedWidget->currentIndex(), 5);
            checkButtonsSeen(ui);
        }
    }

    // The example project run on two simulated boards: the tank level's
    // Mnemonic "Level" (UInt16, bits 0 to 15) shows on the produced and the
    // consumed variable's Mnemonics tab with the value of the bytes, and the
    // buttons of its message pages lie inside the pages.
    void exampleProjectMnemonicAndMessagePages()
    {
        SimBoardsWindow w;
        QVERIFY(w.fs->loadFileProject(QStringLiteral(FERROSCOPE_EXAMPLES_DIR "/2sta_worldfip_1M.tovren")));
        w.fs->onAutoBindDevicesClicked();
        w.click();
        QVERIFY(w.fs->networkConnected);
        MainDTModel& model = *w.fs->mainDTModel;
        const QPersistentModelIndex levelOut = model.getVariableIndexes(0x0100, MainDTModel::OutputVariable).value(0);
        const QPersistentModelIndex levelIn = model.getVariableIndexes(0x0100, MainDTModel::InputVariable).value(0);
        QVERIFY(levelOut.isValid() && levelIn.isValid());
        model.setData(cell(levelOut, 95), QStringLiteral("34 12 "));
        const Ui_FS* ui = w.fs->ui;
        for (const QPersistentModelIndex& variable : {levelOut, levelIn}) {
            w.fs->ui->mainCTView->setCurrentIndex(w.fs->mainCTModel->mapFromSource(variable));
            QTRY_COMPARE_WITH_TIMEOUT(cell(variable, 95).data().toString(), QStringLiteral("34 12 "), Bound);
            QCOMPARE(ui->controlStackedWidget->currentIndex(), 3);
            QCOMPARE(ui->varMnemoStackedWidget->currentIndex(), 1);
            const MnemoCTModel* mnemonics = w.fs->varMnemoCTModel;
            QCOMPARE(mnemonics->rowCount(), 1);
            QCOMPARE(mnemonics->index(0, 0).data().toString(), QStringLiteral("Level"));
            QCOMPARE(mnemonics->index(0, 1).data().toString(), QString::number(0x1234));
        }
        w.fs->resize(kFormSize);
        w.fs->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.fs.get()));
        for (const QModelIndex& report : model.getClassTypeIndexes(MainDTModel::OutputMessage, QModelIndex()) +
                                             model.getClassTypeIndexes(MainDTModel::InputMessage, QModelIndex())) {
            w.fs->ui->mainCTView->setCurrentIndex(w.fs->mainCTModel->mapFromSource(report));
            QCoreApplication::processEvents();
            QCOMPARE(ui->controlStackedWidget->currentIndex(), 5);
            checkButtonsSeen(ui);
        }
        w.click();
    }

    // A picture of each panel page on the running network, for a person to look at.
    void screenshotOfEveryPanelPage()
    {
        Network n;
        const QPersistentModelIndex list = DesignBuilder(*n.fs->mainDTModel)
                                               .add(n.design.levelOut, MainDTModel::AperiodicList, QStringLiteral("List"),
                                                    {{49, QStringLiteral("Urgent")}});
        DesignBuilder(*n.fs->mainDTModel).add(list, MainDTModel::ReferenceVariable, QStringLiteral("ID (0x0101)"),
                                              {{48, QStringLiteral("0x0101")}});
        n.messaging();
        QVERIFY(n.connect());
        n.fs->resize(1400, 900);
        n.fs->show();
        n.fs->mainDTModel->setData(cell(n.design.levelOut, 95), QStringLiteral("12 34 "));
        QTRY_COMPARE_WITH_TIMEOUT(n.at(n.design.levelIn, 95).toString(), QStringLiteral("12 34 "), Bound);
        const QModelIndex network = n.design.a.parent().parent();
        const struct {
            QPersistentModelIndex item;
            int page;
            const char* file;
        } pages[] = {{network, 1, "panel_network.png"},        {n.design.a, 2, "panel_station.png"},
                     {n.design.levelOut, 3, "panel_output_variable.png"},
                     {n.design.levelIn, 3, "panel_input_variable.png"}, {list, 4, "panel_aperiodic_list.png"},
                     {n.design.toB, 5, "panel_output_message.png"}, {n.design.fromA, 5, "panel_input_message.png"}};
        QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
        for (const auto& page : pages) {
            n.select(page.item);
            QCOMPARE(n.fs->ui->controlStackedWidget->currentIndex(), page.page);
            QCoreApplication::processEvents();
            QVERIFY(n.fs->grab().save(QStringLiteral(SCREENSHOT_DIR "/") + QLatin1String(page.file)));
        }
    }

private:
    static FipBusArbitratorDevice* runnerOf(Network& n, const QModelIndex& station)
    {
        for (int i = 0; i < n.fs->networkConnection->runnerCount(); ++i)
            if (n.fs->networkConnection->runner(i)->station() == station)
                return n.fs->networkConnection->runner(i);
        return nullptr;
    }
    // The LED of the station's board, read from the board; -1 when it does not open.
    static int ledOf(Network& n, const QModelIndex& station)
    {
        const int32_t type = n.at(station, 72).toString() == QLatin1String("USB") ? 2 : 1;
        QDX_ERROR_CODE error = 1;
        buskern_device_handle handle = buskern_device_open(type, uint8_t(n.at(station, 73).toUInt()), &error);
        if (error != 0)
            return -1;
        LED_RGB_COLOR colour = LED_RGB_COLOR(0);
        const QDX_ERROR_CODE read = buskern_get_rgb_led(handle, &colour);
        buskern_device_close(handle);
        return read == 0 ? int(colour) : -1;
    }
};

int main(int argc, char** argv)
{
    return runInWindowTestHome<TestFSPanelsSimBoards>(
        argc, argv, "sim serial=PNL-A speed=1 bus=panels\nsim serial=PNL-B speed=1 bus=panels\n");
}

#include "tst_fspanels_simboards.moc"
