// The main window over the capture engine: the analysis context built from the
// design, the counters and texts it forwards, and the blocks it feeds.
#include "capturebytes.h"
#include "designfixture.h"
#include "fscapturewindow.h"
#include "maindtmodel.h"
#include "ui_FS.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>
#include <QtTest>

#include <memory>

using namespace capturebytes;

namespace {

typedef CaptureWindow Window;

const IdentifierRecord& record(FS& fs, quint16 id)
{
    return fs.captureAnalyzer.state().identifiers[id];
}

// Checks every Mnemonic of the chart list and exports them into a new folder
// of the window's, which it returns.
QString exportEveryMnemonic(CaptureWindow& window)
{
    QListWidget* charts = window.fs->ui->mnemosGraphsALWidget;
    for (int row = 0; row < charts->count(); ++row)
        charts->item(row)->setCheckState(Qt::Checked);
    const QString folder = window.backups.filePath(QStringLiteral("export"));
    QDir().mkpath(folder);
    window.dialogs.paths << folder;
    window.fs->onMnemosGraphsExportButtonClicked();
    return folder;
}

// A design whose one Mnemonic is listed for the charts, checked or not.
void listOneMnemonic(FS& fs, bool checked)
{
    DesignBuilder build(*fs.mainDTModel);
    const auto station = build.station(build.segment(build.network(), 0), 1);
    const auto variable = build.outputVariable(station, "0x0010");
    const auto rendering = build.add(variable, MainDTModel::DataRendering, "Data Rendering");
    build.add(rendering, MainDTModel::Mnemonic, "status", {{59, "UInt8"}, {60, "Little-Endian"}, {63, 0}, {64, 7}});
    fs.initAnalysisContext();
    fs.ui->mnemosGraphsALWidget->item(0)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

} // namespace

class TestFSCapture : public QObject
{
    Q_OBJECT

private slots:
    void contextFollowsTheDesignsVariablesAndMnemonics();
    void messageMnemonicsAreKeyedByTheirAddresses();
    void messageAddressesReadAsTheDesignReadsThem_data();
    void messageAddressesReadAsTheDesignReadsThem();
    void contextTakesTheFormsPaddingAndBackupChoices_data();
    void contextTakesTheFormsPaddingAndBackupChoices();
    void countersAndTextsAreTheEnginesOwn();
    void receivedBlocksAreDecodedAndCounted();
    void chartPagesAreScriptedOnlyOnceLoaded();
    void startsBlankTheLoadedChartPageInPlace();
    void twoStatusMnemonicsOfTwoVariablesExportToTwoFiles();
    void theExportProposesAFolderThatExists_data();
    void theExportProposesAFolderThatExists();
    void withNoMnemonicCheckedThereIsNothingToExport_data();
    void withNoMnemonicCheckedThereIsNothingToExport();
};

void TestFSCapture::contextFollowsTheDesignsVariablesAndMnemonics()
{
    Window window;
    FS& fs = *window.fs;
    DesignBuilder build(*fs.mainDTModel);
    const auto station = build.station(build.segment(build.network(), 0), 1);
    // 0x0010 has no Mnemonic; 0x0020 carries no status byte and three Mnemonics.
    build.outputVariable(station, "0x0010");
    const auto plain = build.add(station, MainDTModel::OutputVariable, "ID (0020)",
                                 {{31, "OUT"}, {32, "0x0020"}, {33, "MPS"}, {34, 1}, {35, false}, {37, "5"}});
    const auto rendering = build.add(plain, MainDTModel::DataRendering, "Data Rendering");
    const auto text = build.add(rendering, MainDTModel::Mnemonic, "Label", {{59, "Ascii"}, {63, 0}, {64, 7}});
    const auto raw = build.add(rendering, MainDTModel::Mnemonic, "Raw", {{59, "Hexa"}, {63, 8}, {64, 15}});
    const auto level = build.add(rendering, MainDTModel::Mnemonic, "Level", {{59, "Bool"}, {63, 16}, {64, 16}});

    fs.initAnalysisContext();

    QVERIFY(record(fs, 0x0010).has & IdentifierRecord::HasStatusByteId);
    QVERIFY(record(fs, 0x0010).statusByteId);
    QVERIFY(record(fs, 0x0020).has & IdentifierRecord::HasStatusByteId);
    QVERIFY(!record(fs, 0x0020).statusByteId);
    QVERIFY(!fs.mnemosByVariableId.contains(0x0010));
    QSet<QModelIndex> owned;
    for (const QPersistentModelIndex& mnemonic : fs.mnemosByVariableId.value(0x0020))
        owned.insert(mnemonic);
    QCOMPARE(owned, (QSet<QModelIndex>{QModelIndex(text), QModelIndex(raw), QModelIndex(level)}));

    // Texts and raw bytes are decoded but have no curve to offer.
    QListWidget* charts = fs.ui->mnemosGraphsALWidget;
    QCOMPARE(charts->count(), 1);
    QCOMPARE(charts->item(0)->text(), QStringLiteral("Level"));
    QCOMPARE(charts->item(0)->data(Qt::UserRole).value<QModelIndex>(), QModelIndex(level));
    QVERIFY(charts->item(0)->flags() & Qt::ItemIsUserCheckable);
    QCOMPARE(charts->item(0)->checkState(), Qt::Unchecked);

    // A second reset starts again from the design: nothing is listed twice.
    fs.initAnalysisContext();
    QCOMPARE(charts->count(), 1);
    QCOMPARE(fs.mnemosByVariableId.value(0x0020).size(), 3);
}

void TestFSCapture::messageMnemonicsAreKeyedByTheirAddresses()
{
    Window window;
    FS& fs = *window.fs;
    DesignBuilder build(*fs.mainDTModel);
    const auto station = build.station(build.segment(build.network(), 0), 1);
    const auto variable = build.outputVariable(station, "0x0030");
    const auto message = build.message(variable, true, "01", "0A0B", "02", "0C0D");
    build.message(variable, true, "03", "0E0F", "04", "1011"); // no Mnemonic
    const auto rendering = build.add(message, MainDTModel::DataRendering, "Data Rendering");
    const auto word = build.add(rendering, MainDTModel::Mnemonic, "Word", {{59, "Bool"}, {63, 0}, {64, 0}});

    fs.initAnalysisContext();

    // Destination 0x0C0D on segment 2, source 0x0A0B on segment 1.
    QCOMPARE(fs.mnemosByMessageKey.keys(), (QList<quint64>{Q_UINT64_C(0x00000C0D020A0B01)}));
    QCOMPARE(fs.mnemosByMessageKey.first(), (QList<QPersistentModelIndex>{word}));
    QVERIFY(!fs.mnemosByVariableId.contains(0x0030));
}

// A message's identifiers read as every identifier of the design, decimal
// first, and its segments as the decimal numbers they are: "12" to "255" on
// segment 10 is the message from 0x000C to 0x00FF that a response frame
// carries, however the texts are written. Its Mnemonic decodes that response
// and exports to a file named with those identifiers (the owners tell apart
// two Mnemonics named "Level").
void TestFSCapture::messageAddressesReadAsTheDesignReadsThem_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QVariant>("segment");
    QTest::newRow("decimal") << "12" << "255" << QVariant(QStringLiteral("10"));
    QTest::newRow("hexadecimal") << "0x000C" << "0x00FF" << QVariant(QStringLiteral("10"));
    QTest::newRow("hexadecimal digits only") << "C" << "FF" << QVariant(10);
}

void TestFSCapture::messageAddressesReadAsTheDesignReadsThem()
{
    QFETCH(QString, source);
    QFETCH(QString, destination);
    QFETCH(QVariant, segment);
    Window window;
    FS& fs = *window.fs;
    DesignBuilder build(*fs.mainDTModel);
    const auto station = build.station(build.segment(build.network(), 10), 1);
    const auto variable = build.add(station, MainDTModel::OutputVariable, "ID (0030)",
                                    {{31, "OUT"}, {32, "0x0030"}, {33, "MPS"}, {34, 1}, {35, false}, {37, "5"}});
    const auto message = build.message(variable, true, segment, source, segment, destination);
    for (const QModelIndex& owner : {QModelIndex(variable), QModelIndex(message)}) {
        const auto rendering = build.add(owner, MainDTModel::DataRendering, "Data Rendering");
        build.add(rendering, MainDTModel::Mnemonic, "Level", {{59, "UInt8"}, {60, "Little-Endian"}, {63, 0}, {64, 7}});
    }
    fs.initAnalysisContext();
    QCOMPARE(fs.mnemosByMessageKey.keys(), (QList<quint64>{Q_UINT64_C(0x000000FF0A000C0A)}));

    // ID_MSG, then RP_MSG_NOACK to 0x00FF on segment 10 from 0x000C on segment 10, one data byte.
    Bytes data;
    append(data, tlvRecord(idDat(0x0300, 0x05)));
    append(data, tlvRecord(frame({0x04, 0x00, 0xFF, 0x0A, 0x00, 0x0C, 0x0A, 42})));
    fs.onOrvigilDataReceived(1, qbytes(eventRecord(0, data)));

    QCOMPARE(fs.ui->mnemosGraphsALWidget->count(), 2);
    const QString folder = exportEveryMnemonic(window);
    QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name),
             (QStringList{"Level_0x0030.csv", "Level_0x00ff_0x000c.csv"}));
    QCOMPARE(fileContents(folder + "/Level_0x00ff_0x000c.csv").split(',').value(1), QByteArray("42\n"));
}

void TestFSCapture::contextTakesTheFormsPaddingAndBackupChoices_data()
{
    QTest::addColumn<QString>("padding");
    QTest::addColumn<bool>("backup");
    QTest::addColumn<int>("fileType");
    QTest::addColumn<int>("paddingId");
    QTest::addColumn<bool>("rawBackup");
    QTest::newRow("hex text, raw backup") << "1E0" << true << 0 << 0x01E0 << true;
    QTest::newRow("not hex, trace backup") << "zz" << true << 1 << 0 << false;
    QTest::newRow("no backup") << "FFFF" << false << 0 << 0xFFFF << false;
}

void TestFSCapture::contextTakesTheFormsPaddingAndBackupChoices()
{
    QFETCH(QString, padding);
    QFETCH(bool, backup);
    QFETCH(int, fileType);
    QFETCH(int, paddingId);
    QFETCH(bool, rawBackup);
    Window window;
    FS& fs = *window.fs;
    fs.ui->paddingIdentifier->setText(padding);
    fs.ui->backupYes->setChecked(backup);
    fs.ui->backupNo->setChecked(!backup);
    fs.ui->backupFileType->setCurrentIndex(fileType);
    fs.initAnalysisContext();
    QCOMPARE(int(fs.captureAnalyzer.state().paddingId), paddingId);
    QCOMPARE(fs.captureAnalyzer.options().rawBackup, rawBackup);
}

// The statistics file saves and loads the window's counters and texts through
// these lists: each key must read, and write, what it names. The frames of
// the k-th control byte come k times, so that every frame type counter holds
// a count of its own.
void TestFSCapture::countersAndTextsAreTheEnginesOwn()
{
    Window window;
    FS& fs = *window.fs;
    fs.initAnalysisContext();
    const struct
    {
        const char* key;
        Bytes frame;
    } types[] = {
        {"idDat", idDat(0x0105)},
        {"idMsg", idDat(0x0105, 0x05)},
        {"idRq1", idDat(0x0105, 0x29)},
        {"idRq2", idDat(0x0105, 0x09)},
        {"rpDat", frame({0x02, 0x40, 1, 7})},
        {"rpDatMsg", frame({0x06, 0x40, 1, 7})},
        {"rpDatRq1", frame({0x2A, 0x40, 1, 7})},
        {"rpDatRq2", frame({0x0A, 0x40, 1, 7})},
        {"rpDatRq1Msg", frame({0x2E, 0x40, 1, 7})},
        {"rpDatRq2Msg", frame({0x0E, 0x40, 1, 7})},
        {"rpMsgAckEven", frame({0x14, 1, 2, 3, 4, 5, 6})},
        {"rpMsgAckOdd", frame({0x94, 1, 2, 3, 4, 5, 6})},
        {"rpMsgNoAck", frame({0x04, 1, 2, 3, 4, 5, 6})},
        {"rpAckPEven", frame({0x30})},
        {"rpAckPOdd", frame({0xB0})},
        {"rpAckMEven", frame({0x10})},
        {"rpAckMOdd", frame({0x90})},
        {"rpRq1", frame({0x28, 0x01, 0x05})},
        {"rpRq2", frame({0x08, 0x01, 0x05})},
        {"rpFin", frame({0x40})},
    };
    Bytes data;
    quint64 total = 0;
    for (size_t k = 0; k < sizeof types / sizeof types[0]; ++k) {
        for (size_t n = 0; n <= k; ++n)
            append(data, tlvRecord(types[k].frame));
        total += k + 1;
    }
    Bytes badFcs = idDat(0x0105);
    badFcs.back() ^= 0x01;
    const Bytes errors[] = {frame({0x07, 0x01}), frame({0x03, 0x01, 0x02, 0x03}), frame({0x03, 0x01, 0x02, 0x03}),
                            badFcs, badFcs, badFcs};
    for (const Bytes& error : errors)
        append(data, tlvRecord(error));
    fs.onOrvigilDataReceived(1, qbytes(eventRecord(0, data)));
    fs.updateAnalysisOverviewDisplay();

    QMap<QString, quint64> expected{{"errorAcqu", 0},   {"errorFSD", 0}, {"errorFED", 0},           {"errorPRE", 0},
                                    {"errorControl", 1}, {"errorDataSize", 2}, {"errorFCS", 3},  {"errorFIPInterrupt", 0},
                                    {"errorTotal", 6},  {"padding", 0},  {"frameTotal", total + 2}};
    for (size_t k = 0; k < sizeof types / sizeof types[0]; ++k)
        expected.insert(QString::fromLatin1(types[k].key), k + 1);
    // An ID_DAT of the wrong size is still counted under its type.
    expected["idDat"] += 2;
    const QStringList order{"errorAcqu", "errorFSD", "errorFED", "errorPRE", "errorControl", "errorDataSize",
                            "errorFCS", "errorFIPInterrupt", "errorTotal", "idDat", "idMsg", "idRq1", "idRq2",
                            "rpDat", "rpDatMsg", "rpDatRq1", "rpDatRq2", "rpDatRq1Msg", "rpDatRq2Msg",
                            "rpMsgAckEven", "rpMsgAckOdd", "rpMsgNoAck", "rpAckPEven", "rpAckPOdd", "rpAckMEven",
                            "rpAckMOdd", "rpRq1", "rpRq2", "rpFin", "padding", "frameTotal"};
    const auto counters = fs.getStatisticalAnalysisCounters();
    QStringList keys;
    for (const auto& counter : counters) {
        keys << counter.first;
        QVERIFY2(expected.contains(counter.first), qPrintable(counter.first));
        QVERIFY2(*counter.second == expected.value(counter.first),
                 qPrintable(QStringLiteral("%1: %2, expected %3")
                                .arg(counter.first).arg(*counter.second).arg(expected.value(counter.first))));
    }
    QCOMPARE(keys, order);

    // Texts written through the list, as a statistics file is loaded, are
    // what the overview shows under the key's name.
    const auto texts = fs.getStatisticalAnalysisInfoAndTime();
    const QList<QPair<QString, QLabel*>> shown{
        {"frameType", fs.ui->frameType},   {"speed", fs.ui->speed},
        {"startTime", fs.ui->startTime},   {"endTime", fs.ui->endTime},
        {"duration", fs.ui->duration},     {"microcycleTime", fs.ui->microcycleTime},
        {"macrocycleTime", fs.ui->macrocycleTime}, {"silenceTime", fs.ui->silenceTime},
        {"turnAroundTime", fs.ui->turnAroundTime}};
    QCOMPARE(texts.size(), shown.size());
    for (int i = 0; i < texts.size(); ++i) {
        QCOMPARE(texts.at(i).first, shown.at(i).first);
        *texts.at(i).second = QStringLiteral("text %1").arg(i);
    }
    fs.updateAnalysisOverviewDisplay();
    for (int i = 0; i < shown.size(); ++i)
        QCOMPARE(shown.at(i).second->text(), QStringLiteral("text %1").arg(i));

    // A reset zeroes what the lists name, and dashes the texts.
    fs.razStatisticalAnalysis();
    for (const auto& counter : fs.getStatisticalAnalysisCounters())
        QCOMPARE(*counter.second, quint64(0));
    for (const auto& text : fs.getStatisticalAnalysisInfoAndTime())
        QCOMPARE(*text.second, QStringLiteral("-"));
}

void TestFSCapture::receivedBlocksAreDecodedAndCounted()
{
    Window window;
    FS& fs = *window.fs;
    fs.initAnalysisContext();
    Bytes data;
    for (int i = 0; i < 3; ++i) {
        append(data, tlvRecord(idDat(0x0105)));
        append(data, tlvRecord(rpDat({1, 2, 3, 0x05})));
    }
    fs.onOrvigilDataReceived(1, qbytes(eventRecord(0, data)));
    fs.onOrvigilDataReceived(7, qbytes(eventRecord(1, data))); // no flow of the watcher
    const CaptureState& state = fs.captureAnalyzer.state();
    QCOMPARE(*fs.controlCounterMap.value(0x03), quint64(3));
    QCOMPARE(*fs.controlCounterMap.value(0x02), quint64(3));
    QCOMPARE(state.fcsErrorCount, quint64(0));
    // No source: the speed is not known.
    QCOMPARE(state.captureSpeed, quint8(255));

    // Watcher packets tell their speed with their first frame.
    fs.initAnalysisContext();
    PacketFields fields;
    fields.speedBits = 4; // 5 Mbit/s
    fs.onOrvigilDataReceived(2, qbytes(packet(1, {packetRecord(idDat(0x0105), fields)})));
    QCOMPARE(state.captureSpeed, quint8(3));
    QCOMPARE(*fs.controlCounterMap.value(0x03), quint64(1));
}

// The web engine sets itself up at the first script a frame runs (a tenth of a
// second on the GUI thread): a chart page the user never opened must not be
// scripted by the refreshes of a capture.
void TestFSCapture::chartPagesAreScriptedOnlyOnceLoaded()
{
    Window window;
    FS& fs = *window.fs;
    QWebView* view = fs.ui->webView1;
    QSignalSpy scriptStarted(view->page()->mainFrame(), &QWebFrame::javaScriptWindowObjectCleared);
    fs.onRefreshMnemoGraphs();
    QCOMPARE(scriptStarted.count(), 0);

    QSignalSpy loaded(view, &QWebView::loadFinished);
    view->load(QUrl(QStringLiteral("qrc:/html/mnemograph.html")));
    QVERIFY(loaded.wait(20000));
    QCOMPARE(loaded.first().first().toBool(), true);
    QWebFrame* page = view->page()->mainFrame();
    page->evaluateJavaScript(QStringLiteral(
        "window.refreshed = false; var shown = myChart.setOption;"
        "myChart.setOption = function () { window.refreshed = true; return shown.apply(myChart, arguments); };"));
    fs.onRefreshMnemoGraphs();
    QCOMPARE(page->evaluateJavaScript(QStringLiteral("window.refreshed")).toBool(), true);
}

// A start finds the chart page loaded and blanks its chart in the same
// document: the page is not loaded again.
void TestFSCapture::startsBlankTheLoadedChartPageInPlace()
{
    Window window;
    FS& fs = *window.fs;
    QWebView* view = fs.ui->webView1;
    QSignalSpy loaded(view, &QWebView::loadFinished);
    view->load(QUrl(QStringLiteral("qrc:/html/mnemograph.html")));
    QVERIFY(loaded.wait(20000));
    QWebFrame* page = view->page()->mainFrame();
    const QString seriesCount = QStringLiteral("window.myChart ? (myChart.getOption().series || []).length : -1");
    page->evaluateJavaScript(QStringLiteral("window.sameDocument = true; myChart.setOption({xAxis: {}, yAxis: {},"
                                            " series: [{type: 'line', data: [1, 2]}]});"));
    QCOMPARE(page->evaluateJavaScript(seriesCount).toInt(), 1);

    QSignalSpy started(view, &QWebView::loadStarted);
    for (int start = 0; start < 3; ++start)
        fs.initAnalysisContext();
    QTRY_COMPARE_WITH_TIMEOUT(page->evaluateJavaScript(seriesCount).toInt(), 0, 20000);
    QCOMPARE(started.count(), 0);
    QVERIFY(page->evaluateJavaScript(QStringLiteral("window.sameDocument === true")).toBool());
}

// Identifiers held in decimal ("16", "256") are read as decimal: the
// Mnemonics decode the responses of 0x0010 and 0x0100, and their export
// gives each "status" a file named with its variable's identifier.
void TestFSCapture::twoStatusMnemonicsOfTwoVariablesExportToTwoFiles()
{
    Window window;
    FS& fs = *window.fs;
    DesignBuilder build(*fs.mainDTModel);
    const auto station = build.station(build.segment(build.network(), 0), 1);
    for (const char* id : {"16", "256"}) {
        const auto variable = build.add(station, MainDTModel::OutputVariable, QStringLiteral("ID (%1)").arg(id),
                                        {{31, "OUT"}, {32, id}, {33, "MPS"}, {34, 1}, {35, false}, {37, "5"}});
        const auto rendering = build.add(variable, MainDTModel::DataRendering, "Data Rendering");
        build.add(rendering, MainDTModel::Mnemonic, "status",
                  {{59, "UInt8"}, {60, "Little-Endian"}, {63, 0}, {64, 7}});
    }
    fs.initAnalysisContext();
    Bytes data;
    append(data, tlvRecord(idDat(0x0010)));
    append(data, tlvRecord(rpDat({0x11})));
    append(data, tlvRecord(idDat(0x0100)));
    append(data, tlvRecord(rpDat({0x22})));
    fs.onOrvigilDataReceived(1, qbytes(eventRecord(0, data)));

    QCOMPARE(fs.ui->mnemosGraphsALWidget->count(), 2);
    const QString folder = exportEveryMnemonic(window);
    QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name),
             (QStringList{"status_0x0010.csv", "status_0x0100.csv"}));
    // One sample line each: the time, then the first data byte.
    QCOMPARE(fileContents(folder + "/status_0x0010.csv").split(',').value(1), QByteArray("17\n"));
    QCOMPARE(fileContents(folder + "/status_0x0100.csv").split(',').value(1), QByteArray("34\n"));
}

// The export's folder picker starts in the desktop folder where the home
// has one, else in the documents folder, else in the home itself: never in a
// folder that is not there (the picker would choose nothing).
void TestFSCapture::theExportProposesAFolderThatExists_data()
{
    QTest::addColumn<QStringList>("folders"); // made in the home before the export
    QTest::addColumn<QString>("proposed");
    QTest::newRow("desktop and documents") << QStringList{"Desktop", "Documents"} << "Desktop";
    QTest::newRow("documents only") << QStringList{"Documents"} << "Documents";
    QTest::newRow("neither") << QStringList() << "";
}

void TestFSCapture::theExportProposesAFolderThatExists()
{
    QFETCH(QStringList, folders);
    QFETCH(QString, proposed);
    Window window;
    const QDir home = QDir::home();
    for (const char* name : {"Desktop", "Documents"})
        QVERIFY(QDir(home.filePath(QLatin1String(name))).removeRecursively());
    for (const QString& name : folders)
        QVERIFY(home.mkpath(name));
    listOneMnemonic(*window.fs, true);
    window.fs->onMnemosGraphsExportButtonClicked();
    QCOMPARE(window.dialogs.kinds(), QStringList{"directory"});
    const QString expected = proposed.isEmpty() ? home.path() : home.filePath(proposed);
    QCOMPARE(window.dialogs.lastDirectory, expected);
}

// No folder is asked for, no file written and no success told: the status
// bar says there is nothing to export.
void TestFSCapture::withNoMnemonicCheckedThereIsNothingToExport_data()
{
    QTest::addColumn<bool>("listed");
    QTest::newRow("no Mnemonic listed") << false;
    QTest::newRow("one listed, unchecked") << true;
}

void TestFSCapture::withNoMnemonicCheckedThereIsNothingToExport()
{
    QFETCH(bool, listed);
    Window window;
    FS& fs = *window.fs;
    if (listed)
        listOneMnemonic(fs, false);
    fs.updateStatusBar(0, QStringLiteral("before"));
    fs.onMnemosGraphsExportButtonClicked();
    QVERIFY(window.dialogs.records.isEmpty());
    QCOMPARE(fs.statusBarTextLabel->text(), QStringLiteral("No Mnemonic is checked in the list: there is nothing to export."));
    QVERIFY(fs.ui->mnemosGraphsExportButton->isEnabled());
}

int main(int argc, char** argv)
{
    QTemporaryDir home;
    isolateCaptureTestHome(home);
    QApplication application(argc, argv);
    TestFSCapture test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fscapture.moc"
