#pragma once

#include "HLInterface.h"

#include <QDialog>
#include <QMap>

class WatcherPortsHost;
namespace Ui {
class OvSelectionDialog;
}

// Chooses the local watcher board to open: none (-1), the only one, or the
// one the user picks among several, each shown with its port index, product
// number and bus speed.
class OvSelectionDialog : public QDialog
{
    Q_OBJECT

public:
    OvSelectionDialog(QWidget* parent, WatcherPortsHost* host);
    ~OvSelectionDialog() override;

    // The port index of the chosen board, or -1 when there is none or the
    // user cancels. Shows the dialog only when there are several boards.
    static int getOvSelectionIndex(QWidget* parent, WatcherPortsHost* host);

    // The port index shown for the selected board (0 when none is shown).
    int getIndex() const;
    QMap<quint8, stComInfo> getMapOrvigil() const;

public slots:
    void fillDeviceInfo(int comboIndex);

private:
    Ui::OvSelectionDialog* ui;
    QMap<quint8, stComInfo> m_mapOrvigil;
};
