// The item controller panels over a design of two bound stations: the page
// of each item, the byte grids, the live refresh of single fields and the
// commands the panels send. Expected texts and values come from the panel
// descriptions, worked out by hand.
#include "panelvalues.h"
#include "panelwindow.h"
#include "testparts.h"
#include "windowtesthome.h"

#include "BusKern.h"
#include "fipbusarbitratordevice.h"
#include "mnemoctmodel.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Tests the item panels of w.fs over a design model held by the PanelWindow fixture, reading its
// widgets, images and emitted signals. Most tests write item fields with w.set, select an item
// with w.select, then compare label texts, grid cells, enabled states and QSignalSpy records. A
// w.set made before w.select is read when the page is built. A w.set made while the item is shown
// goes through the live refresh instead, so several tests select another item and come back to
// force a rebuild. The helpers above the test class read 16-column byte grids, format grouped
// numbers and load expected icons.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray data;
    for (int value : values)
        data.append(char(value));
    return data;
}

// Builds the text a grouped number is expected to show. A separator goes before digit i whenever
// the digits left from i form a whole group of three: for 1000234 (7 digits), i = 1 and i = 4
// qualify, giving 1, 000 and 234 joined by the locale's separator.
QString french(quint64 value)
{
    // Digits grouped by three with the French group separator.
    const QString digits = QString::number(value);
    // Taken from QLocale rather than written out, so the expectation follows whatever character
    // Qt's French locale uses.
    const QChar separator = QLocale(QLocale::French).groupSeparator();
    QString shown;
    for (int i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            shown += separator;
        shown += digits.at(i);
    }
    return shown;
}

// Images are compared instead of pixmaps, so equal pixels match even when the pixmap objects
// differ.
QImage picture(const QLabel* label)
{
    return label->pixmap(Qt::ReturnByValue).toImage();
}

// The comparison with the label's image is exact, so the size and transformation mode must be the
// ones the panel draws with. With small set, a 48x48 resource comes back as 25x25; with small
// cleared, the overview icons are compared at full size.
QImage icon(const QString& name, bool small = true)
{
    const QPixmap full(QStringLiteral(":/images/images/") + name);
    // KeepAspectRatio keeps square sources square, so 48x48 becomes 25x25 exactly.
    return (small ? full.scaled(25, 25, Qt::KeepAspectRatio, Qt::FastTransformation) : full).toImage();
}

// Byte k sits at row k / 16 and column k % 16, so k = 17 is cell (1, 1). Every cell up to count
// must exist, because item() is dereferenced without a check.
QStringList gridTexts(QTableWidget* grid, int count)
{
    QStringList texts;
    for (int k = 0; k < count; ++k)
        texts << grid->item(k / 16, k % 16)->text();
    return texts;
}

bool bold(QTableWidget* grid, int k)
{
    // Bold marks a byte that differs from the one it is compared with, as hexGridRowsAndBold
    // shows.
    return grid->item(k / 16, k % 16)->font().bold();
}

// Only the 16 rows a full grid of 256 bytes can fill are counted.
int shownRows(QTableWidget* grid)
{
    int rows = 0;
    for (int row = 0; row < 16; ++row)
        rows += grid->isRowHidden(row) ? 0 : 1;
    return rows;
}

void typeInto(QTableWidget* grid, int k, const QString& text)
{
    // Setting the text fires the grid's own change handling, so the cleaning, bolding and button
    // star checked by the tests happen here, not on Apply.
    grid->item(k / 16, k % 16)->setText(text);
}

// A Data Rendering of `owner` holding one Mnemonic over bits start..stop.
QPersistentModelIndex addMnemonic(PanelWindow& w, const QModelIndex& owner, const QString& rendering,
                                  const QString& name, const QString& type, const QString& endianness, int start,
                                  int stop)
{
    // Both items are added through the same builder, so the Mnemonic lands under the rendering
    // just created.
    DesignBuilder build(w.model());
    const QPersistentModelIndex parent = build.add(owner, MainDTModel::DataRendering, rendering);
    // Fields 59, 60, 63 and 64 take the type, endianness, first bit and last bit. The Mnemonic's
    // index is returned, and its parent() gives the rendering, as mnemonicTableOfTheShownVariable
    // uses it.
    return build.add(parent, MainDTModel::Mnemonic, name, {{59, type}, {60, endianness}, {63, start}, {64, stop}});
}

// Linear search on column 0. It returns -1 when no row has that name.
int mnemoRow(const MnemoCTModel* model, const QString& name)
{
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->index(row, 0).data().toString() == name)
            return row;
    return -1;
}

QString mnemoValue(const MnemoCTModel* model, const QString& name)
{
    // With row -1, index() gives an invalid index, whose data converts to an empty string rather
    // than failing.
    return model->index(mnemoRow(model, name), 1).data().toString();
}

}  // namespace

// Each private slot is one test; a slot ending in _data fills the rows QFETCH reads in the slot of
// the same name. Every test builds its own PanelWindow, so no widget state crosses tests.
class TestFSPanels : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before any test creates a spy that reads typed arguments back with value<>().
    void initTestCase()
    {
        FipBusArbitratorDevice::registerMetaTypes();
    }

    // --- Widget-free readings

    void dataBytes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::addColumn<QByteArray>("expected");
        // A token that is not hexadecimal reads as 0 and does not shift the bytes after it. Text
        // shorter than count is padded with zeros up to count, here five bytes.
        QTest::newRow("bad token and short text") << "0a 1B zz" << 5 << bytes({0x0A, 0x1B, 0, 0, 0});
        // 0x1FF keeps only its low byte, 0xFF.
        QTest::newRow("low 8 bits") << "1FF" << 1 << bytes({0xFF});
        QTest::newRow("runs of blanks") << "01   02 " << 2 << bytes({1, 2});
        // Text past count is dropped, so six tokens with count 4 give four bytes.
        QTest::newRow("extra tokens ignored") << "01 02 03 04 05 06" << 4 << bytes({1, 2, 3, 4});
        // A count of zero gives an empty array whatever the text holds.
        QTest::newRow("no count") << "01" << 0 << QByteArray();
    }
    void dataBytes()
    {
        QFETCH(QString, text);
        QFETCH(int, count);
        QFETCH(QByteArray, expected);
        QCOMPARE(PanelValues::dataBytes(text, count), expected);
    }

    void reportText_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<bool>("variablePage");
        QTest::addColumn<QString>("expected");
        QTest::newRow("success") << "0" << true << "Success";
        // The same code reads differently by page: a variable page has its own wording, a message
        // page takes the bus library's error string.
        QTest::newRow("never seen, variable") << "60000000" << true << "Never seen on the network";
        QTest::newRow("never seen, message") << "60000000" << false
                                             << QString::fromLatin1(buskern_get_error_str(0x60000000));
        // Empty and unreadable cells both fall back to the dash text.
        QTest::newRow("empty") << "" << false << " - ";
        QTest::newRow("unreadable") << "-" << true << " - ";
    }
    void reportText()
    {
        QFETCH(QString, cell);
        QFETCH(bool, variablePage);
        QFETCH(QString, expected);
        QCOMPARE(PanelValues::reportText(cell, variablePage), expected);
    }

    void transferProgressIn64Bits()
    {
        // The percentage is current * 100 / total: 3 of 12 gives 25.
        QCOMPARE(PanelValues::transferProgress(3, 12), 25);
        // A zero total gives 0 instead of a division by zero.
        QCOMPARE(PanelValues::transferProgress(5, 0), 0);
        // Both values pass 32 bits, and 3000000000 * 100 needs 64-bit arithmetic before the
        // division gives 50.
        QCOMPARE(PanelValues::transferProgress(Q_UINT64_C(3000000000), Q_UINT64_C(6000000000)), 50);
    }

    // --- Hex grid

    void hexGridRowsAndBold()
    {
        PanelWindow w;
        QTableWidget* grid = w.fs->ui->hexaVarTableWidget;
        QByteArray seventeen(17, '\x11');
        // Seventeen bytes fill row 0 and the first cell of row 1. The third argument set to true
        // makes the filled cells editable.
        w.fs->updateHexaTableWidget(grid, seventeen, true, QByteArray(), nullptr);
        QCOMPARE(shownRows(grid), 2);
        QVERIFY(!grid->isRowHidden(1) && grid->isRowHidden(2));
        QCOMPARE(grid->item(1, 0)->text(), QStringLiteral("11"));
        QVERIFY(grid->item(1, 1)->text().isEmpty());
        // Cells past the data have no flags at all, so they can be neither selected nor typed
        // into.
        QCOMPARE(grid->item(1, 1)->flags(), Qt::NoItemFlags);
        QCOMPARE(grid->item(1, 0)->flags(), Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable);

        // Same bytes again: nothing bold; one byte changed: only it.
        w.fs->updateHexaTableWidget(grid, seventeen, false, QByteArray(), nullptr);
        QVERIFY(!bold(grid, 0));
        // Passing false drops ItemIsEditable, leaving filled cells selectable only.
        QCOMPARE(grid->item(0, 0)->flags(), Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        QByteArray changed = seventeen;
        changed[3] = '\xAB';
        bool differs = false;
        // Only byte 3 differs from the previous bytes, so only cell (0, 3) turns bold and the flag
        // comes back set.
        w.fs->updateHexaTableWidget(grid, changed, false, seventeen, &differs);
        QVERIFY(differs);
        QVERIFY(bold(grid, 3) && !bold(grid, 2));
        QCOMPARE(grid->item(0, 3)->text(), QStringLiteral("AB"));
        // Identical previous bytes clear the flag again.
        w.fs->updateHexaTableWidget(grid, changed, false, changed, &differs);
        QVERIFY(!differs);

        QByteArray many(300, '\x05');
        // 300 bytes are cut to the 256 cells of the grid, so all 16 rows show and the last cell
        // still reads 05.
        w.fs->updateHexaTableWidget(grid, many, false, QByteArray(), nullptr);
        QCOMPARE(shownRows(grid), 16);
        QCOMPARE(grid->item(15, 15)->text(), QStringLiteral("05"));

        // Empty data hides every row.
        w.fs->updateHexaTableWidget(grid, QByteArray(), false, QByteArray(), nullptr);
        QCOMPARE(shownRows(grid), 0);
    }

    void typedCellIsCleanedAndMarked_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        // A typed value keeps its low byte in two upper-case digits: 0x1FF becomes FF.
        QTest::newRow("three digits") << "1ff" << "FF";
        // Text that is not hexadecimal becomes 00 rather than being refused.
        QTest::newRow("not hexadecimal") << "zz" << "00";
    }
    void typedCellIsCleanedAndMarked()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        PanelWindow w;
        w.select(w.output);
        // Page 3 is the variable page.
        QCOMPARE(w.page(), 3);
        QTableWidget* grid = w.fs->ui->hexaVarTableWidget;
        typeInto(grid, 1, typed);
        QCOMPARE(grid->item(0, 1)->text(), shown);
        QVERIFY(bold(grid, 1));
        // The star on Apply tells the user the grid holds edits not yet written.
        QCOMPARE(w.fs->ui->sendVarDataButton->text(), QStringLiteral("Apply *"));
    }

    void applyWritesTheVariableAndSendsNothing()
    {
        PanelWindow w;
        // With field 34 set to 3, the grid takes three bytes, and Apply writes exactly those
        // three.
        w.set(w.output, 34, 3);
        w.select(w.output);
        QSignalSpy messages(w.fs.get(), &FS::sendMsgCmdClicked);
        QTableWidget* grid = w.fs->ui->hexaVarTableWidget;
        for (int k = 0; k < 3; ++k)
            typeInto(grid, k, QString::number(k + 1));
        w.fs->ui->sendVarDataButton->click();
        QCOMPARE(w.at(w.output, 95).toString(), QStringLiteral("01 02 03 "));
        QCOMPARE(w.fs->ui->sendVarDataButton->text(), QStringLiteral("Apply"));
        for (int k = 0; k < 3; ++k)
            QVERIFY(!bold(grid, k));
        // A variable is written into its own field only; no message command leaves the panel.
        QCOMPARE(messages.count(), 0);
    }

    void sendEmitsStationAndMessage()
    {
        PanelWindow w;
        w.select(w.sent);
        // Page 5 is the message page.
        QCOMPARE(w.page(), 5);
        QSignalSpy messages(w.fs.get(), &FS::sendMsgCmdClicked);
        w.fs->ui->sendMsgDataButton->click();
        QCOMPARE(messages.count(), 1);
        // The command carries w.a first and the message second, as two model indexes.
        QCOMPARE(messages.at(0).at(0).value<QModelIndex>(), QModelIndex(w.a));
        QCOMPARE(messages.at(0).at(1).value<QModelIndex>(), QModelIndex(w.sent));
        // No edits were made, so the button carries no star.
        QCOMPARE(w.fs->ui->sendMsgDataButton->text(), QStringLiteral("Send"));
    }

    void resetShowsZerosOnlyWhenNeeded()
    {
        PanelWindow w;
        w.select(w.output);
        QTableWidget* grid = w.fs->ui->hexaVarTableWidget;
        // Reset on untouched bytes shows zeros that match what is stored, so nothing turns bold.
        w.fs->ui->resetVarDataButton->click();
        QCOMPARE(gridTexts(grid, 4), (QStringList{"00", "00", "00", "00"}));
        QVERIFY(!bold(grid, 0));
        typeInto(grid, 0, QStringLiteral("05"));
        w.fs->ui->sendVarDataButton->click();
        // After 05 is applied, reset shows 00 against a stored 05, so only that cell turns bold.
        w.fs->ui->resetVarDataButton->click();
        QCOMPARE(grid->item(0, 0)->text(), QStringLiteral("00"));
        QVERIFY(bold(grid, 0) && !bold(grid, 1));
        // Reset only fills the grid; the stored text keeps the applied 05.
        QCOMPARE(w.at(w.output, 95).toString(), QStringLiteral("05 00 00 00 "));  // nothing written
    }

    // --- Pages

    // The Mnemonic page keeps the form's texts; a Data Rendering shows nothing.
    void mnemonicAndRenderingPages()
    {
        PanelWindow w;
        DesignBuilder build(w.model());
        const QPersistentModelIndex rendering = build.add(w.output, MainDTModel::DataRendering, QStringLiteral("Speed"));
        const QPersistentModelIndex mnemonic = build.add(rendering, MainDTModel::Mnemonic, QStringLiteral("Rpm"));
        // Labels are turned on and the filter model invalidated, so the new items are visible in
        // the view before one is selected.
        w.fs->mainCTModel->setLabelsVisible(true);
        w.fs->mainCTModel->invalidate();
        w.select(mnemonic);
        QCOMPARE(w.page(), 6);
        // The window is sized and shown so that grab() renders a full page. The directory is
        // created first because save() fails when it does not exist.
        w.fs->resize(1400, 900);
        w.fs->show();
        QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
        QVERIFY(w.fs->grab().save(QStringLiteral(SCREENSHOT_DIR "/panel_mnemonic.png")));
        w.select(rendering);
        // Page 0 is the empty page, shown for a Data Rendering.
        QCOMPARE(w.page(), 0);
        QVERIFY(w.fs->grab().save(QStringLiteral(SCREENSHOT_DIR "/panel_no_information.png")));
    }

    void pageOfEachClass()
    {
        PanelWindow w;
        const struct {
            QPersistentModelIndex item;
            int page;
        } rows[] = {{w.network, 1}, {w.segment, 0}, {w.a, 2}, {w.output, 3}, {w.input, 3}, {w.sent, 5},
                    {w.received, 5}};
        for (const auto& row : rows) {
            w.select(row.item);
            QCOMPARE(w.page(), row.page);
        }
        // No current item: the page stays as it was.
        w.fs->ui->mainCTView->setCurrentIndex(QModelIndex());
        QCOMPARE(w.page(), 5);
    }

    void clickOnAnotherColumnKeepsColumnZero()
    {
        PanelWindow w;
        const QModelIndex shown = w.fs->mainCTModel->mapFromSource(w.a);
        // Column 13 of the same row is made current; the view moves the current index back to
        // column 0 and w.a's page still fills.
        w.fs->ui->mainCTView->setCurrentIndex(shown.sibling(shown.row(), 13));
        QCOMPARE(w.fs->ui->mainCTView->currentIndex(), shown);
        QCOMPARE(w.fs->ui->stationAddress->text(), QStringLiteral("1"));
    }

    void stationStatusTextAndIcon()
    {
        PanelWindow w;
        QLabel* status = w.fs->ui->baStatus;
        QLabel* icon = w.fs->ui->baStatusIcon;
        const QImage green = ::icon(QStringLiteral("icon_arbiter_green_reflection_48x48.png"));
        const QImage yellow = ::icon(QStringLiteral("icon_arbiter_yellow_reflection_48x48.png"));
        const QImage red = ::icon(QStringLiteral("icon_arbiter_red_reflection_48x48.png"));
        const struct {
            const char* code;
            const char* text;
            QImage image;
        } rows[] = {{"8022", "MACRO END", green}, {"7", "IDLE", yellow}, {"FFFF", "-", yellow},
                    {"1234", "", yellow},         {"", "STOPPED", red}};
        for (const auto& row : rows) {
            // The code is set before selecting, so another item is shown first to force the page
            // of w.a to be built again with the new code.
            w.set(w.a, 69, QString::fromLatin1(row.code));
            w.select(w.output);
            w.select(w.a);
            QCOMPARE(status->text(), QString::fromLatin1(row.text));
            QCOMPARE(picture(icon), row.image);
        }
    }

    void arbiterControlsFollowTheScanTables()
    {
        PanelWindow w;
        DesignBuilder build(w.model());
        QWidget* toggle = w.fs->ui->baToggleButton;
        w.select(w.a);
        // Without scan tables the toggle is shown but disabled.
        QVERIFY(!toggle->isHidden() && !toggle->isEnabled());
        // Two scan tables under w.arbiter enable it; the network is selected in between so w.a's
        // page is rebuilt.
        build.scanTable(w.arbiter, 2);
        build.scanTable(w.arbiter, 3);
        w.select(w.network);
        w.select(w.a);
        QVERIFY(!toggle->isHidden() && toggle->isEnabled());
        w.select(w.b);
        // On w.b every arbiter widget is hidden, and on w.a every one is shown again, so hiding
        // does not stick from one page to the next.
        for (const char* name : {"busArbiterLabel", "baStatusIcon", "baStatus", "baStartButton", "baContinueButton",
                                 "baToggleButton", "baStopButton"})
            QVERIFY2(w.fs->findChild<QWidget*>(QLatin1String(name))->isHidden(), name);
        w.select(w.a);
        for (const char* name : {"busArbiterLabel", "baStatusIcon", "baStatus", "baStartButton", "baContinueButton",
                                 "baToggleButton", "baStopButton"})
            QVERIFY2(!w.fs->findChild<QWidget*>(QLatin1String(name))->isHidden(), name);
    }

    void stationFlagsAndCounters()
    {
        PanelWindow w;
        // The flag and counter fields are set before selecting, so the page reads them when it is
        // built.
        w.set(w.a, 82, true);
        w.set(w.a, 80, false);
        w.set(w.a, 86, QStringLiteral("1000000"));
        w.set(w.a, 88, QStringLiteral("234"));
        w.set(w.a, 87, QStringLiteral("5000000000"));
        w.set(w.a, 89, QStringLiteral("5000000000"));
        w.select(w.a);
        const QImage red = icon(QStringLiteral("icon_false_flag_red_reflect_48x48.png"));
        QCOMPARE(picture(w.fs->ui->channel1TxErrorIcon), red);
        // A false flag shows the red icon and also disables the label.
        QCOMPARE(picture(w.fs->ui->channel1ActiveIcon), red);
        QVERIFY(!w.fs->ui->channel1ActiveIcon->isEnabled());
        QCOMPARE(picture(w.fs->ui->channel2TxErrorIcon), icon(QStringLiteral("icon_true_flag_green_reflect_48x48.png")));
        QCOMPARE(w.fs->ui->errorChannel1->text(), QStringLiteral("234"));
        // The total adds the error count to the other counter: 1000000 + 234 = 1000234, shown
        // grouped.
        QCOMPARE(w.fs->ui->totalChannel1->text(), french(1000234));
        // Fields 87 and 89 each hold 5000000000; their sum, 10000000000, is shown without 32-bit
        // wrap.
        QCOMPARE(w.fs->ui->totalChannel2->text(), french(Q_UINT64_C(10000000000)));
    }

    // Showing a station's colour sends nothing to the runners or the board.
    void selectingAStationSendsNoLedCommand()
    {
        PanelWindow w;
        // The connected flag is set so a colour change could send a command; the test checks that
        // showing a colour does not.
        w.fs->networkConnected = true;
        w.fs->ui->rgbColor->setCurrentIndex(0);
        // Item 4 of the combo is stored in field 78, so selecting w.a must move the combo from
        // index 0 to it.
        const QString colour = w.fs->ui->rgbColor->itemText(4);
        w.set(w.a, 78, colour);
        QSignalSpy led(w.fs.get(), &FS::rgbColorCmdChanged);
        w.select(w.a);
        QCOMPARE(w.fs->ui->rgbColor->currentText(), colour);
        QCOMPARE(led.count(), 0);
        // Restored so the flag does not stay set for the rest of the window's life.
        w.fs->networkConnected = false;
    }

    void aperiodicListEntriesAndCommands()
    {
        PanelWindow w;
        DesignBuilder build(w.model());
        // The list's mode text at field 49 has mixed case, and the page shows it unchanged.
        const QPersistentModelIndex list = build.add(w.output, MainDTModel::AperiodicList, QStringLiteral("List"),
                                                     {{49, QStringLiteral("uRGENT")}});
        // Three reference identifiers: a decimal 12, a hexadecimal 1F and an unreadable zz.
        for (const char* id : {"12", "1F", "zz"})
            build.add(list, MainDTModel::ReferenceVariable, QStringLiteral("Ref"), {{48, QString::fromLatin1(id)}});
        w.select(list);
        // Page 4 is the aperiodic list page.
        QCOMPARE(w.page(), 4);
        QListWidget* entries = w.fs->ui->aperiodicListWidget;
        // All three entries are listed, the unreadable one included. Each holds its identifier
        // text under UserRole + 1, can only be enabled, and is centred.
        QCOMPARE(entries->count(), 3);
        QCOMPARE(entries->item(1)->data(Qt::UserRole + 1).toString(), QStringLiteral("1F"));
        QCOMPARE(entries->item(0)->flags(), Qt::ItemIsEnabled);
        QCOMPARE(entries->item(0)->textAlignment(), int(Qt::AlignHCenter | Qt::AlignVCenter));
        QCOMPARE(w.fs->ui->aperiodicListMode->text(), QStringLiteral("uRGENT"));

        QSignalSpy sent(w.fs.get(), &FS::sendAperiodicListCmdClicked);
        QSignalSpy purged(w.fs.get(), &FS::purgeAperiodicListCmdClicked);
        w.fs->ui->sendAperListButton->click();
        w.fs->ui->purgeAperListButton->click();
        QCOMPARE(sent.count(), 1);
        QCOMPARE(sent.at(0).at(0).value<QModelIndex>(), QModelIndex(w.a));
        // The command reads 12 as decimal and 1F as 31 and leaves zz out, so only two identifiers
        // are sent, with w.a first.
        QCOMPARE(sent.at(0).at(1).value<QList<quint16>>(), (QList<quint16>{12, 31}));
        QCOMPARE(sent.at(0).at(2).value<quint8>(), quint8(1));
        // Send and purge both carry 1 as their last argument for this list.
        QCOMPARE(purged.at(0).at(1).value<quint8>(), quint8(1));
    }

    void outputVariableTexts()
    {
        PanelWindow w;
        w.set(w.output, 37, QStringLiteral("20"));
        w.set(w.output, 36, true);
        w.set(w.output, 40, true);
        w.set(w.output, 42, QStringLiteral("4"));
        w.select(w.output);
        // A period of 20 with the dynamic flag set gives 20 ms (Dynamic); the aperiodic flag with
        // channel 4 gives Aperiodic (Channel 4).
        QCOMPARE(w.fs->ui->variableRefreshment->text(), QStringLiteral("20 ms (Dynamic)"));
        QCOMPARE(w.fs->ui->variableMsgEmission->text(), QStringLiteral("Aperiodic (Channel 4)"));
        QCOMPARE(w.fs->ui->variableLength->text(), QStringLiteral("4 byte(s)"));
        // No report is stored, so the dash is shown.
        QCOMPARE(w.fs->ui->variableReport->text(), QStringLiteral(" - "));
    }

    void outputVariableShowsItsLengthOfData()
    {
        PanelWindow w;
        w.set(w.output, 95, QStringLiteral("01 02 03 04 05 06"));
        w.select(w.output);
        QTableWidget* grid = w.fs->ui->hexaVarTableWidget;
        // Six bytes are stored but the variable is four bytes long, so the fifth cell stays empty.
        QCOMPARE(gridTexts(grid, 5), (QStringList{"01", "02", "03", "04", ""}));
    }

    void inputVariableFindsItsProducer()
    {
        PanelWindow w;
        // The producer's identifier 26 is read as decimal, 0x001A, which matches the consumer's
        // 1A.
        w.set(w.output, 32, QStringLiteral("26"));
        w.set(w.input, 44, QStringLiteral("1A"));
        w.set(w.input, 95, QStringLiteral("0A 0B 0C 0D"));
        w.set(w.input, 96, QStringLiteral("0"));
        w.select(w.input);
        QCOMPARE(w.page(), 3);
        // The consumer takes its length from the producer it found, hence 4 byte(s).
        QCOMPARE(w.fs->ui->variableLength->text(), QStringLiteral("4 byte(s)"));
        QCOMPARE(w.fs->ui->variableReport->text(), QStringLiteral("Success"));
        QCOMPARE(gridTexts(w.fs->ui->hexaVarTableWidget, 4), (QStringList{"0A", "0B", "0C", "0D"}));
        QVERIFY(!w.fs->ui->hexaVarTableWidget->isHidden());
        // A consumed variable shows its bytes but cannot apply them.
        QVERIFY(w.fs->ui->sendVarDataButton->isHidden());

        // A never-seen report hides the byte grid. Selecting w.b and coming back rebuilds the page
        // with the new report.
        w.set(w.input, 96, QStringLiteral("60000000"));
        w.select(w.b);
        w.select(w.input);
        QCOMPARE(w.fs->ui->variableReport->text(), QStringLiteral("Never seen on the network"));
        QVERIFY(w.fs->ui->hexaVarTableWidget->isHidden());

        // No output variable carries the identifier: the empty page.
        w.set(w.input, 44, QStringLiteral("0x0999"));
        w.select(w.b);
        w.select(w.input);
        // With no matching producer the page cannot fill, so the empty page 0 is shown.
        QCOMPARE(w.page(), 0);
    }

    // The consumer's identifier reads as the design reads identifiers,
    // decimal first: "26" is 0x001A, the producer's, not 0x0026.
    void inputVariableReadsItsIdentifierDecimalFirst_data()
    {
        QTest::addColumn<QString>("produced");
        QTest::addColumn<QString>("consumed");
        // Whichever side is decimal and whichever is hexadecimal, both must land on 0x001A to
        // match.
        QTest::newRow("decimal consumer") << "0x001A" << "26";
        QTest::newRow("hexadecimal consumer") << "26" << "0x001A";
        // 1A has no 0x prefix, yet it cannot be read as decimal, so it is read as hexadecimal.
        QTest::newRow("hexadecimal digits only") << "0x001A" << "1A";
    }
    void inputVariableReadsItsIdentifierDecimalFirst()
    {
        QFETCH(QString, produced);
        QFETCH(QString, consumed);
        PanelWindow w;
        w.set(w.output, 32, produced);
        w.set(w.input, 44, consumed);
        w.select(w.input);
        QCOMPARE(w.page(), 3);
        // The identifier label keeps the consumer's own text, not the number it was read as.
        QCOMPARE(w.fs->ui->variableId->text(), consumed);
        QCOMPARE(w.fs->ui->variableLength->text(), QStringLiteral("4 byte(s)"));
    }

    void outputMessageBytesToSend()
    {
        PanelWindow w;
        w.set(w.sent, 95, QStringLiteral("01 02 03 04 05 06"));
        // Combo index 3 stands for four bytes, so the grid shows four of the six stored bytes and
        // leaves the fifth cell empty.
        w.fs->ui->msgBytesToSend->setCurrentIndex(3);
        w.select(w.sent);
        QCOMPARE(gridTexts(w.fs->ui->hexaMsgTableWidget, 5), (QStringList{"01", "02", "03", "04", ""}));
        QCOMPARE(w.fs->ui->sendMsgDataButton->text(), QStringLiteral("Send *"));
        QCOMPARE(w.fs->ui->messageChannelEmission->text(), QStringLiteral(" (ch. 3)"));

        // A message that carries files goes back to one byte.
        w.fs->ui->msgBytesToSend->setCurrentIndex(9);
        w.set(w.sent, 66, true);
        w.select(w.a);
        w.select(w.sent);
        QCOMPARE(w.fs->ui->msgBytesToSend->currentData().toInt(), 1);
        QCOMPARE(w.fs->ui->msgStackedWidget->currentIndex(), 1);
    }

    void fileTransferPart_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("total");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("progress");
        QTest::addColumn<QString>("button");
        // State 1 is a transfer in progress: 3 of 12 packets gives 25, the button becomes Cancel
        // and the path button is disabled.
        QTest::newRow("in progress") << 1 << 3 << 12 << "Transfer in progress..." << 25 << "Cancel";
        // A total of zero keeps the bar at 0.
        QTest::newRow("no total") << 1 << 3 << 0 << "Transfer in progress..." << 0 << "Cancel";
        QTest::newRow("complete") << 2 << 12 << 12 << "Complete" << 100 << "Send";
        // An unknown state shows no text, hides the bar and leaves the button as Send.
        QTest::newRow("unknown state") << 7 << 0 << 0 << "" << 0 << "Send";
    }
    void fileTransferPart()
    {
        QFETCH(int, state);
        QFETCH(int, current);
        QFETCH(int, total);
        QFETCH(QString, text);
        QFETCH(int, progress);
        QFETCH(QString, button);
        PanelWindow w;
        w.set(w.sent, 66, true);
        w.set(w.sent, 102, state);
        w.set(w.sent, 104, current);
        w.set(w.sent, 105, total);
        w.select(w.sent);
        QCOMPARE(w.fs->ui->fileTransferState->text(), text);
        QCOMPARE(w.fs->ui->fileTransferProgressBar->value(), progress);
        // The bar is shown only while the state is 1.
        QCOMPARE(!w.fs->ui->fileTransferProgressBar->isHidden(), state == 1);
        QCOMPARE(w.fs->ui->fileSendButton->text(), button);
        QCOMPARE(w.fs->ui->fileEmissionPathButton->isEnabled(), state != 1);
    }

    void inputMessageTakesTheReceptionFolder()
    {
        PanelWindow w;
        // The folder text is set before selecting; building the received page copies it into field
        // 101.
        w.fs->ui->fileReceptionDir->setText(QStringLiteral("/tmp/received"));
        w.set(w.received, 66, true);
        w.select(w.received);
        QCOMPARE(w.at(w.received, 101).toString(), QStringLiteral("/tmp/received"));
        QCOMPARE(w.fs->ui->fileTransferState->text(), QStringLiteral("Idle"));
    }

    void receivedNavigation_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("erase");
        QTest::addColumn<bool>("previous");
        QTest::addColumn<bool>("next");
        QTest::newRow("none") << 0 << 0 << false << false << false;
        // Erase needs at least one message, Previous needs a position above 1, and Next needs a
        // position below the count.
        QTest::newRow("one of one") << 1 << 1 << true << false << false;
        QTest::newRow("two of three") << 2 << 3 << true << true << true;
        QTest::newRow("three of three") << 3 << 3 << true << true << false;
    }
    void receivedNavigation()
    {
        QFETCH(int, position);
        QFETCH(int, count);
        QFETCH(bool, erase);
        QFETCH(bool, previous);
        QFETCH(bool, next);
        PanelWindow w;
        const auto buttonsAre = [&](bool eraseOn, bool previousOn, bool nextOn) {
            return w.fs->ui->eraseMsgButton->isEnabled() == eraseOn
                && w.fs->ui->previousMsgReceivedButton->isEnabled() == previousOn
                && w.fs->ui->nextMsgReceivedButton->isEnabled() == nextOn;
        };
        w.set(w.received, 98, position);
        w.set(w.received, 99, count);
        w.select(w.received);
        QVERIFY(buttonsAre(erase, previous, next));
        QCOMPARE(w.fs->ui->posMsgReceived->text(), QString::number(position) + " / " + QString::number(count));
        // The same through the live refresh, from an empty panel.
        w.set(w.received, 98, 0);
        w.set(w.received, 99, 0);
        w.set(w.received, 99, count);
        w.set(w.received, 98, position);
        QVERIFY(buttonsAre(erase, previous, next));
    }

    // --- Live refresh

    void refreshTouchesOnlyTheOpenPanel()
    {
        PanelWindow w;
        w.select(w.output);
        w.fs->ui->variableReport->setText(QStringLiteral("untouched"));
        // A change to an item that is not shown must leave the open page alone.
        w.set(w.input, 96, QStringLiteral("0"));
        QCOMPARE(w.fs->ui->variableReport->text(), QStringLiteral("untouched"));
        // The same change to the shown item rewrites the report at once.
        w.set(w.output, 96, QStringLiteral("0"));
        QCOMPARE(w.fs->ui->variableReport->text(), QStringLiteral("Success"));
    }

    void overviewFollowsItsStation_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("image");
        QTest::addColumn<bool>("start");
        QTest::newRow("election") << "7" << "Election" << "icon_tb_arbiter_orange_96x96.png" << false;
        // A stopped station is the only one that can be started; the stop controls follow the
        // opposite state.
        QTest::newRow("stopped") << "0" << "Stopped" << "icon_tb_arbiter_red_96x96.png" << true;
        QTest::newRow("master") << "0x8022" << "Master" << "icon_tb_arbiter_green_96x96.png" << false;
        // An unreadable code is treated as stopped.
        QTest::newRow("unreadable") << "?" << "Stopped" << "icon_tb_arbiter_red_96x96.png" << true;
    }
    void overviewFollowsItsStation()
    {
        QFETCH(QString, code);
        QFETCH(QString, text);
        QFETCH(QString, image);
        QFETCH(bool, start);
        PanelWindow w;
        // The overview list holds w.a's column-0 text, which is how the overview picks the station
        // it follows.
        w.fs->ui->overviewStation->addItem(w.at(w.a, 0).toString());
        w.select(w.network);  // the overview updates whatever the panel shows
        // 69 is first set to 1 so that the next set is a change for every row, including 7.
        w.set(w.a, 69, QStringLiteral("1"));
        w.set(w.a, 69, code);
        QCOMPARE(w.fs->ui->overviewBusArbiterStatusText->text(), text);
        QCOMPARE(w.fs->baStatusTbLabel->text(), text);
        // The overview icons are compared at full size.
        QCOMPARE(picture(w.fs->ui->overviewBusArbiterStatusIcon), icon(image, false));
        QCOMPARE(w.fs->ui->overviewBaStartButton->isEnabled(), start);
        // The toolbar actions and status label follow the same state as the overview buttons.
        QCOMPARE(w.fs->actionStartBa->isEnabled(), start);
        QCOMPARE(w.fs->ui->overviewBaStopButton->isEnabled(), !start);
        QCOMPARE(w.fs->actionStopBa->isEnabled(), !start);
    }

    void overviewChannelsAndTemperature()
    {
        PanelWindow w;
        w.fs->ui->overviewStation->addItem(w.at(w.a, 0).toString());
        // Setting 81 to true marks channel 2 Active in its text, tooltip and icon.
        w.set(w.a, 81, true);
        w.set(w.a, 106, QStringLiteral("41.5 °C"));
        QCOMPARE(w.fs->ui->overviewChannel2StatusText->text(), QStringLiteral("Active"));
        QCOMPARE(w.fs->ui->ch2Status->toolTip(), QStringLiteral("Active"));
        QCOMPARE(picture(w.fs->ui->ch2Status), icon(QStringLiteral("icon_on_200x200.png"), false));
        QCOMPARE(w.fs->ui->overviewTemperature->text(), QStringLiteral("41.5 °C"));
        // w.b is not in the overview list, so its temperature does not replace the one shown.
        w.set(w.b, 106, QStringLiteral("20 °C"));  // not the overview's station
        QCOMPARE(w.fs->ui->overviewTemperature->text(), QStringLiteral("41.5 °C"));
    }

    void countsAreShownIn64Bits()
    {
        PanelWindow w;
        w.select(w.sent);
        // The counter is written while the message is shown, so the live refresh formats it;
        // 5000000000 does not fit 32 bits.
        w.set(w.sent, 97, QStringLiteral("5000000000"));
        QCOMPARE(w.fs->ui->msgSentNumber->text(), french(Q_UINT64_C(5000000000)));
        w.select(w.received);
        // 4294967297 is 2^32 + 1, one past the 32-bit range.
        w.set(w.received, 99, QStringLiteral("4294967297"));
        QCOMPARE(w.fs->ui->msgReceivedNumber->text(), french(Q_UINT64_C(4294967297)));
        w.set(w.received, 98, QStringLiteral("4294967296"));
        // Position 2^32 and count 2^32 + 1 are shown in full, and Next stays enabled since the
        // position is below the count.
        QCOMPARE(w.fs->ui->posMsgReceived->text(),
                 french(Q_UINT64_C(4294967296)) + " / " + french(Q_UINT64_C(4294967297)));
        QVERIFY(w.fs->ui->nextMsgReceivedButton->isEnabled());
    }

    void transferRefresh()
    {
        PanelWindow w;
        w.set(w.sent, 66, true);
        w.select(w.sent);
        // Setting state 1 while the page is open switches the texts and disables the path button
        // at once.
        w.set(w.sent, 102, 1);
        QCOMPARE(w.fs->ui->fileTransferState->text(), QStringLiteral("Transfer in progress..."));
        QCOMPARE(w.fs->ui->fileSendButton->text(), QStringLiteral("Cancel"));
        QVERIFY(!w.fs->ui->fileEmissionPathButton->isEnabled());
        w.set(w.sent, 103, 1.5);
        w.set(w.sent, 105, 12);
        w.set(w.sent, 104, 3);
        // The report joins the elapsed time with packets current / total, and the bar reaches 3 *
        // 100 / 12 = 25.
        QCOMPARE(w.fs->ui->messageReport->text(), QStringLiteral("Elapsed Time: 1.5 s - Packets: 3 / 12"));
        QCOMPARE(w.fs->ui->fileTransferProgressBar->value(), 25);
        // State 2 turns the button back to Send and enables the path button.
        w.set(w.sent, 102, 2);
        QCOMPARE(w.fs->ui->fileTransferState->text(), QStringLiteral("Complete"));
        QCOMPARE(w.fs->ui->fileSendButton->text(), QStringLiteral("Send"));
        QVERIFY(w.fs->ui->fileEmissionPathButton->isEnabled());
    }

    void dataChangeRebuildsThePanel()
    {
        PanelWindow w;
        w.select(w.output);
        // New bytes for the shown variable redraw its grid through the live refresh.
        w.set(w.output, 95, QStringLiteral("AA BB CC DD "));
        QCOMPARE(gridTexts(w.fs->ui->hexaVarTableWidget, 4), (QStringList{"AA", "BB", "CC", "DD"}));
    }

    // --- Commands

    void purgeAndErase()
    {
        PanelWindow w;
        w.select(w.sent);
        QSignalSpy purge(w.fs.get(), &FS::purgeMsgCmdClicked);
        // The counter is set to 5 so the reset to 0 after the purge can be seen.
        w.set(w.sent, 97, 5);
        w.fs->ui->purgeMsgButton->click();
        QCOMPARE(purge.at(0).at(0).value<QModelIndex>(), QModelIndex(w.a));
        // The purge command carries w.a first and 3 as its second argument.
        QCOMPARE(purge.at(0).at(1).value<quint8>(), quint8(3));
        QCOMPARE(w.fs->ui->msgSentNumber->text(), QStringLiteral("0"));
        QCOMPARE(w.fs->ui->messageReport->text(), QStringLiteral(" - "));

        // Fields 98 and 99 give position 2 of 3 and the bytes 01 02, so before the erase the
        // buttons are enabled and the grid holds data.
        w.set(w.received, 98, 2);
        w.set(w.received, 99, 3);
        w.set(w.received, 100, 2);
        w.set(w.received, 95, QStringLiteral("01 02 "));
        w.select(w.received);
        QSignalSpy erase(w.fs.get(), &FS::eraseMsgCmdClicked);
        w.fs->ui->eraseMsgButton->click();
        QCOMPARE(erase.at(0).at(1).value<QModelIndex>(), QModelIndex(w.received));
        // After the erase, the three navigation buttons are disabled, the grid is empty and the
        // count at 99 reads 0.
        for (const char* name : {"previousMsgReceivedButton", "nextMsgReceivedButton", "eraseMsgButton"})
            QVERIFY2(!w.fs->findChild<QWidget*>(QLatin1String(name))->isEnabled(), name);
        QCOMPARE(shownRows(w.fs->ui->hexaMsgTableWidget), 0);
        QCOMPARE(w.at(w.received, 99).toInt(), 0);
    }

    void previousAndNext_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("next");
        QTest::addColumn<int>("asked");  // 0: nothing asked
        // Previous asks for position - 1 and Next for position + 1; nothing is asked from position
        // 1 going back, or from the last position going forward.
        QTest::newRow("previous of 2") << 2 << 3 << false << 1;
        QTest::newRow("previous of 1") << 1 << 3 << false << 0;
        QTest::newRow("next of 2") << 2 << 3 << true << 3;
        QTest::newRow("next of 4 of 4") << 4 << 4 << true << 0;
    }
    void previousAndNext()
    {
        QFETCH(int, position);
        QFETCH(int, count);
        QFETCH(bool, next);
        QFETCH(int, asked);
        PanelWindow w;
        w.set(w.received, 98, position);
        w.set(w.received, 99, count);
        w.select(w.received);
        QSignalSpy historic(w.fs.get(), &FS::msgHistoricCmdClicked);
        // The slots are called directly, so the buttons' enabled states do not matter here.
        if (next)
            w.fs->onNextMsgReceivedButton();
        else
            w.fs->onPreviousMsgReceivedButton();
        QCOMPARE(historic.count(), asked ? 1 : 0);
        if (asked)
            QCOMPARE(historic.at(0).at(2).value<quint16>(), quint16(asked));
    }

    void receivedMessageShownOnlyOnItsPanel()
    {
        PanelWindow w;
        w.select(w.received);
        // The historic answer writes its bytes, with a space after each, and its position into the
        // received message, and redraws the grid.
        w.fs->onMsgHistoric(w.received, 2, {0xDE, 0xAD});
        QCOMPARE(w.at(w.received, 95).toString(), QStringLiteral("DE AD "));
        QCOMPARE(w.at(w.received, 98).toInt(), 2);
        QCOMPARE(gridTexts(w.fs->ui->hexaMsgTableWidget, 2), (QStringList{"DE", "AD"}));
        w.select(w.sent);
        // With another item shown, an answer for the received message changes nothing stored.
        w.fs->onMsgHistoric(w.received, 1, {0x01});
        QCOMPARE(w.at(w.received, 95).toString(), QStringLiteral("DE AD "));
    }

    void mediumAndArbiterCommands()
    {
        PanelWindow w;
        w.select(w.a);
        QSignalSpy medium(w.fs.get(), &FS::sendMediumCmdClicked);
        QSignalSpy arbiter(w.fs.get(), &FS::baCmdClicked);
        // Medium combo entries 0 to 5 send these six words in order; each click adds one record to
        // the spy.
        const quint16 words[] = {0x10, 0x20, 0x40, 0x09, 0x06, 0x05};
        for (int entry = 0; entry < 6; ++entry) {
            w.fs->ui->mediumCmd->setCurrentIndex(entry);
            w.fs->ui->sendMediumCmdButton->click();
            QCOMPARE(medium.at(entry).at(1).value<quint16>(), words[entry]);
        }
        QCOMPARE(w.fs->ui->mediumCmd->itemText(4), QStringLiteral("Activate Channel 2 Only"));
        // The four arbiter buttons send 0 to 3 in this order, each with w.a.
        const QPair<QAbstractButton*, int> buttons[] = {{w.fs->ui->baStartButton, 0}, {w.fs->ui->baContinueButton, 1},
                                                        {w.fs->ui->baToggleButton, 2}, {w.fs->ui->baStopButton, 3}};
        // No scan table exists here, so the toggle is enabled by hand to be clickable.
        w.fs->ui->baToggleButton->setEnabled(true);
        for (const auto& button : buttons) {
            arbiter.clear();
            button.first->click();
            QCOMPARE(arbiter.count(), 1);
            QCOMPARE(arbiter.at(0).at(0).value<QModelIndex>(), QModelIndex(w.a));
            QCOMPARE(arbiter.at(0).at(1).toInt(), button.second);
        }
        // A stale button of another page does nothing.
        w.select(w.output);
        arbiter.clear();
        w.fs->ui->baStartButton->click();
        QCOMPARE(arbiter.count(), 0);
    }

    void fileSendAbortsOrWarns()
    {
        PanelWindow w;
        w.set(w.sent, 66, true);
        w.select(w.sent);
        QSignalSpy send(w.fs.get(), &FS::sendFileCmdClicked);
        QSignalSpy abort(w.fs.get(), &FS::abortFileCmdClicked);
        // A path that does not exist raises one warning dialog and sends no file.
        w.set(w.sent, 101, QStringLiteral("/no/such/file"));
        w.fs->ui->fileSendButton->click();
        QCOMPARE(w.dialogs.kinds(), QStringList{QStringLiteral("warning")});
        QCOMPARE(w.dialogs.records.at(0).title, QStringLiteral("Ferroscope"));
        QCOMPARE(w.dialogs.records.at(0).text, QStringLiteral("Impossible to send the file. The path doesn't exist."));
        QCOMPARE(send.count(), 0);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("payload.bin"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // The recorded dialogs answer the file chooser with this path. The path is stored in field
        // 101 and shown, and then Send emits one command.
        w.dialogs.paths = QStringList{path};
        w.fs->ui->fileEmissionPathButton->click();
        QCOMPARE(w.at(w.sent, 101).toString(), path);
        QCOMPARE(w.fs->ui->fileEmissionPath->text(), path);
        w.fs->ui->fileSendButton->click();
        QCOMPARE(send.count(), 1);
        // With state 1 the same button aborts instead, and the send count stays at one.
        w.set(w.sent, 102, 1);
        w.fs->ui->fileSendButton->click();
        QCOMPARE(abort.count(), 1);
        QCOMPARE(send.count(), 1);
    }

    void overviewStopGoesToTheOverviewStation()
    {
        PanelWindow w;
        // Field 107 of w.b is given a binding text so that w.b counts as bound when the overview
        // looks for a station by name.
        w.set(w.b, 107, QStringLiteral("bound"));  // the attached list reads the binding text
        w.fs->ui->overviewStation->clear();
        // The first entry names no bound station, so Stop emits nothing.
        w.fs->ui->overviewStation->addItem(QStringLiteral("Station 9"));
        w.fs->ui->overviewStation->addItem(w.at(w.b, 0).toString());
        w.select(w.output);
        QSignalSpy arbiter(w.fs.get(), &FS::baCmdClicked);
        // Stop is enabled by hand because the overview state would otherwise keep it disabled.
        w.fs->ui->overviewBaStopButton->setEnabled(true);
        w.fs->ui->overviewBaStopButton->click();  // no bound station of that name
        QCOMPARE(arbiter.count(), 0);
        w.fs->ui->overviewStation->setCurrentIndex(1);
        w.fs->ui->overviewBaStopButton->setEnabled(true);  // the overview shows the station stopped
        w.fs->ui->overviewBaStopButton->click();
        QCOMPARE(arbiter.count(), 1);
        QCOMPARE(arbiter.at(0).at(0).value<QModelIndex>(), QModelIndex(w.b));
        // The overview's Stop sends 3, the same code as the station page's Stop button, with w.b
        // as target.
        QCOMPARE(arbiter.at(0).at(1).toInt(), 3);
    }

    void mediumFailureBox()
    {
        PanelWindow w;
        QSignalSpy treatment(w.fs.get(), &FS::stationIsolationTreatment);
        // The recorded dialogs answer Abort to the next box.
        w.dialogs.answers = {QMessageBox::Abort};
        w.fs->onStationIsolationEvent(w.b);
        const RecordingDialogs::Record& box = w.dialogs.records.at(0);
        QCOMPARE(box.title, QStringLiteral("FIP medium failure"));
        QCOMPARE(box.text, QStringLiteral("\"Station 2\" : The FIP communication is broken."));
        QCOMPARE(box.informativeText, QStringLiteral("Do you want to try to solve the problem?\n\nOtherwire, this "
                                                     "station will be automatically disconnected."));
        QCOMPARE(box.buttons, QMessageBox::Retry | QMessageBox::Abort);
        QCOMPARE(box.defaultButton, QMessageBox::Retry);
        QCOMPARE(box.windowIcon, QStringLiteral(":/images/images/icon_ferroscope.png"));
        QCOMPARE(treatment.at(0).at(0).value<QModelIndex>(), QModelIndex(w.b));
        // The answer is passed on as the button's value: 0x40000 is QMessageBox::Abort.
        QCOMPARE(treatment.at(0).at(1).toInt(), 0x40000);
    }

    void dataRenderingFilter()
    {
        PanelWindow w;
        MnemoCTModel* model = w.fs->varMnemoCTModel;
        // Three rows with the rendering name in column 7: Speed, Level, Speed.
        for (const char* rendering : {"Speed", "Level", "Speed"}) {
            QList<QStandardItem*> row;
            for (int column = 0; column < 9; ++column)
                row << new QStandardItem(column == 7 ? QString::fromLatin1(rendering) : QString());
            model->appendRow(row);
        }
        QComboBox* combo = w.fs->ui->variableDataRendering;
        // The combo is connected here by the test itself, so the filter reacts to the text change.
        connect(combo, &QComboBox::currentTextChanged, w.fs.get(), &FS::onDataRenderingChanged);
        combo->addItems({QStringLiteral("All"), QStringLiteral("Speed")});
        combo->setCurrentIndex(1);
        QTreeView* view = w.fs->ui->varMnemoCTView;
        // Choosing Speed hides the Level row and keeps the Speed rows; choosing All shows every
        // row again.
        QVERIFY(!view->isRowHidden(0, QModelIndex()) && view->isRowHidden(1, QModelIndex()));
        combo->setCurrentIndex(0);
        QVERIFY(!view->isRowHidden(1, QModelIndex()));
    }

    // --- Mnemonic table

    void mnemonicTableOfTheShownVariable()
    {
        PanelWindow w;
        w.set(w.output, 95, QStringLiteral("11 22 33 44"));
        w.select(w.output);
        QComboBox* combo = w.fs->ui->variableDataRendering;
        // With no renderings, the combo is empty and the stack shows its first page.
        QCOMPARE(combo->count(), 0);
        QCOMPARE(w.fs->ui->varMnemoStackedWidget->currentIndex(), 0);

        // Two renderings go under the output and one under the sent message; all three are added
        // after selecting, so another item is shown before coming back.
        addMnemonic(w, w.output, "Speed", "Rpm", "UInt16", "Little-Endian", 8, 23);
        DesignBuilder build(w.model());
        const QPersistentModelIndex level =
            addMnemonic(w, w.output, "Level", "Tank", "UInt8", "Little-Endian", 0, 7).parent();
        build.add(level, MainDTModel::Mnemonic, QStringLiteral("Far"),
                  {{59, "UInt16"}, {60, "Little-Endian"}, {63, 24}, {64, 39}});
        addMnemonic(w, w.sent, "Text", "OfTheMessage", "UInt8", "Little-Endian", 0, 7);
        w.select(w.a);
        w.select(w.output);

        // All is listed first, followed by the two renderings of this variable.
        QCOMPARE(combo->count(), 3);
        QCOMPARE(combo->itemText(0), QStringLiteral("All"));
        QVERIFY(combo->findText("Speed") > 0 && combo->findText("Level") > 0);
        QCOMPARE(w.fs->ui->varMnemoStackedWidget->currentIndex(), 1);
        QCOMPARE(w.fs->ui->dataVarTabWidget->currentIndex(), 1);
        const MnemoCTModel* model = w.fs->varMnemoCTModel;
        // Only the output's three Mnemonics are listed; the message's Mnemonic is left out.
        QCOMPARE(model->rowCount(), 3);  // not the message's Mnemonic
        // Bits 8 to 23 of 11 22 33 44, little-endian, are bytes 22 and 33, which give 0x3322 =
        // 13090.
        QCOMPARE(mnemoValue(model, "Rpm"), QStringLiteral("13090"));  // 0x3322
        // Bits 0 to 7 are the byte 0x11 = 17.
        QCOMPARE(mnemoValue(model, "Tank"), QStringLiteral("17"));
        QVERIFY(model->index(mnemoRow(model, "Rpm"), 1).flags() & Qt::ItemIsEditable);
        // Far needs bits 24 to 39, but four bytes end at bit 31, so its value cell is disabled.
        QVERIFY(!(model->index(mnemoRow(model, "Far"), 1).flags() & Qt::ItemIsEnabled));  // bits 32..39 missing

        // The chosen rendering stays chosen when the variable is shown again.
        combo->setCurrentText(QStringLiteral("Level"));
        w.select(w.a);
        w.select(w.output);
        QCOMPARE(combo->currentText(), QStringLiteral("Level"));
        QVERIFY(w.fs->ui->varMnemoCTView->isRowHidden(mnemoRow(model, "Rpm"), QModelIndex()));
        QVERIFY(!w.fs->ui->varMnemoCTView->isRowHidden(mnemoRow(model, "Tank"), QModelIndex()));

        // The consumer shows its producer's Mnemonics, read-only.
        w.set(w.input, 95, QStringLiteral("01 02 03 04"));
        w.set(w.input, 96, QStringLiteral("0"));
        w.select(w.input);
        QCOMPARE(model->rowCount(), 3);
        QCOMPARE(mnemoValue(model, "Rpm"), QStringLiteral("770"));  // 0x0302
        // In the consumer the value cells cannot be edited.
        QVERIFY(!(model->index(mnemoRow(model, "Rpm"), 1).flags() & Qt::ItemIsEditable));
    }

    void variableEditWritesItsBitsAndApplies_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("endianness");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("stop");
        QTest::addColumn<QVariant>("entry");
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("shown");
        // Data before each edit: 11 22 33 44.
        QTest::newRow("UInt16 little-endian") << "UInt16" << "Little-Endian" << 8 << 23 << QVariant("4660")
                                              << "11 34 12 44 " << "4660";
        // Big-endian puts the same value in as 12 34.
        QTest::newRow("UInt16 big-endian") << "UInt16" << "Big-Endian" << 8 << 23 << QVariant("4660")
                                           << "11 12 34 44 " << "4660";
        // 0x44332211 with bits 4..19 replaced by 0xABCD: 0x443ABCD1.
        QTest::newRow("UInt16 across bytes") << "UInt16" << "Little-Endian" << 4 << 19 << QVariant("43981")
                                             << "D1 BC 3A 44 " << "43981";
        // 0x11 with bit 3 set: 0x19.
        QTest::newRow("Bool from the check box") << "Bool" << "Little-Endian" << 3 << 3 << QVariant(true)
                                                 << "19 22 33 44 " << "1";
        // A Hexa entry is shown back in lower case with its prefix.
        QTest::newRow("Hexa little-endian") << "Hexa" << "Little-Endian" << 8 << 23 << QVariant("0x0A0B")
                                            << "11 0B 0A 44 " << "0x0a0b";
    }
    void variableEditWritesItsBitsAndApplies()
    {
        QFETCH(QString, type);
        QFETCH(QString, endianness);
        QFETCH(int, start);
        QFETCH(int, stop);
        QFETCH(QVariant, entry);
        QFETCH(QString, data);
        QFETCH(QString, shown);
        PanelWindow w;
        w.set(w.output, 95, QStringLiteral("11 22 33 44"));
        addMnemonic(w, w.output, "Speed", "M", type, endianness, start, stop);
        w.fs->show();
        w.select(w.output);
        QSignalSpy messages(w.fs.get(), &FS::sendMsgCmdClicked);
        MnemoCTModel* model = w.fs->varMnemoCTModel;

        // setData must accept the entry. The grid and the stored text change together at once,
        // with no Apply click and no star left on the button.
        QVERIFY(model->setData(model->index(mnemoRow(model, "M"), 1), entry));
        QCOMPARE(gridTexts(w.fs->ui->hexaVarTableWidget, 4).join(' ') + ' ', data);
        QCOMPARE(w.at(w.output, 95).toString(), data);  // applied at once
        QCOMPARE(w.fs->ui->sendVarDataButton->text(), QStringLiteral("Apply"));
        QCOMPARE(mnemoValue(model, "M"), shown);
        // Applying a variable edit sends no message command.
        QCOMPARE(messages.count(), 0);
    }

    void refusedEditKeepsBytesAndValue_data()
    {
        QTest::addColumn<QString>("entry");
        // 65536 is one past the UInt16 range, and 12a is not a number; both are refused.
        QTest::newRow("beyond UInt16") << "65536";
        QTest::newRow("no number") << "12a";
    }
    void refusedEditKeepsBytesAndValue()
    {
        QFETCH(QString, entry);
        PanelWindow w;
        w.set(w.output, 95, QStringLiteral("11 22 33 44"));
        addMnemonic(w, w.output, "Speed", "Rpm", "UInt16", "Little-Endian", 8, 23);
        w.select(w.output);
        MnemoCTModel* model = w.fs->varMnemoCTModel;

        model->setData(model->index(mnemoRow(model, "Rpm"), 1), entry);
        // A refused entry leaves the grid, the stored text and the decoded value as they were:
        // 0x3322 = 13090.
        QCOMPARE(gridTexts(w.fs->ui->hexaVarTableWidget, 4), (QStringList{"11", "22", "33", "44"}));
        // The stored text has no trailing space, which shows it was never rewritten.
        QCOMPARE(w.at(w.output, 95).toString(), QStringLiteral("11 22 33 44"));
        QCOMPARE(mnemoValue(model, "Rpm"), QStringLiteral("13090"));
        QCOMPARE(model->index(mnemoRow(model, "Rpm"), 1).data(MnemoCTModel::ExactValueRole).toUInt(), 13090u);
        QCOMPARE(w.fs->statusBarTextLabel->text(),
                 QStringLiteral("Invalid value entry for Rpm. A <strong>UInt16</strong> value must be comprised "
                                "between 0 and 65535."));
        QCOMPARE(w.fs->ui->sendVarDataButton->text(), QStringLiteral("Apply"));

        // The cell still takes a good value afterwards, and the warning goes.
        model->setData(model->index(mnemoRow(model, "Rpm"), 1), QStringLiteral("1"));
        QCOMPARE(w.at(w.output, 95).toString(), QStringLiteral("11 01 00 44 "));
        QVERIFY(w.fs->statusBarTextLabel->isHidden());
    }

    // Typed into the table's own editor and closed with Enter: each integer
    // type takes both ends of its range, and one past either end is refused
    // whole, with the range named, leaving the variable's bytes alone.
    void typedValuesStopAtTheirRange_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("bits");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("data");  // the variable's bytes after the entry; empty when refused
        QTest::addColumn<QString>("range");
        const struct {
            const char* type;
            int bits;
            const char* min;
            const char* max;
            const char* belowMin;
            const char* aboveMax;
            const char* minData;
            const char* maxData;
        } types[] = {
            {"UInt8", 8, "0", "255", "-1", "256", "00 5A 5A 5A 5A 5A 5A 5A ", "FF 5A 5A 5A 5A 5A 5A 5A "},
            {"UInt16", 16, "0", "65535", "-1", "65536", "00 00 5A 5A 5A 5A 5A 5A ", "FF FF 5A 5A 5A 5A 5A 5A "},
            {"UInt32", 32, "0", "4294967295", "-1", "4294967296", "00 00 00 00 5A 5A 5A 5A ",
             "FF FF FF FF 5A 5A 5A 5A "},
            {"UInt64", 64, "0", "18446744073709551615", "-1", "18446744073709551616", "00 00 00 00 00 00 00 00 ",
             "FF FF FF FF FF FF FF FF "},
            {"Int8", 8, "-128", "127", "-129", "128", "80 5A 5A 5A 5A 5A 5A 5A ", "7F 5A 5A 5A 5A 5A 5A 5A "},
            {"Int16", 16, "-32768", "32767", "-32769", "32768", "00 80 5A 5A 5A 5A 5A 5A ",
             "FF 7F 5A 5A 5A 5A 5A 5A "},
            {"Int32", 32, "-2147483648", "2147483647", "-2147483649", "2147483648", "00 00 00 80 5A 5A 5A 5A ",
             "FF FF FF 7F 5A 5A 5A 5A "},
            {"Int64", 64, "-9223372036854775808", "9223372036854775807", "-9223372036854775809",
             "9223372036854775808", "00 00 00 00 00 00 00 80 ", "FF FF FF FF FF FF FF 7F "},
        };
        // Four rows per type: both range ends are accepted and one past either end is refused,
        // each with the type's range text.
        for (const auto& t : types) {
            const QString range = QStringLiteral("%1 and %2").arg(t.min, t.max);
            QTest::addRow("%s min", t.type) << t.type << t.bits << t.min << t.minData << range;
            QTest::addRow("%s max", t.type) << t.type << t.bits << t.max << t.maxData << range;
            QTest::addRow("%s min-1", t.type) << t.type << t.bits << t.belowMin << QString() << range;
            QTest::addRow("%s max+1", t.type) << t.type << t.bits << t.aboveMax << QString() << range;
        }
    }
    void typedValuesStopAtTheirRange()
    {
        QFETCH(QString, type);
        QFETCH(int, bits);
        QFETCH(QString, typed);
        QFETCH(QString, data);
        QFETCH(QString, range);
        const QString before = QStringLiteral("5A 5A 5A 5A 5A 5A 5A 5A");
        PanelWindow w;
        // Eight bytes of 5A leave room for the widest type. A Mnemonic from bit 0 to bits - 1
        // covers whole bytes from byte 0, for example Int16 min -32768 = 0x8000 written as 00 80.
        w.set(w.output, 34, 8);
        w.set(w.output, 95, before);
        addMnemonic(w, w.output, "Level", "Tank", type, "Little-Endian", 0, bits - 1);
        w.fs->show();
        w.select(w.output);
        QTreeView* view = w.fs->ui->varMnemoCTView;
        // A persistent index keeps pointing at the value cell if the model resets while editing.
        const QPersistentModelIndex value = w.fs->varMnemoCTModel->index(0, MnemoCTModel::ValueColumn);
        const QString shown = value.data().toString();

        view->setCurrentIndex(value);
        // The real editor of the view is opened and driven by keys: select all, delete, type, then
        // Return to commit.
        view->edit(value);
        QWidget* editor = view->indexWidget(value);
        QVERIFY(editor);
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_Delete);
        QTest::keyClicks(editor, typed);
        QTest::keyClick(editor, Qt::Key_Return);

        if (!data.isEmpty()) {
            // QTRY_COMPARE waits until the commit reaches the stored bytes.
            QTRY_COMPARE(w.at(w.output, 95).toString(), data);
            return;
        }
        // On refusal the status bar names the Mnemonic, its type and its range.
        QTRY_COMPARE(w.fs->statusBarTextLabel->text(),
                     QStringLiteral("Invalid value entry for Tank. A <strong>%1</strong> value must be comprised "
                                    "between %2.")
                         .arg(type, range));
        // The stored text keeps its form without a trailing space, and the value cell keeps its
        // text.
        QCOMPARE(w.at(w.output, 95).toString(), before);
        QCOMPARE(value.data().toString(), shown);
    }

    // One click on a Bool's box ticks it and applies the variable; the next
    // unticks it. Bit 3 of 0x11 gives 0x19.
    void boolTicksOnTheFirstClick()
    {
        PanelWindow w;
        w.set(w.output, 95, QStringLiteral("11 22 33 44"));
        addMnemonic(w, w.output, "Flags", "Pump", "Bool", "Little-Endian", 3, 3);
        w.fs->resize(1280, 900);
        // The panels of a connected window.
        w.fs->ui->designStackedWidget->setCurrentIndex(1);
        w.fs->ui->projectCentralStackedWidget->setCurrentIndex(1);
        w.fs->ui->projectRightStackedWidget->setCurrentIndex(1);
        w.fs->show();
        // Waiting for exposure keeps visualRect and the click from acting on a window that is not
        // yet laid out.
        QVERIFY(QTest::qWaitForWindowExposed(w.fs.get()));
        w.select(w.output);
        QTreeView* view = w.fs->ui->varMnemoCTView;
        QVERIFY(view->isVisible());
        const QModelIndex value = w.fs->varMnemoCTModel->index(0, MnemoCTModel::ValueColumn);
        const QRect cell = view->visualRect(value);
        QVERIFY(!cell.isEmpty());
        // The box is drawn as a check box of the cell's size: at its left, centred in height.
        const int box = view->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, view);
        const QPoint onTheBox(cell.left() + box / 2, cell.center().y());

        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, onTheBox);
        // The first click sets bit 3, turning 0x11 into 0x19; the second clears it again.
        QTRY_COMPARE(w.at(w.output, 95).toString(), QStringLiteral("19 22 33 44 "));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, onTheBox);
        QTRY_COMPARE(w.at(w.output, 95).toString(), QStringLiteral("11 22 33 44 "));
    }

    // Apply, and an edit of a Mnemonic that applies at once, refill the page
    // but leave it on the tab the user chose.
    void applyKeepsTheChosenTab()
    {
        PanelWindow w;
        w.set(w.output, 95, QStringLiteral("11 22 33 44"));
        addMnemonic(w, w.output, "Level", "Tank", "UInt8", "Little-Endian", 0, 7);
        w.fs->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.fs.get()));
        w.select(w.output);
        QTabWidget* tabs = w.fs->ui->dataVarTabWidget;
        // A variable with renderings opens on tab 1.
        QCOMPARE(tabs->currentIndex(), 1);

        QTabBar* bar = tabs->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(0).center());
        QCOMPARE(tabs->currentIndex(), 0);
        // After switching to tab 0, an edit and an Apply refill the page but keep tab 0.
        typeInto(w.fs->ui->hexaVarTableWidget, 0, QStringLiteral("05"));
        QTest::mouseClick(w.fs->ui->sendVarDataButton, Qt::LeftButton);
        QCOMPARE(w.at(w.output, 95).toString(), QStringLiteral("05 22 33 44 "));
        QCOMPARE(tabs->currentIndex(), 0);

        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(1).center());
        MnemoCTModel* model = w.fs->varMnemoCTModel;
        // An edit on tab 1 applies at once and keeps tab 1.
        QVERIFY(model->setData(model->index(mnemoRow(model, "Tank"), 1), QStringLiteral("6")));
        QCOMPARE(w.at(w.output, 95).toString(), QStringLiteral("06 22 33 44 "));
        QCOMPARE(tabs->currentIndex(), 1);

        // Another item shown, then this one again: the tab follows the renderings.
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(0).center());
        w.select(w.a);
        w.select(w.output);
        QCOMPARE(tabs->currentIndex(), 1);
    }

    void messageEditWaitsForSend()
    {
        PanelWindow w;
        w.set(w.sent, 95, QStringLiteral("11 22 33 44"));
        w.fs->ui->msgBytesToSend->setCurrentIndex(3);  // 4 bytes
        addMnemonic(w, w.sent, "Command", "Code", "UInt8", "Little-Endian", 8, 15);
        w.select(w.sent);
        QCOMPARE(w.fs->ui->sendMsgDataButton->text(), QStringLiteral("Send"));
        QSignalSpy messages(w.fs.get(), &FS::sendMsgCmdClicked);
        MnemoCTModel* model = w.fs->msgMnemoCTModel;

        // A message Mnemonic edit changes only the grid: byte 1 becomes FF and the button gains
        // its star.
        QVERIFY(model->setData(model->index(mnemoRow(model, "Code"), 1), QStringLiteral("255")));
        QCOMPARE(gridTexts(w.fs->ui->hexaMsgTableWidget, 4), (QStringList{"11", "FF", "33", "44"}));
        QCOMPARE(w.fs->ui->sendMsgDataButton->text(), QStringLiteral("Send *"));
        QCOMPARE(messages.count(), 0);
        // Nothing is sent and nothing is stored; the stored text keeps its form without a trailing
        // space.
        QCOMPARE(w.at(w.sent, 95).toString(), QStringLiteral("11 22 33 44"));
    }
};

int main(int argc, char** argv)
{
    // The test root gives every run its own home; without it the tests do not start.
    WindowTestRoot home(argv[0]);
    if (!home.isValid())
        return 1;
    // The home, configuration and data paths are all redirected before QApplication is built, so
    // settings read and written during the tests stay under the test root. The boards variable
    // points at a no-boards path under that root.
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    qputenv("QDX_BOARDS", (home.path() + "/no-boards").toUtf8());
    QApplication application(argc, argv);
    TestFSPanels test;
    // The test object runs through the support helper with the command-line arguments.
    return testsupport::execPart(&test, argc, argv);
}

#include "tst_fspanels.moc"
