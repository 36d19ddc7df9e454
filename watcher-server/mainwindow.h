// The watcher server's window: the port, the start and stop of the server and
// of the scan, and the table of connected clients. The address shown is the
// one the server listens on: the bound address when the settings name one,
// otherwise (every interface) the machine's IPv4 address, for the workbench
// users who connect to it.
#ifndef QUENDRIX_SERVER_MAINWINDOW_H
#define QUENDRIX_SERVER_MAINWINDOW_H

#include <QMainWindow>

#include "clientview.h"
#include "orvigilcard.h"
#include "serversettings.h"

namespace Ui {
class MainWindow;
}

class OrvigilServer;
class QLabel;
class QPushButton;
class QStandardItemModel;
class QToolBar;
class QWidget;

class MainWindow : public QMainWindow, public ClientView
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    void addClientToView(quint32 number, QString address) override;
    void removeClientToView(quint32 number) override;
    void showClientNotice(const QString& text) override;

    // The settings the next start uses (read at construction).
    void setServerSettings(const ServerSettings& settings);
    // What the settings ask for as the program opens: serving, then scanning.
    // Serving needs a port: with none (a refused port setting) the start is
    // refused as the Start button's is.
    void startAtLaunch();

private slots:
    void onStartStopServerClicked();
    void onStartStopFipScanClicked();
    void onScanStarted();
    void onScanStopped();
    void onOrvigilServerConnected();
    void onOrvigilServerDisconnected();
    void onInfoQdxButtonClicked();

private:
    void loadStyleSheet();
    void buildToolBar();
    void buildClientsTable();
    void showListeningAddress();
    void showSettingsPort();
    // Why the port box holds no port: the port setting was refused, or the
    // user chose none.
    QString noPortText() const;
    void reportStartFailure(QDX_ERROR_CODE code);
    // The board the server opens, as the user knows it.
    QString boardName() const;
    // A line on the status bar that also goes to the server's log.
    void showStatus(const QString& text);
    void resetScanButton();
    void releaseServers();

    Ui::MainWindow* ui;
    OrvigilServer* server = nullptr;
    QStandardItemModel* clientsModel = nullptr;

    QToolBar* topToolBar = nullptr;
    QLabel* infoAppName = nullptr;
    QLabel* infoAppVersion = nullptr;
    QPushButton* infoQdxButton = nullptr;

    ServerSettings m_settings;
    // The last line about a turned-away or cut client, while the status bar
    // may still show it.
    QString m_clientNotice;
};

#endif
