// Stations of a connection road that did not start (the board did not open,
// the station file was refused, the network or the bus arbiter did not
// start, the start did not end in time): one box names each with its board
// and the reason, and says whether the others run.
#include "FS.h"

#include "dialogprovider.h"
#include "networkconnection.h"
#include "stationlabels.h"

#include <QCoreApplication>

namespace {

QString failureLine(const NetworkConnection::StartFailure& failure)
{
    return QCoreApplication::translate("FS", "\"%1\" on board %2: %3")
        .arg(StationLabels::stationName(failure.station), StationLabels::boardName(failure.station),
             failure.outcome.reason());
}

}  // namespace

void FS::tellStartFailures(bool noneStarted)
{
    QStringList lines;
    for (const NetworkConnection::StartFailure& failure : networkConnection->startFailures())
        lines << failureLine(failure);
    if (lines.isEmpty())
        return;
    DialogProvider::Question box;
    box.parent = this;
    box.icon = noneStarted ? QMessageBox::Critical : QMessageBox::Warning;
    box.title = QStringLiteral("Connection to Network");
    box.text = noneStarted ? tr("No station started: the network is not connected.")
                           : tr("These stations did not start; the others run.");
    box.informativeText = lines.join(QLatin1Char('\n'));
    box.buttons = QMessageBox::Ok;
    dialogProvider->ask(box);
}
