// Raw capture files converted into trace files, and stored traces opened in
// the trace table with their statistics file. The conversion itself is the
// headless TraceConversion; the window asks its questions, shows its
// progress and switches the form while it runs.
#include "FS.h"

#include "FipCalculator.h"
#include "dialogprovider.h"
#include "mainatmodel.h"
#include "mnemoatmodel.h"
#include "statsfile.h"
#include "traceconversion.h"
#include "ui_FS.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

namespace {

const QString kTitle = QStringLiteral("Ferroscope");
const QString kIcon = QStringLiteral(":/images/images/icon_ferroscope.png");

} // namespace

// A Yes/No question of the conversion and of stored traces.
bool FS::askToContinue(const QString& text, QMessageBox::StandardButton defaultButton)
{
    DialogProvider::Question box;
    box.parent = this;
    box.windowIcon = kIcon;
    box.icon = QMessageBox::Question;
    box.title = kTitle;
    box.text = text;
    box.informativeText = tr("Do you want to continue ?");
    box.buttons = QMessageBox::Yes | QMessageBox::No;
    box.defaultButton = defaultButton;
    return dialogProvider->ask(box) == QMessageBox::Yes;
}

// The trace table already shows an analysis: may it be replaced.
bool FS::confirmReplacingOpenedAnalysis()
{
    if (!mainATModel || mainATModel->rowCount() == 0)
        return true;
    // The box names the buttons that lead to the table, in the order they
    // are pressed.
    return askToContinue(tr("You have already an analysis opened in 'Orvigil', page 'FIP Trace'."),
                         QMessageBox::Yes);
}

void FS::generateVtrcFile(const QString& source, const QString& destination, quint8 depth)
{
    if (capturing) {
        dialogProvider->warning(this, kTitle, QStringLiteral("A FIP capture is already in progress."));
        return;
    }
    // The conversion lets the event loop run: a second one cannot start
    // inside it.
    if (converting)
        return;

    TraceConversion conversion(captureAnalyzer, traceWriter);
    TraceConversion::Callbacks callbacks;
    callbacks.confirmStart = [this] { return confirmReplacingOpenedAnalysis(); };
    callbacks.resetContext = [this] { initAnalysisContext(); };
    callbacks.confirmReplace = [this] {
        return askToContinue(tr("The destination file already exists.\nIf you continue, it will be deleted."),
                             QMessageBox::No);
    };
    callbacks.bindTable = [this](const QString& path) {
        backupPath = path;
        mainATSortingEnabled(false);
        if (mainATModel)
            mainATModel->setFilePath(path);
    };
    callbacks.running = [this](bool running) { setConversionForm(running); };
    callbacks.progress = [this](int percent) { showConversionProgress(percent); };
    callbacks.processEvents = [] { QCoreApplication::processEvents(); };
    conversion.setCallbacks(callbacks);

    TraceWriter::Options options = traceOptions(false);
    options.depth = depth;
    traceWriter.setOptions(options);
    conversionStopRequested = false;
    // Whatever was converted (all of it, or up to a cancel or a damaged
    // record) is shown whole, as at a capture's stop.
    if (conversion.run(source, destination, depth, &conversionStopRequested) != TraceConversion::Refused)
        refreshAtTheEnd();

    switch (conversion.messageKind()) {
    case TraceConversion::Warning:
        dialogProvider->warning(this, kTitle, conversion.message());
        break;
    case TraceConversion::Information:
        showInformation(kTitle, conversion.message());
        break;
    case TraceConversion::LockInformation:
        showInformation(QStringLiteral("Backup file"), conversion.message());
        break;
    case TraceConversion::NoMessage:
        break;
    }
}

void FS::setConversionForm(bool running)
{
    converting = running;
    if (running) {
        mainATSortingEnabled(true);
        emit generateAnalysisProgress(0);
        ui->prawToVtrcSpinnelLabel->setMovie(spinnerSmallMovie);
    } else {
        ui->prawToVtrcSpinnelLabel->clear();
        ui->prawToVtrcPercentLabel->clear();
    }
    const QList<QWidget*> widgets{ui->startStopCapturingButton, ui->openBackupButton,
                                  ui->mnemosGraphsExportButton, ui->mnemosGraphsFileTypeButton,
                                  ui->prawFileTargetButton,     ui->vtrcDepthWidget,
                                  ui->fipTraceConfigurationWidget};
    for (QWidget* widget : widgets)
        widget->setEnabled(!running);
    ui->actionStartCapture->setEnabled(!running);
    ui->actionOpenCapture->setEnabled(!running);
    // No capture runs after a conversion: there is nothing to stop.
    ui->actionStopCapture->setEnabled(false);
    ui->prawToVtrcCancelButton->setEnabled(running);
}

void FS::showConversionProgress(int percent)
{
    emit generateAnalysisProgress(percent);
    ui->prawToVtrcPercentLabel->setText(QString::number(percent, 'g', 6) + QStringLiteral(" %"));
}

void FS::onPrawToVtrcGenerateButtonClicked()
{
    generateVtrcFile(ui->prawFileTarget->text(), ui->vtrcFileTarget->text(), quint8(ui->depthAnalysisSlider->value()));
}

void FS::onPrawToVtrcCancelButtonClicked()
{
    if (converting && !capturing)
        conversionStopRequested = true;
}

void FS::onPrawFileTargetButtonClicked()
{
    const QString path = dialogProvider->openFileName(this, tr("Open Raw FIP Packets"), defaultBackupDirectory,
                                                      tr("Raw FIP Packets (*.praw)"));
    if (path.isEmpty())
        return;
    ui->prawFileTarget->setText(path);
    ui->vtrcFileTarget->setText(CaptureBackup::replaceEnding(path, QStringLiteral("praw"), QStringLiteral("vtrc")));
}

// A stored trace with the statistics file beside it. Refused while a capture
// or a conversion writes the trace table's rows.
void FS::onOpenBackupButtonClicked()
{
    if (converting || capturing)
        return;
    const QString path = dialogProvider->openFileName(this, tr("Open Zorezi DIR Odoru"), defaultBackupDirectory,
                                                      tr("Zorezi DIR Odoru (*.vtrc)"));
    if (path.isEmpty() || !confirmReplacingOpenedAnalysis())
        return;
    initAnalysisContext();
    const QString statistics = CaptureBackup::replaceEnding(path, QStringLiteral("vtrc"), QStringLiteral("xml"));
    // A missing or unreadable statistics file leaves the counters reset; the
    // trace still opens, and the user is told why its counters are empty.
    if (!statistics.isEmpty()) {
        StatsFile file(this);
        if (!file.load(statistics))
            dialogProvider->warning(this, QStringLiteral("Statistics"),
                                    tr("The trace opens without its statistics.\n%1").arg(file.errorString()));
    }
    mainATSortingEnabled(false);
    if (mainATModel)
        mainATModel->setFilePath(path);
    CaptureState& state = captureAnalyzer.state();
    state.captureSpeed = FipCalculator::getSpeedFromStr(nullptr, state.captureSpeedText);
    if (mainATModel)
        mainATModel->setOrvigilSpeed(state.captureSpeed);
    mainATSortingEnabled(true);
    storedTraceShown = true;
    showStoredTraceGaps();
}

QString FS::notAvailableText()
{
    return tr("n/a");
}

// A stored trace comes back with the counters and texts of its statistics
// file only. The figures a capture computes besides them cannot be rebuilt
// from the trace, which holds only the frames its depth kept: they are shown
// as not available.
void FS::showStoredTraceGaps()
{
    updateAnalysisOverviewDisplay();
    for (QProgressBar* bar : {ui->netTrafficRate, ui->netErrorRate, ui->netFipVarRate, ui->netFipMsgRate,
                              ui->netFipAperListRate}) {
        bar->setValue(0);
        bar->setFormat(notAvailableText());
    }
    if (!mnemoATModel)
        return;
    for (int row = 0; row < mnemoATModel->rowCount(); ++row)
        for (int column : {MnemoATModel::ChangesColumn, MnemoATModel::ValueColumn})
            mnemoATModel->setData(mnemoATModel->index(row, column), notAvailableText(), Qt::EditRole);
}
