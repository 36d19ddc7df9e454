// The Mnemonics of a capture as the analysis page shows them: the mnemonic
// table, the charts of the checked Mnemonics, their export files and the
// label lines of the trace. The tracker decodes; this shows and writes.
#include "FS.h"

#include "chartscript.h"
#include "designvalue.h"
#include "dialogprovider.h"
#include "mnemoatmodel.h"
#include "mnemochartoption.h"
#include "mnemoexport.h"
#include "ui_FS.h"

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>
#include <QStandardPaths>
#include <QWebFrame>
#include <QWebView>

namespace {

const char* const kFerroscopeIcon = ":/images/images/icon_ferroscope.png";

QMessageBox::StandardButton buttonOf(MnemoExport::Answer answer)
{
    switch (answer) {
    case MnemoExport::Yes: return QMessageBox::Yes;
    case MnemoExport::YesToAll: return QMessageBox::YesToAll;
    case MnemoExport::NoToAll: return QMessageBox::NoToAll;
    case MnemoExport::Abort: return QMessageBox::Abort;
    default: return QMessageBox::No;
    }
}

MnemoExport::Answer answerOf(QMessageBox::StandardButton button)
{
    switch (button) {
    case QMessageBox::Yes: return MnemoExport::Yes;
    case QMessageBox::YesToAll: return MnemoExport::YesToAll;
    case QMessageBox::No: return MnemoExport::No;
    case QMessageBox::NoToAll: return MnemoExport::NoToAll;
    default: return MnemoExport::Abort; // a box closed without an answer
    }
}

// The folder the export proposes: the desktop where the user has one, else
// the documents folder, else home. A proposed folder that does not exist
// leaves the picker with nothing chosen until a path is typed.
QString exportFolderProposal()
{
    for (const QStandardPaths::StandardLocation location :
         {QStandardPaths::DesktopLocation, QStandardPaths::DocumentsLocation}) {
        const QString folder = QStandardPaths::writableLocation(location);
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return folder;
    }
    return QDir::homePath();
}

} // namespace

void FS::refreshMnemonicTable()
{
    if (!mnemoATModel)
        return;
    for (int slot = 0; slot < mnemonicTracker.count(); ++slot) {
        const QModelIndex index = mnemonicTracker.index(slot);
        if (!index.isValid())
            continue; // removed from the design since the capture started
        if (mnemonicTracker.hasText(slot))
            mnemoATModel->setValueStr(index, mnemonicTracker.valueText(slot));
        if (mnemonicTracker.changeCount(slot) != 0)
            mnemoATModel->setDataChangesCounter(index, mnemonicTracker.changeCount(slot));
    }
}

QList<int> FS::checkedChartMnemonics() const
{
    QList<int> chosen;
    QListWidget* list = ui->mnemosGraphsALWidget;
    for (int row = 0; row < list->count(); ++row) {
        const QListWidgetItem* item = list->item(row);
        if (item->checkState() != Qt::Checked)
            continue;
        const QPersistentModelIndex index = item->data(Qt::UserRole).value<QPersistentModelIndex>();
        const int slot = index.isValid() ? mnemonicTracker.slotOf(index) : -1;
        if (slot >= 0)
            chosen.append(slot);
    }
    return chosen;
}

QStringList FS::mnemoSampleTimes() const
{
    QStringList times;
    const int n = mnemonicTracker.sampleCount();
    times.reserve(n);
    for (int i = 0; i < n; ++i)
        times.append(mnemonicTracker.sampleTimeText(i));
    return times;
}

QJsonObject FS::generateEchartsJsonObject(const QList<int>& chosen) const
{
    QList<MnemoChartOption::Series> series;
    for (int slot : chosen) {
        const QModelIndex index = mnemonicTracker.index(slot);
        series.append({designCell(index, 0).toString(), designCell(index, 61).toString(), mnemonicTracker.series(slot)});
    }
    return MnemoChartOption::build(series, series.isEmpty() ? QStringList() : mnemoSampleTimes());
}

void FS::onRefreshMnemoGraphs()
{
    // A chart page never shown is still blank: scripting it would only start
    // the web engine's one-time set-up (a tenth of a second) in the middle of
    // a capture. The page gets the series at its first refresh once shown.
    if (ui->webView1->url().isEmpty())
        return;
    const QList<int> chosen = checkedChartMnemonics();
    ShownMnemoSeries shown;
    for (int slot : chosen)
        shown.indexes.append(mnemonicTracker.index(slot));
    shown.generation = mnemonicTracker.generation();
    const bool replace = !(shown == shownMnemoSeries);
    if (replace)
        shownMnemoSeries = shown;
    const QString pattern = replace ? QStringLiteral("myChart.setOption(%1,true);") : QStringLiteral("myChart.setOption(%1);");
    ui->webView1->page()->mainFrame()->evaluateJavaScript(ChartScript::call(pattern, generateEchartsJsonObject(chosen)));
}

void FS::onMnemosGraphsExportButtonClicked()
{
    // A stored trace keeps no Mnemonic samples: files of it would hold none.
    if (storedTraceShown) {
        updateStatusBar(2, tr("The Mnemonic history of a stored trace is not available."));
        return;
    }
    // The files are those of the Mnemonics checked in the chart list: with
    // none there is no folder to ask for. They are taken again once the
    // folder is chosen, as the list stands then.
    const QString nothing = tr("No Mnemonic is checked in the list: there is nothing to export.");
    if (checkedChartMnemonics().isEmpty()) {
        updateStatusBar(1, nothing);
        return;
    }
    QAction* checked = mnemosExportTypeGroup ? mnemosExportTypeGroup->checkedAction() : nullptr;
    const int fileType = checked ? checked->data().toInt() : MnemoExport::Csv;
    const QString directory = dialogs()->existingDirectory(this, tr("Export directory"), exportFolderProposal());
    if (directory.isEmpty())
        return;
    const QList<MnemoExport::Series> series = checkedExportSeries();
    if (series.isEmpty()) {
        updateStatusBar(1, nothing);
        return;
    }
    ui->mnemosGraphsExportButton->setEnabled(false);
    ui->mnemosGraphsFileTypeButton->setEnabled(false);
    if (generateMnemosFiles(directory, fileType, series) != 0) {
        updateStatusBar(2, tr("Files generation has been interrupted."));
    } else if (mnemonicTracker.samplesDropped() && mnemonicTracker.sampleCount() > 0) {
        // The oldest samples of a long capture are no longer kept.
        updateStatusBar(0, tr("Files generation completed. The files start at %1, the oldest samples kept.")
                               .arg(mnemonicTracker.sampleTimeText(0)));
    } else {
        updateStatusBar(0, tr("Files generation completed."));
    }
    emit generateAnalysisProgress(100);
    ui->mnemosGraphsExportButton->setEnabled(true);
    ui->mnemosGraphsFileTypeButton->setEnabled(true);
}

QList<MnemoExport::Series> FS::checkedExportSeries() const
{
    QList<MnemoExport::Series> series;
    for (int slot : checkedChartMnemonics()) {
        const QModelIndex mnemonic = mnemonicTracker.index(slot);
        series.append({designCell(mnemonic, 0).toString(), mnemonicTracker.series(slot), mnemonicOwnerText(mnemonic)});
    }
    return series;
}

// What tells apart Mnemonics of one name: the identifier of the variable
// that holds them, or the destination and source of their message.
QString FS::mnemonicOwnerText(const QModelIndex& mnemonic) const
{
    const QModelIndex owner = mnemonic.parent().parent();
    if (mainDTModel->classOf(owner) == MainDTModel::OutputMessage) {
        const quint64 key = messageAddressKey(owner);
        return DesignValue::identifierText(quint16(key >> 32)) + QLatin1Char('_')
               + DesignValue::identifierText(quint16(key >> 8));
    }
    bool ok = false;
    const quint16 id = mainDTModel->getOutId(owner, &ok);
    return ok ? DesignValue::identifierText(id) : QString();
}

int FS::generateMnemosFiles(const QString& directory, int fileType, const QList<MnemoExport::Series>& series)
{
    const auto ask = [this](const QString& fileName, MnemoExport::Answer remembered) {
        DialogProvider::Question q;
        q.parent = this;
        q.windowIcon = QString::fromLatin1(kFerroscopeIcon);
        q.icon = QMessageBox::Question;
        q.title = QStringLiteral("Ferroscope - Overwrite ?");
        q.text = fileName + QStringLiteral(" already exists. Replace ?");
        q.buttons = QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No | QMessageBox::NoToAll | QMessageBox::Abort;
        q.defaultButton = buttonOf(remembered);
        return answerOf(dialogs()->ask(q));
    };
    const auto progress = [this](int percent) { emit generateAnalysisProgress(percent); };
    return MnemoExport::generate(directory, fileType, mnemoSampleTimes(), series, ask, progress);
}

// One label line per Mnemonic of the list that changed in this frame, in
// list order; the writer gives it the fields of the frame being traced.
void FS::mnemosSave(const QList<QPersistentModelIndex>& mnemonics)
{
    for (const QPersistentModelIndex& mnemonic : mnemonics) {
        if (!mnemonic.isValid())
            continue; // removed from the design since the capture started
        const int slot = mnemonicTracker.changedSlotOf(mnemonic);
        if (slot < 0)
            continue;
        TraceWriter::LabelFields label;
        label.name = designCell(mnemonic, 0).toString();
        label.value = mnemonicTracker.valueText(slot);
        label.description = designCell(mnemonic, 61).toString();
        label.type = designCell(mnemonic, 59).toString();
        label.bitRange = QLatin1Char('[') + designCell(mnemonic, 63).toString() + QStringLiteral(" ; ")
                         + designCell(mnemonic, 64).toString() + QLatin1Char(']');
        label.pixmap = designCell(mnemonic, 62).toString();
        traceWriter.appendLabelLine(label);
    }
}
