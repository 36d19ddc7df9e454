// Which local watcher board a card opens: a port index of the card client's
// port type (a USB board), or an address (a board behind a TCP gateway, such
// as the simulated watcher board). The workbench, the watcher server and the
// tests name their board through this, so none of them is tied to FTDI port 0.
#ifndef QUENDRIX_ORVIGILBOARD_H
#define QUENDRIX_ORVIGILBOARD_H

#include <QString>
#include <QtGlobal>

struct OrvigilBoard
{
    // Port types of the card client.
    static const quint32 PORT_FTDI_D2XX = 0;
    static const quint32 PORT_TCP = 4;

    quint32 portType = PORT_FTDI_D2XX;
    quint8 index = 0;
    QString host;
    quint16 port = 0;

    static OrvigilBoard usbPort(quint8 index, quint32 portType = PORT_FTDI_D2XX)
    {
        OrvigilBoard board;
        board.portType = portType;
        board.index = index;
        return board;
    }

    static OrvigilBoard tcpGateway(const QString& host, quint16 port)
    {
        OrvigilBoard board;
        board.portType = PORT_TCP;
        board.host = host;
        board.port = port;
        return board;
    }

    bool byAddress() const { return portType == PORT_TCP; }
};

#endif
