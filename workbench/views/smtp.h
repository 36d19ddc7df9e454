#pragma once

#include "smtpreplybuffer.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

class MessageBoxes;
class QSslSocket;

// Sends one e-mail, with optional attachments, to one recipient through an
// SMTP server reached over TLS from the first byte (port 465), logging in
// with AUTH LOGIN. The dialogue runs in the calling thread, driven by the
// socket. Its end is told by `status` ("Message sent" or "Failed to send
// message") from the event queue, once the dialogue is over, after which the
// object deletes itself; the caller never deletes it.
class Smtp : public QObject
{
    Q_OBJECT

public:
    // Attachments larger than this, all together, are refused before anything is sent.
    static const qint64 kMaxAttachmentBytes = 10 * 1024 * 1024;

    Smtp(const QString& user, const QString& pass, const QString& host, int port = 465, int timeout = 30000,
         MessageBoxes* boxes = nullptr);
    ~Smtp() override;

    void sendMail(const QString& from, const QString& to, const QString& subject, const QString& body,
                  const QStringList& files = QStringList());

    // Why the mail did not go, in words (the link's own error, such as a
    // TLS handshake refused, a server that hung up or did not answer);
    // empty once sent, and when a box of this client already said why.
    QString failure() const { return failureText; }

signals:
    void status(const QString& text);

private slots:
    void stateChanged(QAbstractSocket::SocketState socketState);
    void errorReceived(QAbstractSocket::SocketError socketError);
    void disconnected();
    void connected();
    void readyRead();
    void replyTimedOut();

private:
    enum State { Idle, Init, HandShake, Auth, User, Pass, Mail, Rcpt, Data, Body, Quit, Close };

    bool assemble(const QString& subject, const QString& body, const QStringList& files);
    void onReply(const QString& code, const QString& response);
    bool ensureEncrypted();
    void send(const QByteArray& line);
    void sendCommand(const QString& command);
    void fail(const QString& reason);
    void failWithBox(const QString& title, const QString& text);
    void finish(const QString& outcome, const QString& boxTitle = QString(), const QString& boxText = QString(),
                const QString& reason = QString());
    void report(const QString& outcome, const QString& boxTitle, const QString& boxText);

    int timeout;
    QByteArray message;
    QSslSocket* socket;
    QString from;
    QString rcpt;
    QString user;
    QString pass;
    QString host;
    int port;
    State state = Idle;
    bool finished = false;
    QString failureText;
    SmtpReplyBuffer replies;
    QTimer replyTimer;
    MessageBoxes* boxes;
};
