// A station whose board can no longer be reached while the network is
// connected: one box names the station and its board, and the header and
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

// Every report of a loss after the first, of the same station or of another
// while the box is open, only joins the header's list: boxes never stack.
void FS::onStationLinkLost(const QModelIndex& station, const QString& cardText)
{
    const bool connectionRuns = networkConnected || (networkConnection && networkConnection->isBusy());
    if (!connectionRuns || quitAfterRoad || !station.isValid() || isLinkLost(station))
        return;
    lostLinks.append(QPersistentModelIndex(station.sibling(station.row(), 0)));
    showLostLinks();
    onOverviewStationChanged(ui->overviewStation->currentText());
    if (linkLossBoxOpen)
        return;
    linkLossBoxOpen = true;
    DialogProvider::Question box;
    box.parent = this;
    box.icon = QMessageBox::Critical;
    box.title = tr("Link to a board lost");
    box.text = tr("The station \"%1\" lost the link to its board %2.\n"
                  "Disconnect from the network, check the board, then connect again.")
                   .arg(stationName(station), boardName(station));
    box.informativeText = cardText;
    box.buttons = QMessageBox::Ok;
    dialogProvider->ask(box);
    linkLossBoxOpen = false;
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
