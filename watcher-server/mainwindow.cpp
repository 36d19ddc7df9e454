/*
 * Implements the server's main window. It builds the tool bar and the client table, shows the
 * listening address and port from ServerSettings, and creates, drives and releases one server
 * object through the start/stop buttons. The member server marks a running server: it is set when
 * the start button creates one, and cleared by onOrvigilServerDisconnected or releaseServers. The
 * object itself is deleted later through deleteLater, or at once in releaseServers. The server's
 * signals switch the buttons and the status line, clients arrive through the ClientView calls, and
 * failures are shown on the status line, some also in a message box.
 */
#include "mainwindow.h"

#include <QDebug>
#include <QDesktopServices>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkInterface>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include "QdxErrors.h"
#include "orvigilserver.h"
#include "serverlog.h"
#include "servermessages.h"
#include "tabledelegate.h"
#include "ui_mainwindow.h"

namespace {

// Compared with a failed start's code in reportStartFailure, and kNoMoreFrames with the scan's
// last error in onScanStopped, to pick a plainer message.
const QDX_ERROR_CODE kNoDevice = 0x3010203E;
const QDX_ERROR_CODE kNoMoreFrames = 0x30100012;
const char* const kBoxTitle = "Orvigil Server";
const char* const kMakerAddress = "https://www.quendrix.com";

// get_qdx_error's buffer is shared: the text is copied at once.
QString errorText(QDX_ERROR_CODE code)
{
    // Latin-1 maps every byte to a character, so any text converts.
    return QString::fromLatin1(get_qdx_error(code));
}

// A blank tool bar widget; with Expanding it takes the free room, which pushes the widgets after
// it to the right end.
QWidget* spacer(QSizePolicy::Policy horizontal, int minimumWidth)
{
    auto* widget = new QWidget;
    widget->setSizePolicy(horizontal, QSizePolicy::Preferred);
    widget->setMinimumWidth(minimumWidth);
    return widget;
}

} // namespace

// setupUi must come first, because the later steps use its widgets. m_settings is loaded in the
// initializer so that the two show calls can read it, and infoQdxButton exists only after
// buildToolBar, which is why it is connected last.
MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
    , ui(new Ui::MainWindow)
    , m_settings(ServerSettings::load())
{
    ui->setupUi(this);
    qDebug() << "[OVS] Orvigil Server app is opening under Linux session";
    loadStyleSheet();
    ui->statusBar->setFixedHeight(42);
    ui->statusBar->setSizeGripEnabled(true);
    buildToolBar();
    buildClientsTable();
    showListeningAddress();
    showSettingsPort();

    connect(ui->startStopServerButton, &QPushButton::clicked, this, &MainWindow::onStartStopServerClicked);
    connect(ui->startStopFipScanButton, &QPushButton::clicked, this, &MainWindow::onStartStopFipScanClicked);
    connect(infoQdxButton, &QPushButton::clicked, this, &MainWindow::onInfoQdxButtonClicked);
}

MainWindow::~MainWindow()
{
    // The server stops and its rows leave while the table still exists.
    releaseServers();
    // ui was made with new and has no Qt parent, so it is deleted by hand.
    delete ui;
}

// The held server and one released but not yet deleted both go now.
void MainWindow::releaseServers()
{
    // Each server is detached from this window before deletion, so no signal it emits while
    // stopping reaches a window being destroyed.
    server = nullptr;
    const QList<OrvigilServer*> servers = findChildren<OrvigilServer*>(QString(), Qt::FindDirectChildrenOnly);
    for (OrvigilServer* held : servers) {
        held->disconnect(this);
        delete held;
    }
}

void MainWindow::loadStyleSheet()
{
    QFile file(QStringLiteral(":/css/style.qss"));
    // On failure the window keeps Qt's default look.
    if (!file.open(QIODevice::ReadOnly)) {
        ServerMessages::warning(this, QStringLiteral("Error during stylesheet loading"),
                                QStringLiteral("Unable to open default stylesheet, please restart the software so "
                                               "that it takes effect."));
        return;
    }
    setStyleSheet(QString::fromUtf8(file.readAll()));
}

void MainWindow::buildToolBar()
{
    topToolBar = new QToolBar(this);
    topToolBar->setObjectName(QStringLiteral("topToolBar"));
    topToolBar->setLayoutDirection(Qt::LeftToRight);
    topToolBar->setMovable(false);
    topToolBar->setAllowedAreas(Qt::TopToolBarArea);
    topToolBar->setFloatable(false);
    topToolBar->setMinimumHeight(60);
    topToolBar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    topToolBar->addWidget(spacer(QSizePolicy::Fixed, 25));
    auto* icon = new QLabel;
    // KeepAspectRatioByExpanding makes the image cover 42x42, so its longer side may exceed 42.
    icon->setPixmap(QPixmap(QStringLiteral(":/images/icon_ovs_64x64.png"))
                        .scaled(42, 42, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
    topToolBar->addWidget(icon);
    topToolBar->addWidget(spacer(QSizePolicy::Preferred, 22));

    auto* info = new QWidget;
    auto* infoLayout = new QVBoxLayout(info);
    infoAppName = new QLabel(tr("Orvigil Server"));
    infoAppName->setObjectName(QStringLiteral("infoAppName"));
    infoAppVersion = new QLabel(tr("v1.2.1"));
    infoAppVersion->setObjectName(QStringLiteral("infoAppVersion"));
    infoLayout->addWidget(infoAppName);
    infoLayout->addWidget(infoAppVersion);
    topToolBar->addWidget(info);

    topToolBar->addWidget(spacer(QSizePolicy::Expanding, 0));
    // It has no text or icon here; its object name lets the stylesheet address it as
    // #infoQdxButton.
    infoQdxButton = new QPushButton;
    infoQdxButton->setObjectName(QStringLiteral("infoQdxButton"));
    infoQdxButton->setToolTip(tr("Visit the Quendrix web site"));
    topToolBar->addWidget(infoQdxButton);
    topToolBar->addWidget(spacer(QSizePolicy::Preferred, 15));
    topToolBar->setVisible(true);
    addToolBar(Qt::TopToolBarArea, topToolBar);
}

void MainWindow::buildClientsTable()
{
    // Zero rows and two columns. The model is the window's child; removeClientToView finds rows by
    // the text of column 0.
    clientsModel = new QStandardItemModel(0, 2, this);
    clientsModel->setHorizontalHeaderLabels({tr("ID"), tr("Address")});
    ui->clientsView->setModel(clientsModel);
    ui->clientsView->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->clientsView->setSelectionMode(QAbstractItemView::SingleSelection);
    ui->clientsView->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    ui->clientsView->setItemDelegate(new TableDelegate(ui->clientsView));
    ui->clientsView->horizontalHeader()->show();
    ui->clientsView->verticalHeader()->hide();
}

// Only the shown address and port follow the new settings. A running server keeps what it was
// created with; the board, bind address and allowed clients apply at the next start.
void MainWindow::setServerSettings(const ServerSettings& settings)
{
    m_settings = settings;
    showListeningAddress();
    showSettingsPort();
}

// A port outside 1..65535 leaves the box with no port ("not set"), not one
// brought into range; a refused setting is named on the status line (the
// settings already logged it).
void MainWindow::showSettingsPort()
{
    const bool isPort = m_settings.port >= 1 && m_settings.port <= 65535;
    // onStartStopServerClicked treats 0 as no port and refuses to start on it.
    ui->serverPortValue->setValue(isPort ? m_settings.port : 0);
    // A port that is merely absent leaves the status line as it is.
    if (!isPort && m_settings.portRefused)
        ui->statusBar->showMessage(noPortText());
}

QString MainWindow::noPortText() const
{
    // The refused text is quoted as given, for example "70000".
    if (m_settings.portRefused)
        return QStringLiteral("The server port setting (server/port) \"%1\" is not a number from 1 to 65535: "
                              "enter the port to serve on.")
            .arg(m_settings.refusedPort);
    return QStringLiteral("No server port: enter the port to serve on (1 to 65535).");
}

// A bound address is the one clients reach. Bound to every interface: the
// last IPv4 address other than the loopback one, in the system's order.
void MainWindow::showListeningAddress()
{
    const QHostAddress bound(m_settings.bindAddress);
    if (!bound.isNull() && bound != QHostAddress(QHostAddress::AnyIPv4) && bound != QHostAddress(QHostAddress::AnyIPv6)) {
        ui->serverIPValue->setText(bound.toString());
        return;
    }
    // Stays when no interface has an IPv4 address other than 127.0.0.1.
    ui->serverIPValue->setText(QStringLiteral("0.0.0.0"));
    const QHostAddress loopback(QHostAddress::LocalHost);
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
            const QHostAddress ip = entry.ip();
            if (ip.protocol() == QAbstractSocket::IPv4Protocol && ip != loopback)
                ui->serverIPValue->setText(ip.toString());
        }
    }
}

// The same steps as the buttons, so a failure is reported as theirs are.
void MainWindow::startAtLaunch()
{
    if (!m_settings.startAtLaunch || server)
        return;
    onStartStopServerClicked();
    // A failed start clears server through onOrvigilServerDisconnected, so no scan is tried then.
    if (server && m_settings.scanAtLaunch)
        onStartStopFipScanClicked();
}

void MainWindow::addClientToView(quint32 number, QString address)
{
    QList<QStandardItem*> row;
    for (const QString& text : {QString::number(number), address}) {
        auto* item = new QStandardItem(text);
        item->setTextAlignment(Qt::AlignCenter);
        // The flags leave out Qt::ItemIsEditable, so cells can be selected but not edited.
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        row << item;
    }
    clientsModel->appendRow(row);
    // A client served now makes the line about an earlier one turned away
    // (a lost board, a full server) old news: it goes.
    if (!m_clientNotice.isEmpty() && ui->statusBar->currentMessage() == m_clientNotice)
        ui->statusBar->clearMessage();
    // Forgotten either way, so the next client can clear only a notice shown after this row.
    m_clientNotice.clear();
}

void MainWindow::removeClientToView(quint32 number)
{
    for (int row = 0; row < clientsModel->rowCount(); ++row) {
        // Only the first row whose ID matches is removed, and an unknown number changes nothing;
        // toUInt gives 0 for unparsable text.
        if (clientsModel->item(row, 0)->text().toUInt() == number) {
            clientsModel->removeRow(row);
            return;
        }
    }
}

void MainWindow::showClientNotice(const QString& text)
{
    ui->statusBar->showMessage(text);
    // Remembered so that addClientToView clears only this text; once showStatus replaces it, the
    // comparison fails.
    m_clientNotice = text;
}

void MainWindow::showStatus(const QString& text)
{
    // Unlike a client notice, it is also logged and is not remembered.
    ui->statusBar->showMessage(text);
    qCWarning(lcServer).noquote() << "[OVS]" << text;
}

QString MainWindow::boardName() const
{
    const OrvigilBoard& board = m_settings.board;
    if (board.byAddress())
        return QStringLiteral("the Orvigil board at %1 port %2 (TCP link)").arg(board.host).arg(board.port);
    return QStringLiteral("the Orvigil USB board of port %1").arg(board.index);
}

void MainWindow::onStartStopServerClicked()
{
    QDX_ERROR_CODE rc = 0;
    // A stop leaves server set here; only onOrvigilServerDisconnected clears it.
    if (server) {
        qDebug() << "onStartStopServerClicked - 1";
        rc = server->stopServer();
        qDebug() << "onStartStopServerClicked - 2";
    } else if (ui->serverPortValue->value() == 0) {
        // Nothing is served on a port the user did not give.
        const QString text = noPortText();
        showStatus(text);
        ServerMessages::information(this, QString::fromLatin1(kBoxTitle), text);
    } else {
        // The port comes from the spin box, so a value the user typed overrides the setting. The
        // window is the parent, which is how releaseServers and the server's client view find each
        // other.
        server = new OrvigilServer(m_settings.bindAddress, ui->serverPortValue->value(), this, m_settings.board);
        server->setAllowedClients(m_settings.allowedClients);
        // Connected before startServer so that any signal the start emits reaches this window.
        connect(server, &OrvigilServer::connected, this, &MainWindow::onOrvigilServerConnected);
        connect(server, &OrvigilServer::disconnected, this, &MainWindow::onOrvigilServerDisconnected);
        connect(server, &OrvigilServer::scanStarted, this, &MainWindow::onScanStarted);
        connect(server, &OrvigilServer::scanStopped, this, &MainWindow::onScanStopped);
        rc = server->startServer();
        if (rc) {
            reportStartFailure(rc);
            // Resets the buttons, clears server and has the failed object deleted later.
            onOrvigilServerDisconnected();
        }
    }
    if (rc)
        qDebug().noquote() << errorText(rc);
}

// A server that could not listen never opened the board: its box names the
// port, not the device.
void MainWindow::reportStartFailure(QDX_ERROR_CODE code)
{
    QString text;
    if (!server->isListening())
        text = QStringLiteral("Unable to listen on port %1.\n%2").arg(ui->serverPortValue->value()).arg(errorText(code));
    else if (m_settings.board.byAddress())  // no device to unplug: the link is what failed
        text = QStringLiteral("Impossible to communicate with %1.\n%2").arg(boardName(), errorText(code));
    else if (code == kNoDevice)
        text = QStringLiteral("Cannot find Orvigil device on this machine.");
    else
        text = QStringLiteral("Impossible to communicate with Orvigil device. Try to unplug and replug the device.");
    // Only the first line goes on the status line; for the listen and TCP cases the error text
    // after the newline shows only in the box.
    showStatus(text.section(QLatin1Char('\n'), 0, 0));
    ServerMessages::information(this, QString::fromLatin1(kBoxTitle), text);
}

void MainWindow::onStartStopFipScanClicked()
{
    // Non-zero, so a click with no server is reported as a failed start (starting is true then).
    QDX_ERROR_CODE rc = 0x20100000;
    const bool starting = !server || !server->isScanning();
    if (server)
        rc = starting ? server->startScan() : server->stopScan();
    if (!rc)
        return;
    qDebug().noquote() << errorText(rc);
    // A failed stop is only logged; a failed start names the board and puts the button back to
    // Start.
    if (starting) {
        showStatus(QStringLiteral("The scan did not start on %1: %2").arg(boardName(), errorText(rc)));
        resetScanButton();
    }
}

void MainWindow::onScanStarted()
{
    qCInfo(lcServer).noquote() << "[OVS] Scanning the watcher board";
    ui->startStopFipScanButton->setText(tr("Stop Fip Scan"));
    ui->startStopFipScanButton->setIcon(QIcon(QStringLiteral(":/images/icon_search_yellow_48x48.png")));
}

void MainWindow::onScanStopped()
{
    // With no server the stop counts as clean. A non-zero code is named on the status line and
    // again in a box, where kNoMoreFrames gets its own text.
    const QDX_ERROR_CODE code = server ? server->getLastOrvigilError() : 0;
    if (code)
        showStatus(QStringLiteral("The scan stopped: %1 was lost (%2)").arg(boardName(), errorText(code)));
    else
        ui->statusBar->showMessage(tr("The scan stopped."));
    if (code == kNoMoreFrames)
        ServerMessages::information(
            this, QString::fromLatin1(kBoxTitle),
            tr("No more frame received from the local Orvigil.\nPlease check its connection and/or your FIP network."));
    else if (code)
        ServerMessages::information(this, QString::fromLatin1(kBoxTitle), errorText(code));
    resetScanButton();
}

void MainWindow::resetScanButton()
{
    ui->startStopFipScanButton->setText(tr("Start Fip Scan"));
    ui->startStopFipScanButton->setIcon(QIcon(QStringLiteral(":/images/icon_search_48x48.png")));
}

void MainWindow::onOrvigilServerConnected()
{
    ui->startStopServerButton->setText(tr("Stop Server"));
    ui->startStopServerButton->setIcon(QIcon(QStringLiteral(":/images/icon_light_yellow_48x48.png")));
    ui->startStopFipScanButton->setEnabled(true);
    ui->serverPortValue->setEnabled(false);
}

void MainWindow::onOrvigilServerDisconnected()
{
    // The buttons are reset whether or not a server is held; only a held one is detached and
    // released.
    ui->startStopServerButton->setText(tr("Start Server"));
    ui->startStopServerButton->setIcon(QIcon(QStringLiteral(":/images/icon_light_48x48.png")));
    ui->startStopFipScanButton->setText(tr("Start Fip Scan"));
    ui->startStopFipScanButton->setIcon(QIcon(QStringLiteral(":/images/icon_search_48x48.png")));
    ui->startStopFipScanButton->setEnabled(false);
    ui->serverPortValue->setEnabled(true);
    if (!server)
        return;
    // Detached so that no later signal from the released object reaches this window and releases
    // it a second time.
    server->disconnect(this);
    OrvigilServer* released = server;
    server = nullptr;
    // Deleted once the call chain that emitted the signal (its stopServer) is over.
    released->deleteLater();
}

void MainWindow::onInfoQdxButtonClicked()
{
    // The address goes to the desktop's default handler for web links.
    QDesktopServices::openUrl(QUrl(QString::fromLatin1(kMakerAddress)));
}
