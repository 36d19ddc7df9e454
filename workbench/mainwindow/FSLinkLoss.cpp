// Stations whose boards can no longer be reached while the network is
// connected: one box names each station and its board, and the header and
// the overview show the loss until the network is disconnected, so that
// the user knows to disconnect.
#include "FS.h"

#include "dialogprovider.h"
#include "networkconnection.h"
#include "stationlabels.h"
#include "ui_FS.h"

#include <QComboBox>
#include <QLabel>

namespace {

const QString kLinkLostPicture = QStringLiteral(":/images/images/icon_link_lost_200x200.png");
using StationLabels::boardName;
using StationLabels::stationName;

}  // namespace

bool FS::isLinkLost(const QModelIndex& station) const
{
    return station.isValid() && lostLinks.contains(QPersistentModelIndex(station.sibling(station.row(), 0)));
}

// Every report of a loss while the box is open, of another station (on the
// same board or another), joins the open box, which then names them all,
// and the header's list: boxes never stack. A loss after the box was
// closed opens a new one.
void FS::onStationLinkLost(const QModelIndex& station, const QString& cardText)
{
    const bool connectionRuns = networkConnected || (networkConnection && networkConnection->isBusy());
    if (!connectionRuns || quitAfterRoad || !station.isValid() || isLinkLost(station))
        return;
    lostLinks.append(QPersistentModelIndex(station.sibling(station.row(), 0)));
    showLostLinks();
    onOverviewStationChanged(ui->overviewStation->currentText());
    if (!linkLossBoxOpen)
        linkLossBoxLosses.clear();
    linkLossBoxLosses.append({stationName(station), boardName(station), cardText});
    DialogProvider::Question box;
    box.parent = this;
    box.icon = QMessageBox::Critical;
    box.title = tr("Link to a board lost");
    box.text = linkLossText();
    box.informativeText = linkLossDetails();
    box.buttons = QMessageBox::Ok;
    if (linkLossBoxOpen) {
        dialogProvider->retell(box);
        return;
    }
    linkLossBoxOpen = true;
    dialogProvider->ask(box);
    linkLossBoxOpen = false;
}

// One loss: the station and its board. Several: a line for each.
QString FS::linkLossText() const
{
    if (linkLossBoxLosses.size() == 1) {
        const LinkLoss& loss = linkLossBoxLosses.first();
        return tr("The station \"%1\" lost the link to its board %2.\n"
                  "Disconnect from the network, check the board, then connect again.")
            .arg(loss.station, loss.board);
    }
    QStringList stations;
    for (const LinkLoss& loss : linkLossBoxLosses)
        stations << tr("\"%1\" on board %2").arg(loss.station, loss.board);
    return tr("%1 stations lost the link to their boards:\n%2\n"
              "Disconnect from the network, check the boards, then connect again.")
        .arg(linkLossBoxLosses.size())
        .arg(stations.join(QLatin1Char('\n')));
}

// The card library's text of each failure, named by its station when the
// box tells several.
QString FS::linkLossDetails() const
{
    if (linkLossBoxLosses.size() == 1)
        return linkLossBoxLosses.first().cardText;
    QStringList details;
    for (const LinkLoss& loss : linkLossBoxLosses)
        details << tr("\"%1\": %2").arg(loss.station, loss.cardText);
    return details.join(QLatin1Char('\n'));
}

void FS::showLostLinks()
{
    if (lostLinks.isEmpty())
        return;
    const QPixmap picture(kLinkLostPicture);
    ui->controlSpinnerLabel->setPixmap(picture);
    ui->overviewNetworkStatusIcon->setPixmap(picture);
    QStringList names;
    for (const QPersistentModelIndex& station : lostLinks)
        names << stationName(station);
    networkStatus->setText(tr("Link lost"));
    networkStatus->setToolTip(tr("Link to the board lost: %1").arg(names.join(QStringLiteral(", "))));
    ui->overviewNetworkStatusText->setText(networkStatus->text());
    ui->overviewNetworkStatusText->setToolTip(networkStatus->toolTip());
}
