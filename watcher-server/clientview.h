// What the server needs of the window that shows its clients: one row per
// registered client, added when it is accepted and removed when it leaves.
// The server finds it in its parent, so a test can stand in for the window.
#ifndef QUENDRIX_CLIENTVIEW_H
#define QUENDRIX_CLIENTVIEW_H

#include <QString>
#include <QtGlobal>

class ClientView
{
public:
    virtual ~ClientView() = default;
    virtual void addClientToView(quint32 number, QString address) = 0;
    virtual void removeClientToView(quint32 number) = 0;
};

#endif
