/*
 * Runs one SMTP dialogue as a state machine. sendMail builds the message and opens a TLS
 * connection, readyRead cuts the server's bytes into whole replies through SmtpReplyBuffer, and
 * onReply answers each reply according to the current state, moving it one step on. A single-shot
 * timer, restarted for each line sent, bounds every wait for a reply. Every end (success, socket
 * error, hang-up, timeout, unexpected reply) goes through finish, which runs once, detaches the
 * socket and queues report; report shows an optional box, emits status and schedules the object's
 * deletion.
 */
#include "smtp.h"

#include "mailmessage.h"
#include "messageboxes.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QSslSocket>

namespace {

Q_LOGGING_CATEGORY(lcSmtp, "quendrix.smtp")

const char* const kBoxTitleFiles = "Qt Simple SMTP client";
// Both titles are passed to tr() where used, so they are looked up in Smtp's translation context.
const char* const kBoxTitleReply = "SMTP client";

} // namespace

// A null boxes falls back to MessageBoxes::standard(), so report always has a target for its
// warning box.
Smtp::Smtp(const QString& user, const QString& pass, const QString& host, int port, int timeout,
           MessageBoxes* boxes)
    : timeout(timeout), socket(new QSslSocket(this)), user(user), pass(pass), host(host), port(port),
      boxes(boxes != nullptr ? boxes : MessageBoxes::standard())
{
    // The socket's signals drive the whole dialogue; finish cuts all of these connections at once.
    connect(socket, &QIODevice::readyRead, this, &Smtp::readyRead);
    connect(socket, &QAbstractSocket::connected, this, &Smtp::connected);
    connect(socket, &QAbstractSocket::errorOccurred, this, &Smtp::errorReceived);
    connect(socket, &QAbstractSocket::stateChanged, this, &Smtp::stateChanged);
    connect(socket, &QAbstractSocket::disconnected, this, &Smtp::disconnected);
    // Single-shot: it fires once per start, and send restarts it for each line.
    replyTimer.setSingleShot(true);
    connect(&replyTimer, &QTimer::timeout, this, &Smtp::replyTimedOut);
}

Smtp::~Smtp() = default;

void Smtp::sendMail(const QString& from, const QString& to, const QString& subject, const QString& body,
                    const QStringList& files)
{
    // While a dialogue runs, and after finish has set Close, a new call is ignored; each object
    // sends at most one mail.
    if (state != Idle)
        return;
    // The addresses go into commands as well: they must stay on one line.
    this->from = MailMessage::oneLine(from);
    rcpt = MailMessage::oneLine(to);
    // On failure failWithBox has already ended this client and queued its report, so nothing more
    // may happen here.
    if (!assemble(subject, body, files))
        return;

    // Init waits for the server's 220 greeting; the timer started next covers that wait.
    state = Init;
    replyTimer.start(timeout);
    // The TLS handshake starts with the connection itself, before any SMTP byte.
    socket->connectToHostEncrypted(host, static_cast<quint16>(port), QIODevice::ReadWrite,
                                   QAbstractSocket::AnyIPProtocol);
    // This blocks up to timeout. If errorReceived has already ended the dialogue, the finished
    // flag turns this fail into a no-op.
    if (!socket->waitForConnected(timeout)) {
        qCDebug(lcSmtp) << socket->errorString();
        fail(socket->errorString());
    }
}

bool Smtp::assemble(const QString& subject, const QString& body, const QStringList& files)
{
    QList<MailMessage::Attachment> attachments;
    if (files.isEmpty())
        qCDebug(lcSmtp) << "No attachments found";
    else
        qCDebug(lcSmtp) << "Files to be sent: " << files.size();
    // Paths that do not exist are skipped silently. The running total is checked before each read:
    // with three files of 4 MiB each, the third brings it to 12 MiB, above the 10 MiB limit, and
    // is refused unread.
    qint64 total = 0;
    for (const QString& path : files) {
        QFile file(path);
        if (!file.exists())
            continue;
        // Sizes first: a file too large is refused before it is read.
        total += file.size();
        if (total > kMaxAttachmentBytes) {
            qCDebug(lcSmtp) << "Attachments too large";
            failWithBox(tr(kBoxTitleFiles), tr("Attachments too large\n\n"));
            return false;
        }
        if (!file.open(QIODevice::ReadOnly)) {
            qCDebug(lcSmtp) << "Couldn't open the file";
            failWithBox(tr(kBoxTitleFiles), tr("Couldn't open the file\n\n"));
            return false;
        }
        // Reading at most one byte past the limit bounds the read even if the file grew since
        // size(); the comparison below then catches any read shorter or longer than the size
        // counted.
        attachments << MailMessage::Attachment{QFileInfo(path).fileName(), file.read(kMaxAttachmentBytes + 1)};
        if (attachments.last().bytes.size() != file.size()) {
            qCDebug(lcSmtp) << "Couldn't open the file";
            failWithBox(tr(kBoxTitleFiles), tr("Couldn't open the file\n\n"));
            return false;
        }
    }
    // from and rcpt are already reduced to one line by sendMail.
    message = MailMessage::build(from, rcpt, subject, body, attachments);
    return true;
}

void Smtp::stateChanged(QAbstractSocket::SocketState socketState)
{
    qCDebug(lcSmtp) << "stateChanged " << socketState;
}

void Smtp::errorReceived(QAbstractSocket::SocketError socketError)
{
    qCDebug(lcSmtp) << "error " << socketError;
    // Once the dialogue is over the server may hang up; before that, any
    // socket error (refused, TLS, lost link) ends the mail.
    if (state == Close)
        finish(tr("Message sent"));
    else if (state != Idle)
        fail(socket->errorString());
}

void Smtp::disconnected()
{
    qCDebug(lcSmtp) << "disconneted";
    qCDebug(lcSmtp) << "error " << socket->errorString();
    // In Close the mail was already accepted, so a hang-up is success; in Idle no dialogue runs
    // and nothing is reported.
    if (state == Close)
        finish(tr("Message sent"));
    else if (state != Idle)
        fail(tr("The server closed the connection."));
}

void Smtp::connected()
{
    qCDebug(lcSmtp) << "Connected ";
}

void Smtp::readyRead()
{
    qCDebug(lcSmtp) << "readyRead";
    replies.append(socket->readAll());
    QString code;
    QString response;
    // The loop stops at Close, set either by the QUIT step or by finish from inside onReply, so no
    // reply after QUIT reaches onReply, which would treat it as unexpected.
    while (state != Close && replies.takeReply(&code, &response)) {
        qCDebug(lcSmtp) << "Server response code:" << code;
        qCDebug(lcSmtp) << "Server response: " << response;
        onReply(code, response);
    }
    // The !finished test tells the QUIT step's Close apart from a finish already done in the loop,
    // which also sets Close.
    if (state == Close && !finished && replies.takeReply(&code, &response)) {
        // The server's last word (its answer to QUIT) ends the dialogue.
        finish(tr("Message sent"));
        return;
    }
    // Checked after the whole replies are taken, so only bytes of an unfinished reply count; after
    // finish this fail does nothing.
    if (replies.overflowed())
        fail(tr("The server's reply is too long."));
}

void Smtp::onReply(const QString& code, const QString& response)
{
    // Every branch that sends restarts the timer, so stopping it here means a reply answered by no
    // send leaves no wait pending.
    replyTimer.stop();
    // Expected sequence: 220, EHLO; 250, encryption check, EHLO again; 250, AUTH LOGIN; 334, user;
    // 334, password; 235, MAIL FROM; 250, RCPT TO; 250, DATA; 354, message; 250, QUIT.
    if (state == Init && code == QLatin1String("220")) {
        sendCommand(QStringLiteral("EHLO localhost"));
        state = HandShake;
    } else if (state == HandShake && code == QLatin1String("250")) {
        if (!ensureEncrypted())
            return;
        sendCommand(QStringLiteral("EHLO localhost"));
        state = Auth;
    } else if (state == Auth && code == QLatin1String("250")) {
        // The account never goes out in clear.
        if (!ensureEncrypted())
            return;
        qCDebug(lcSmtp) << "Auth";
        sendCommand(QStringLiteral("AUTH LOGIN"));
        state = User;
    } else if (state == User && code == QLatin1String("334")) {
        qCDebug(lcSmtp) << "Username";
        // AUTH LOGIN takes each credential as one base64 line of its UTF-8 bytes: "bob" goes out
        // as "Ym9i".
        send(user.toUtf8().toBase64());
        state = Pass;
    } else if (state == Pass && code == QLatin1String("334")) {
        qCDebug(lcSmtp) << "Pass";
        send(pass.toUtf8().toBase64());
        state = Mail;
    } else if (state == Mail && code == QLatin1String("235")) {
        qCDebug(lcSmtp) << "MAIL FROM:<" << from << ">";
        sendCommand(QStringLiteral("MAIL FROM:<") + from + QLatin1Char('>'));
        state = Rcpt;
    } else if (state == Rcpt && code == QLatin1String("250")) {
        sendCommand(QStringLiteral("RCPT TO:<") + rcpt + QLatin1Char('>'));
        state = Data;
    } else if (state == Data && code == QLatin1String("250")) {
        sendCommand(QStringLiteral("DATA"));
        state = Body;
    } else if (state == Body && code == QLatin1String("354")) {
        // The message ends in CRLF, so this adds the end-of-data line.
        socket->write(message + ".\r\n");
        socket->flush();
        // The write bypasses send, so the timer is restarted here for the server's answer to the
        // whole message.
        replyTimer.start(timeout);
        state = Quit;
    } else if (state == Quit && code == QLatin1String("250")) {
        // The mail is taken; it is told sent once the server has had its
        // last word or hung up.
        sendCommand(QStringLiteral("QUIT"));
        state = Close;
    } else {
        // Any other code in any state, including a 4xx or 5xx refusal, ends the mail with a box
        // that shows the server's full reply text.
        failWithBox(tr(kBoxTitleReply), tr("Unexpected reply from SMTP server:\n\n") + response);
    }
}

// The connection was opened with TLS, so this normally finds it encrypted.
bool Smtp::ensureEncrypted()
{
    if (!socket->isEncrypted()) {
        socket->startClientEncryption();
        // Blocks up to timeout; a failed handshake is reported through the check below, with the
        // socket's error text.
        if (!socket->waitForEncrypted(timeout))
            qCDebug(lcSmtp) << socket->errorString();
    }
    if (socket->isEncrypted())
        return true;
    fail(tr("The connection to the server is not encrypted: %1").arg(socket->errorString()));
    return false;
}

// Every command and credential line goes through here: CRLF is added, the bytes are pushed out at
// once and a new reply wait begins.
void Smtp::send(const QByteArray& line)
{
    socket->write(line + "\r\n");
    socket->flush();
    replyTimer.start(timeout);
}

void Smtp::sendCommand(const QString& command)
{
    send(command.toUtf8());
}

void Smtp::replyTimedOut()
{
    qCDebug(lcSmtp) << "no reply within" << timeout << "ms";
    // In Close the server has already accepted the mail with 250, so silence after QUIT still
    // counts as sent. A 30000 ms timeout is shown as 30 s.
    if (state == Close)
        finish(tr("Message sent"));
    else
        fail(tr("The server did not answer within %1 s.").arg(timeout / 1000.0));
}

// Every end comes here, once: nothing more is sent or read, and the socket
// no longer reaches this object. The outcome is told later, from the event
// queue, so that whatever its receivers do (a modal box with its own event
// loop, even deleting the client) happens outside the client's own slots.
void Smtp::finish(const QString& outcome, const QString& boxTitle, const QString& boxText, const QString& reason)
{
    // Later calls, from a second signal or a fail after finish, change nothing.
    if (finished)
        return;
    finished = true;
    // Empty for success and for failures shown in a box; this is what failure() returns.
    failureText = reason;
    state = Close;
    replyTimer.stop();
    // Detaching first means the abort below, and anything the socket emits afterwards, can no
    // longer re-enter this object's slots.
    socket->disconnect(this);
    socket->abort();
    // Queued, so report runs from the event loop only after the current slot has returned.
    QMetaObject::invokeMethod(
        this, [this, outcome, boxTitle, boxText] { report(outcome, boxTitle, boxText); }, Qt::QueuedConnection);
}

void Smtp::report(const QString& outcome, const QString& boxTitle, const QString& boxText)
{
    // The modal box and the status receivers may delete this object; the guard makes each later
    // step check first.
    const QPointer<Smtp> alive(this);
    if (!boxText.isEmpty())
        boxes->warning(nullptr, boxTitle, boxText);
    if (alive)
        emit status(outcome);
    if (alive)
        deleteLater();
}

// Ends without a box, keeping the reason for failure().
void Smtp::fail(const QString& reason)
{
    qCDebug(lcSmtp) << "failed:" << reason;
    finish(tr("Failed to send message"), QString(), QString(), reason);
}

// Ends with a box; the reason stays empty because the box has already said why.
void Smtp::failWithBox(const QString& title, const QString& text)
{
    finish(tr("Failed to send message"), title, text);
}
