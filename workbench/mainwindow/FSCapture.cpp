// Capture and analysis: the watcher source's reports, the refresh timers,
// the trace files and the analysis context.
#include "FS.h"

#include "ui_FS.h"

#include <QSortFilterProxyModel>

void FS::initAnalysisContext()
{
    razStatisticalAnalysis();
    razStationPresenceTable();
}

QList<QPair<QString, QString*>> FS::getStatisticalAnalysisInfoAndTime()
{
    return {{QStringLiteral("frameType"), &frameType},         {QStringLiteral("speed"), &speed},
            {QStringLiteral("startTime"), &startTime},         {QStringLiteral("endTime"), &endTime},
            {QStringLiteral("duration"), &duration},           {QStringLiteral("silenceTime"), &silenceTime},
            {QStringLiteral("turnAroundTime"), &turnAroundTime}, {QStringLiteral("microcycleTime"), &microcycleTime},
            {QStringLiteral("macrocycleTime"), &macrocycleTime}};
}

void FS::razStatisticalAnalysis()
{
    for (quint64& counter : controlCounters)
        counter = 0;
    for (const auto& info : getStatisticalAnalysisInfoAndTime())
        *info.second = QStringLiteral("-");
}

void FS::updateAnalysisOverviewDisplay() {}

void FS::onStartStopCapturingButtonClicked() {}
void FS::onOrvigilScanStarted() {}
void FS::onOrvigilScanStopped() {}
void FS::onOrvigilConnected() {}
void FS::onOrvigilDisconnected() {}
void FS::onOrvigilDataReceived(int, QByteArray) {}
void FS::onOrvigilNoTrafficDetected() {}
void FS::onUpdateAnalysisStatisticCounters() {}
void FS::onUpdateNetworkRatio() {}
void FS::onOpenBackupButtonClicked() {}
void FS::onPrawFileTargetButtonClicked() {}
void FS::onPrawToVtrcGenerateButtonClicked() {}
void FS::onPrawToVtrcCancelButtonClicked() {}
void FS::onHardTrigClicked() {}
void FS::onRefreshMnemoGraphs() {}
void FS::onMnemosGraphsExportButtonClicked() {}
void FS::onWebViewLoadFinished(bool) {}

void FS::onOscilloCtrlChanged(const QString& text)
{
    static const QStringList withIdentifier{QStringLiteral("ID_DAT"), QStringLiteral("ID_MSG"),
                                            QStringLiteral("ID_RQ1"), QStringLiteral("ID_RQ2")};
    if (withIdentifier.contains(text)) {
        ui->oscilloIdentifier->setEnabled(true);
        return;
    }
    ui->oscilloIdentifier->setText(QStringLiteral("0"));
    ui->oscilloIdentifier->setEnabled(false);
}

void FS::onNewCategoryCreated()
{
    ui->transactionATView->resizeColumnToContents(0);
}

void FS::onFirstCategoryChildCreated(const QModelIndex& category)
{
    ui->transactionATView->expand(transactionATProxyModel->mapFromSource(category));
}
