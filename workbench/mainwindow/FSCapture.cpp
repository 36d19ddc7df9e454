// Capture and analysis: the watcher source's reports, the refresh timers,
// the trace files and the analysis context.
#include "FS.h"

#include "ui_FS.h"

#include "designvalue.h"
#include "maindtmodel.h"
#include "mnemoatmodel.h"
#include "mnemoctmodel.h"
#include "orvigilcard.h"
#include "transactionatmodel.h"

#include <QListWidget>
#include <QProgressBar>
#include <QSortFilterProxyModel>
#include <QTreeWidget>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

void FS::initAnalysisContext()
{
    CaptureAnalyzer::Options options;
    options.rawBackup = ui->backupYes->isChecked() && ui->backupFileType->currentIndex() == 0;
    options.fixedIdPadding = ui->fixedIdPadding->isChecked();
    options.paddingIdentifier = ui->paddingIdentifier->text();
    options.paddingAutoDetect = ui->paddingAutoDetectYes->isChecked();
    options.macrocycleDetection = ui->macroDetectYes->isChecked();
    options.macroSamplingPeriod = ui->macroSamplingPeriodValue->text();
    captureAnalyzer.setOptions(options);
    if (seams.clock)
        captureAnalyzer.setClock(seams.clock);
    // A watcher server tells its speed only with its first bytes: the engine
    // asks the source when the first block arrives.
    captureAnalyzer.setSourceSpeed([this] { return orvigilCard ? quint8(orvigilCard->speed()) : quint8(255); });
    captureAnalyzer.initAnalysisContext();

    if (transactionATModel)
        transactionATModel->clear();
    rebuildMnemonicTables();

    ui->macrocycleATWidget->clear();
    ui->macrocycleATWidget->setVisible(true);
    ui->macrocyleLabel->setVisible(true);
    storedTraceShown = false;
    for (QProgressBar* bar : {ui->netTrafficRate, ui->netErrorRate, ui->netFipVarRate, ui->netFipMsgRate,
                              ui->netFipAperListRate}) {
        bar->setValue(0);
        bar->setFormat(QStringLiteral("%v%"));
    }

    razStationPresenceTable();
    resetMacrocycleDonut();
    // The chart page loads itself when first shown; once shown, each start
    // blanks its chart in place: loading the page again at every start left
    // the web engine holding more memory each time.
    if (!ui->webView1->url().isEmpty()) {
        shownMnemoSeries = ShownMnemoSeries();
        ui->webView1->page()->mainFrame()->evaluateJavaScript(
            QStringLiteral("if (window.myChart) { myChart.clear(); myChart.setOption({}, true); }"));
    }
}

void FS::rebuildMnemonicTables()
{
    mnemosByVariableId.clear();
    mnemosByMessageKey.clear();
    mnemonicTracker.clear();
    if (seams.clock)
        mnemonicTracker.setClock(seams.clock);
    ui->mnemosGraphsALWidget->clear();
    if (!mainDTModel)
        return;

    const QList<QModelIndex> mnemonics = mainDTModel->getClassTypeIndexes(MainDTModel::Mnemonic, QModelIndex());
    if (mnemoATModel) {
        mnemoATModel->clear();
        mnemoATModel->setMainDTMnemoIdxes(mnemonics);
    }
    // A Mnemonic belongs to the item two levels up (its data rendering's owner).
    QMap<QModelIndex, QList<QPersistentModelIndex>> byOwner;
    for (const QModelIndex& mnemonic : mnemonics)
        byOwner[mnemonic.parent().parent()] << QPersistentModelIndex(mnemonic);

    for (const QModelIndex& variable : mainDTModel->getClassTypeIndexes(MainDTModel::OutputVariable, QModelIndex())) {
        bool ok = false;
        const quint16 id = mainDTModel->getOutId(variable, &ok);
        if (!ok)
            continue;
        captureAnalyzer.setStatusByteId(id, designCell(variable, 35).toBool());
        const auto owned = byOwner.constFind(variable);
        if (owned != byOwner.constEnd()) {
            mnemosByVariableId.insert(id, owned.value());
            for (const QPersistentModelIndex& mnemonic : owned.value())
                mnemonicTracker.addVariableMnemonic(id, mnemonic, MnemoCTModel::fieldOfDesignRow(mnemonic, nullptr));
        }
    }
    for (const QModelIndex& message : mainDTModel->getClassTypeIndexes(MainDTModel::OutputMessage, QModelIndex())) {
        const auto owned = byOwner.constFind(message);
        if (owned != byOwner.constEnd()) {
            const quint64 key = messageAddressKey(message);
            mnemosByMessageKey.insert(key, owned.value());
            for (const QPersistentModelIndex& mnemonic : owned.value())
                mnemonicTracker.addMessageMnemonic(key, mnemonic, MnemoCTModel::fieldOfDesignRow(mnemonic, nullptr));
        }
    }
    for (const QModelIndex& mnemonic : mnemonics)
        addChartCandidate(mnemonic);
}

// The same owners as the maps above, read from the design as it is now.
bool FS::designHasTracedMnemonics() const
{
    if (!mainDTModel)
        return false;
    for (const QModelIndex& mnemonic : mainDTModel->getClassTypeIndexes(MainDTModel::Mnemonic, QModelIndex())) {
        const QModelIndex owner = mnemonic.parent().parent();
        const quint8 itemClass = mainDTModel->classOf(owner);
        if (itemClass == MainDTModel::OutputMessage)
            return true;
        if (itemClass != MainDTModel::OutputVariable)
            continue;
        bool ok = false;
        mainDTModel->getOutId(owner, &ok);
        if (ok)
            return true;
    }
    return false;
}

QVariant FS::designCell(const QModelIndex& item, int column) const
{
    return mainDTModel->data(item.sibling(item.row(), column), Qt::DisplayRole);
}

// A message's destination above its source, each an identifier above a
// segment, as a response frame carries them. Identifiers read as the
// design's identifiers do ("12" is twelve) and segments are the decimal
// numbers they are.
quint64 FS::messageAddressKey(const QModelIndex& message) const
{
    const auto identifier = [&](int column) {
        return quint64(DesignValue::readIdentifier(designCell(message, column).toString(), nullptr));
    };
    const auto segment = [&](int column) { return quint64(designCell(message, column).toUInt() & 0xFF); };
    return identifier(53) << 32 | segment(52) << 24 | identifier(51) << 8 | segment(50);
}

void FS::addChartCandidate(const QModelIndex& mnemonic)
{
    // Texts and raw bytes have no curve.
    const QString type = designCell(mnemonic, 59).toString();
    if (type == QLatin1String("Ascii") || type == QLatin1String("Hexa"))
        return;
    auto* item = new QListWidgetItem(QIcon(designCell(mnemonic, 62).toString()), designCell(mnemonic, 0).toString());
    item->setData(Qt::UserRole, QVariant::fromValue(QPersistentModelIndex(mnemonic)));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
    ui->mnemosGraphsALWidget->addItem(item);
}

QList<QPair<QString, unsigned long long*>> FS::getStatisticalAnalysisCounters()
{
    return captureAnalyzer.getStatisticalAnalysisCounters();
}

QList<QPair<QString, QString*>> FS::getStatisticalAnalysisInfoAndTime()
{
    return captureAnalyzer.getStatisticalAnalysisInfoAndTime();
}

void FS::razStatisticalAnalysis()
{
    captureAnalyzer.razStatisticalAnalysis();
}


void FS::onOrvigilScanStarted() {}
void FS::onOrvigilConnected() {}
void FS::onOrvigilDisconnected() {}
void FS::onOrvigilDataReceived(int flowType, QByteArray data)
{
    // Card event records and watcher packets; the engine ignores other flows.
    // Past the backup's size limit nothing more is counted: the capture's
    // totals are those of its file.
    if (!backupFull())
        captureAnalyzer.feedBlock(flowType, data);
    if (orvigilCard)
        orvigilCard->blockTaken(data.size());
    stopOnBackupWriteFailure();
    stopAtBackupSizeLimit();
}

bool FS::backupFull() const
{
    return captureBackup.isOpen() && captureBackup.limitReached();
}

void FS::onNewCategoryCreated()
{
    ui->transactionATView->resizeColumnToContents(0);
}

void FS::onFirstCategoryChildCreated(const QModelIndex& category)
{
    ui->transactionATView->expand(transactionATProxyModel->mapFromSource(category));
}
