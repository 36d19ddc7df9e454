// The files of a capture: the backup file prepared at the start and closed
// with its statistics file at the end, and the trace lines that the trace
// writer composes and writes in batches, handing their offsets to the trace
// table.
#include "FS.h"

#include "dialogprovider.h"
#include "mainatmodel.h"
#include "orvigilcard.h"
#include "statsfile.h"
#include "ui_FS.h"

#include <QComboBox>
#include <QRadioButton>

namespace {

const QString kBackupTitle = QStringLiteral("Backup file");

} // namespace

void FS::treatVtrcSave(bool changed, const CapturedFrame& frame)
{
    traceWriter.treatVtrcSave(changed, frame);
}

void FS::bindTraceWriter()
{
    traceWriter.setLabelSource(&traceLabels);
    traceWriter.setRowSink([this](const QList<qint64>& offsets) {
        if (mainATModel)
            mainATModel->addRows(offsets.size(), offsets);
    });
}

TraceWriter::Options FS::traceOptions(bool capture) const
{
    TraceWriter::Options options;
    options.capturing = capture;
    options.traceBackup = ui->backupYes->isChecked() && ui->backupFileType->currentIndex() == CaptureBackup::TraceBackup;
    options.logErrors = ui->logErrorsYes->isChecked();
    options.paddingVisible = !ui->paddingVisibleNo->isChecked();
    options.depth = quint8(traceDepthMode);
    return options;
}

bool FS::confirmBackupCleaning(const QString& oldBackup)
{
    DialogProvider::Question box;
    box.parent = this;
    box.windowIcon = QStringLiteral(":/images/images/icon_ferroscope.png");
    box.title = tr("Backup Cleaning");
    box.text = tr("This action will delete the previous backup files :\n") + oldBackup;
    box.informativeText = tr("Do you want to continue ?");
    box.buttons = QMessageBox::Yes | QMessageBox::No;
    box.defaultButton = QMessageBox::Yes;
    return dialogProvider->ask(box) == QMessageBox::Yes;
}

// The lock and the cleaning question come before the source opens; a
// refusal leaves nothing locked, and nothing is deleted yet.
bool FS::reserveBackupFile()
{
    CaptureBackup::Request request;
    request.repository = defaultBackupDirectory;
    request.fileType = ui->backupFileType->currentIndex();
    request.timeStamped = ui->backupTimeStampedYes->isChecked();
    request.start = now();
    const CaptureBackup::Result result =
        captureBackup.reserve(request, [this](const QString& old) { return confirmBackupCleaning(old); });
    if (result == CaptureBackup::LockRefused)
        showInformation(kBackupTitle, captureBackup.message());
    return result == CaptureBackup::Ready;
}

// Once the source runs, the older backup makes way for the new file. A file
// that cannot be created ends the start; the source goes before the box.
bool FS::createBackupFile()
{
    if (captureBackup.create() != CaptureBackup::Ready) {
        releaseCaptureSource();
        showInformation(kBackupTitle, captureBackup.message());
        return false;
    }
    backupDirectory = captureBackup.directory();
    backupExtension = captureBackup.extension();
    backupPath = captureBackup.path();
    return true;
}

// Every gathered line and byte is written before the file is closed; a write
// that failed is told, never taken for a success.
void FS::finishBackupFile()
{
    const bool traced = traceWriter.finish();
    if (!captureBackup.isOpen())
        return;
    const QString failure = captureBackup.file().failed() || !traced ? captureBackup.file().errorText() : QString();
    const bool closed = captureBackup.finish();
    if (!failure.isEmpty() || !closed) {
        dialogProvider->warning(this, kBackupTitle, failure.isEmpty() ? captureBackup.message() : failure);
        return;
    }
    StatsFile statistics(this);
    if (!statistics.save(CaptureBackup::statisticsPath(backupPath)))
        dialogProvider->warning(this, kBackupTitle, statistics.errorString());
}

void FS::flushPendingTraceLines()
{
    // Without a trace file the lines are dropped: a capture without backup
    // must not keep every line it ever composed.
    if (!traceWriter.flush())
        stopOnBackupWriteFailure();
}

void FS::stopOnBackupWriteFailure()
{
    if (!capturing || backupFailureStopPending || !captureBackup.file().failed())
        return;
    backupFailureStopPending = true;
    stopCapture();
}
