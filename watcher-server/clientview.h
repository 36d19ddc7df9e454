// What the server needs of the window that shows its clients: one row per
// registered client, added when it is accepted and removed when it leaves,
// and a line for each client turned away or cut.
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
    // A line for the user about a client that was refused or cut (the
    // server logs it as well); a view may leave it out.
    virtual void showClientNotice(const QString& text) { Q_UNUSED(text) }
};

#endif
