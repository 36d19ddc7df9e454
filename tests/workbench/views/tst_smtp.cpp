// The SMTP client against a real local server: Debian's aiosmtpd over
// implicit TLS, with a certificate authority the server script makes for the
// test. The server parses each mail with Python's email package, and the
// tests compare that reading with what was sent.
#include <functional>
#include <memory>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include "FreePort.h"
#include "mailmessage.h"
#include "mailtestserver.h"
#include "messageboxes.h"
#include "modalbox.h"
#include "smtp.h"
#include "smtpreplybuffer.h"

namespace {

// Serves both as the client's default time-out and as the cap on how long send polls for the
// client to delete itself, so a client that never finishes fails the test instead of hanging it.
const int kBound = 20000; // ms: generous bound of every wait
const QString kUser = QStringLiteral("feedback");
const QString kPassword = QStringLiteral("s3cret pass");
// Status texts the client emits at the end of a run; tests compare the full list, so each run must
// emit exactly one.
const QString kSent = QStringLiteral("Message sent");
const QString kFailed = QStringLiteral("Failed to send message");

// Records each warning as "title|text" instead of showing anything, so a test can compare the
// boxes that would have appeared as a plain list.
class RecordedBoxes : public MessageBoxes
{
public:
    void warning(QWidget*, const QString& title, const QString& text) override { shown << (title + '|' + text); }
    QStringList shown;
};

// Boxes that run their own event loop, as Qt's do, until the client's socket
// has no connection left (or is gone with its client).
class ModalBoxes : public RecordedBoxes
{
public:
    // Records first, then runs the modal loop, so shown already holds the warning while the box is
    // open.
    void warning(QWidget* parent, const QString& title, const QString& text) override
    {
        RecordedBoxes::warning(parent, title, text);
        show(text);
    }
    // The &= makes a single run of runModalBox that returns false leave allClosedInTime false for
    // the rest of the test. This method does not record into shown, so boxes opened only through
    // show leave shown empty.
    void show(const QString& text) { allClosedInTime &= runModalBox(text, [this] { return linkClosed(); }); }
    // The QPointer turns null when the socket is destroyed, so a client deleted while the box is
    // open also counts as closed. An unset socket also reads as closed.
    bool linkClosed() const { return socket.isNull() || socket->state() == QAbstractSocket::UnconnectedState; }

    // Filled in by a test's prepare callback, which runs before sendMail, so it is set before any
    // connection exists.
    QPointer<QAbstractSocket> socket;
    bool allClosedInTime = true;
};

// One mail sent to the end: the status texts and whether the client is gone.
struct Outcome {
    QStringList statuses;
    // True only if the client deleted itself within kBound; send deletes a leftover client itself
    // and leaves this false.
    bool deleted = false;
};

// `prepare` sees the client before it starts.
Outcome send(int port, RecordedBoxes* boxes, const QString& from, const QString& subject, const QString& body,
             const QStringList& files, int timeout = kBound, const std::function<void(Smtp*)>& prepare = {})
{
    // Made on the heap because the run is expected to end with the client deleting itself; the
    // QPointer below turns null when that happens.
    Smtp* smtp = new Smtp(kUser, kPassword, QStringLiteral("localhost"), port, timeout, boxes);
    QPointer<Smtp> alive(smtp);
    Outcome outcome;
    // The lambda holds a reference to the local outcome, which is why a client still alive at the
    // end is disconnected before send returns.
    QObject::connect(smtp, &Smtp::status, [&outcome](const QString& text) { outcome.statuses << text; });
    // Runs before sendMail so a test can grab the client's socket or add its own status receivers
    // before any reply can arrive.
    if (prepare)
        prepare(smtp);
    smtp->sendMail(from, QStringLiteral("support@example.com"), subject, body, files);
    // qWait also runs the deferred deletions.
    QElapsedTimer clock;
    clock.start();
    // Polls in 20 ms steps until the client is gone or kBound has elapsed; a test that passes a
    // 300 ms time-out still waits here at most kBound.
    while (!alive.isNull() && clock.elapsed() < kBound)
        QTest::qWait(20);
    outcome.deleted = alive.isNull();
    if (!outcome.deleted) {
        // Still waiting: it must not report into this finished call.
        QObject::disconnect(smtp, nullptr, nullptr, nullptr);
        delete smtp;
    }
    return outcome;
}

// Returns the very bytes written, so a test can compare the received part with them; a short or
// failed write aborts the whole run through qFatal.
QByteArray writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return bytes;
}

// The server reports headers as an ordered array of [name, value] pairs; keeping order and
// duplicates lets a comparison with kHeaderNames catch reordered or injected headers.
QStringList headerNames(const QJsonObject& mail)
{
    QStringList names;
    for (const QJsonValue& header : mail.value(QStringLiteral("headers")).toArray())
        names << header.toArray().at(0).toString();
    return names;
}

// Returns the value of the first header with that exact name, or a null QString when none matches.
QString header(const QJsonObject& mail, const QString& name)
{
    for (const QJsonValue& header : mail.value(QStringLiteral("headers")).toArray())
        if (header.toArray().at(0).toString() == name)
            return header.toArray().at(1).toString();
    return QString();
}

// Part payloads travel in the JSON as base64 text; this gives back the raw bytes for exact
// comparison.
QByteArray partBytes(const QJsonObject& part)
{
    return QByteArray::fromBase64(part.value(QStringLiteral("bytes")).toString().toLatin1());
}

// The exact headers, in this order, that every mail the tests send is expected to carry, with
// nothing added.
const QStringList kHeaderNames{"To", "From", "Subject", "MIME-Version", "Content-Type"};

} // namespace

class TestSmtp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Turns off the client's debug category so its output does not flood the test log.
        QLoggingCategory::setFilterRules(QStringLiteral("quendrix.smtp.debug=false"));
    }

    void aMailWithTwoAttachmentsArrivesWhole()
    {
        MailServer server(QStringLiteral("ok"));
        QVERIFY(server.port > 0);
        // Every byte value, and the sequences that could end the data early.
        QByteArray binary;
        // 70000 random bytes make it very likely that every byte value appears at least once.
        for (int i = 0; i < 70000; ++i)
            binary += char(QRandomGenerator::global()->bounded(256));
        binary += "\r\n.\r\n\n.\n";
        // The quotes and space in the second file's name test how the client writes the
        // attachment's file name.
        const QByteArray first = writeFile(server.filePath(QStringLiteral("capture.praw")), binary);
        const QByteArray second = writeFile(server.filePath(QStringLiteral("my \"notes\".txt")),
                                            ".first line\n.\nlast\n");
        const QString body = QStringLiteral("Hello,\n.\n.a line with a period first\nÉté, ünïcode ✓\nBye");

        RecordedBoxes boxes;
        // The missing file sits between the two real ones; the expected three parts and empty box
        // list show it is skipped without a warning.
        const Outcome outcome = send(server.port, &boxes, QStringLiteral("user@example.com"),
                                     QStringLiteral("Feedback: crash"), body,
                                     {server.filePath(QStringLiteral("capture.praw")),
                                      server.filePath(QStringLiteral("not there.bin")),
                                      server.filePath(QStringLiteral("my \"notes\".txt"))});
        QCOMPARE(outcome.statuses, QStringList{kSent});
        QVERIFY(outcome.deleted);
        QCOMPARE(boxes.shown, QStringList());
        // The AUTH entry carries the user, password and the server's verdict, so it also checks
        // the credentials arrived intact.
        QCOMPARE(server.log(), (QStringList{"EHLO", "EHLO", "AUTH feedback s3cret pass ok", "MAIL user@example.com",
                                           "RCPT support@example.com", "DATA"}));

        const QJsonObject mail = server.mail();
        QCOMPARE(mail.value("defects").toArray().size(), 0);
        QVERIFY(mail.value("isMultipart").toBool());
        QCOMPARE(headerNames(mail), kHeaderNames);
        QCOMPARE(header(mail, "To"), QStringLiteral("support@example.com"));
        QCOMPARE(header(mail, "From"), QStringLiteral("user@example.com"));
        QCOMPARE(header(mail, "Subject"), QStringLiteral("Feedback: crash"));
        const QJsonArray parts = mail.value("parts").toArray();
        QCOMPARE(parts.size(), 3);
        QCOMPARE(parts[0].toObject().value("contentType").toString(), QStringLiteral("text/plain; charset=UTF-8"));
        // The text part ends with the line end before the boundary's own.
        QCOMPARE(partBytes(parts[0].toObject()), QString(body).replace('\n', "\r\n").toUtf8() + "\r\n");
        QCOMPARE(parts[1].toObject().value("fileName").toString(), QStringLiteral("capture.praw"));
        QCOMPARE(partBytes(parts[1].toObject()), first);
        QCOMPARE(parts[2].toObject().value("fileName").toString(), QStringLiteral("my \"notes\".txt"));
        QCOMPARE(partBytes(parts[2].toObject()), second);

        // Base64 in lines of 76, so no line comes near a server's limit.
        const QByteArray raw = QByteArray::fromBase64(mail.value("raw").toString().toLatin1());
        // Splitting on '\n' leaves each line's '\r', so a full 76-character base64 line measures
        // 77.
        for (const QByteArray& line : raw.split('\n'))
            QVERIFY2(line.size() <= 77, line.left(100).constData());
    }

    void withoutAttachmentsTheTextIsTheOnlyPart()
    {
        MailServer server(QStringLiteral("ok"));
        RecordedBoxes boxes;
        const Outcome outcome = send(server.port, &boxes, QStringLiteral("user@example.com"),
                                     QStringLiteral("Hi"), QStringLiteral("Only text"), {});
        QCOMPARE(outcome.statuses, QStringList{kSent});
        const QJsonObject mail = server.mail();
        QCOMPARE(mail.value("parts").toArray().size(), 1);
        const QByteArray raw = QByteArray::fromBase64(mail.value("raw").toString().toLatin1());
        const QString type = header(mail, "Content-Type");
        const QString prefix = QStringLiteral("multipart/mixed; boundary=");
        QVERIFY2(type.startsWith(prefix), qPrintable(type));
        // Takes the boundary as written after "boundary=", so the check below expects it unquoted.
        const QByteArray boundary = type.mid(prefix.size()).toLatin1();
        // For "Only text" the mail must end with the text's line end, a blank line and the closing
        // delimiter "--boundary--".
        QVERIFY2(raw.endsWith("Only text\r\n\r\n--" + boundary + "--\r\n"), raw.right(60).constData());
    }

    // Lines a comment may hold, among them the delimiters of a fixed word,
    // stay in the text part, whole; the attachment after them is a part of
    // its own.
    void aTextHoldingBoundaryLikeLinesArrivesWhole_data()
    {
        QTest::addColumn<QString>("body");
        QTest::newRow("closing delimiter") << QStringLiteral("Before\n--frontier--\nAfter");
        QTest::newRow("part delimiter") << QStringLiteral("Before\n--frontier\nContent-Type: text/html\n\nAfter");
        // The whole body is one line shaped like a closing delimiter with a long numeric suffix.
        QTest::newRow("delimiter-like first line") << QStringLiteral("--frontier-0000000000000000--\nAfter");
    }

    void aTextHoldingBoundaryLikeLinesArrivesWhole()
    {
        QFETCH(QString, body);
        MailServer server(QStringLiteral("ok"));
        QVERIFY(server.port > 0);
        const QByteArray attached = writeFile(server.filePath(QStringLiteral("notes.txt")), "attached\n");
        RecordedBoxes boxes;
        const Outcome outcome = send(server.port, &boxes, QStringLiteral("user@example.com"), QStringLiteral("Hi"),
                                     body, {server.filePath(QStringLiteral("notes.txt"))});
        QCOMPARE(outcome.statuses, QStringList{kSent});
        const QJsonObject mail = server.mail();
        QCOMPARE(mail.value("defects").toArray().size(), 0);
        const QJsonArray parts = mail.value("parts").toArray();
        QCOMPARE(parts.size(), 2);
        // The text part must come back exactly as typed, each \n turned into \r\n, plus the
        // trailing \r\n.
        QCOMPARE(partBytes(parts[0].toObject()), QString(body).replace('\n', "\r\n").toUtf8() + "\r\n");
        QCOMPARE(parts[1].toObject().value("fileName").toString(), QStringLiteral("notes.txt"));
        QCOMPARE(partBytes(parts[1].toObject()), attached);
    }

    void aHeaderValueWithCrLfCannotAddAHeader()
    {
        MailServer server(QStringLiteral("ok"));
        RecordedBoxes boxes;
        const Outcome outcome = send(server.port, &boxes, QStringLiteral("user@example.com"),
                                     QStringLiteral("Hi\r\nBcc: someone@example.com\nX-Other: 2"),
                                     QStringLiteral("Body"), {});
        QCOMPARE(outcome.statuses, QStringList{kSent});
        const QJsonObject mail = server.mail();
        QCOMPARE(headerNames(mail), kHeaderNames);
        // CR and LF are dropped, not turned into spaces, so the injected text stays inside the
        // Subject value and no header is added.
        QCOMPARE(header(mail, "Subject"), QStringLiteral("HiBcc: someone@example.comX-Other: 2"));
    }

    void addressesStayOnTheirLine()
    {
        // The arguments are from, then to; the expected output puts To before From, each with its
        // line breaks removed.
        const QByteArray message = MailMessage::build(QStringLiteral("a@example.com\r\nX-From: 1"),
                                                      QStringLiteral("b@example.com\nX-To: 2"), QStringLiteral("S"),
                                                      QStringLiteral("B"), {});
        QVERIFY(message.startsWith("To: b@example.comX-To: 2\r\nFrom: a@example.comX-From: 1\r\nSubject: S\r\n"));
        // Every CR and LF is removed wherever it appears, including leading and lone ones.
        QCOMPARE(MailMessage::oneLine(QStringLiteral("\r\na\rb\n")), QStringLiteral("ab"));
    }

    void anUntrustedServerCertificateFailsAndSendsNothing()
    {
        MailServer server(QStringLiteral("untrusted"));
        QVERIFY(server.port > 0);
        RecordedBoxes boxes;
        const Outcome outcome = send(server.port, &boxes, QStringLiteral("user@example.com"), QStringLiteral("Hi"),
                                     QStringLiteral("Body"), {});
        QCOMPARE(outcome.statuses, QStringList{kFailed});
        QVERIFY(outcome.deleted);
        // An empty log means the failure came before any command reached the server.
        QCOMPARE(server.log(), QStringList());
        QVERIFY(!server.hasMail());
    }

    void aRefusedLoginFailsCleanly()
    {
        MailServer server(QStringLiteral("refuse"));
        RecordedBoxes boxes;
        const Outcome outcome = send(server.port, &boxes, QStringLiteral("user@example.com"), QStringLiteral("Hi"),
                                     QStringLiteral("Body"), {});
        QCOMPARE(outcome.statuses, QStringList{kFailed});
        QVERIFY(outcome.deleted);
        // Exactly one box: the 535 refusal is reported once, not again when the link ends.
        QCOMPARE(boxes.shown.size(), 1);
        QVERIFY2(boxes.shown.first().startsWith("SMTP client|Unexpected reply from SMTP server:\n\n535 "),
                 qPrintable(boxes.shown.first()));
        QCOMPARE(server.log(), (QStringList{"EHLO", "EHLO", "AUTH feedback s3cret pass refused"}));
        QVERIFY(!server.hasMail());
    }

    // The server's close arrives while the box about its refusal is open.
    void aRefusalThenACloseWhileTheBoxIsOpenEndsOnce()
    {
        MailServer server(QStringLiteral("reject"));
        QVERIFY(server.port > 0);
        ModalBoxes boxes;
        const Outcome outcome = send(server.port, &boxes, QStringLiteral("user@example.com"), QStringLiteral("Hi"),
                                     QStringLiteral("Body"), {}, kBound,
                                     [&boxes](Smtp* smtp) { boxes.socket = smtp->findChild<QAbstractSocket*>(); });
        QCOMPARE(outcome.statuses, QStringList{kFailed});
        QVERIFY(outcome.deleted);
        // Every modal box ended because its check found the link closed, not by running out of
        // time.
        QVERIFY(boxes.allClosedInTime);
        QCOMPARE(boxes.shown.size(), 1);
        // 554 is the refusal code; the expected outcome is one box and one failure status, with
        // nothing reported a second time.
        QVERIFY2(boxes.shown.first().startsWith("SMTP client|Unexpected reply from SMTP server:\n\n554 "),
                 qPrintable(boxes.shown.first()));
    }

    // The receiver of "Message sent" opens a box; the server answers QUIT
    // and hangs up while it is open.
    void aCloseAfterQuitWhileTheSentBoxIsOpenEndsOnce()
    {
        MailServer server(QStringLiteral("ok"));
        QVERIFY(server.port > 0);
        ModalBoxes boxes;
        const Outcome outcome =
            send(server.port, &boxes, QStringLiteral("user@example.com"), QStringLiteral("Hi"),
                 QStringLiteral("Body"), {}, kBound, [&boxes](Smtp* smtp) {
                     boxes.socket = smtp->findChild<QAbstractSocket*>();
                     // Connected after send's own receiver, so the status is recorded first; the
                     // box then opens from inside the status emission while the client is still
                     // alive.
                     QObject::connect(smtp, &Smtp::status, [&boxes](const QString& text) { boxes.show(text); });
                 });
        QCOMPARE(outcome.statuses, QStringList{kSent});
        QVERIFY(outcome.deleted);
        QVERIFY(boxes.allClosedInTime);
        // Empty because show does not record; it also shows no warning box came from the late
        // close.
        QCOMPARE(boxes.shown, QStringList());
        QVERIFY(server.hasMail());
    }

    void attachmentsThatCannotGoStopTheMailBeforeAnythingIsSent_data()
    {
        QTest::addColumn<QString>("problem");
        QTest::addColumn<QString>("box");
        // Both expected texts end in two newlines and carry a different title from the reply
        // boxes.
        QTest::newRow("unreadable") << "unreadable" << "Qt Simple SMTP client|Couldn't open the file\n\n";
        QTest::newRow("too large") << "too large" << "Qt Simple SMTP client|Attachments too large\n\n";
    }

    void attachmentsThatCannotGoStopTheMailBeforeAnythingIsSent()
    {
        QFETCH(QString, problem);
        QFETCH(QString, box);
        MailServer server(QStringLiteral("ok"));
        const QString path = server.filePath(QStringLiteral("attachment.bin"));
        if (problem == QLatin1String("unreadable")) {
            // A folder exists but opens for no one, the superuser included.
            QVERIFY(QDir().mkpath(path));
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // One byte over the limit; resize makes a sparse file, so the size check is exercised
            // without writing that many bytes.
            QVERIFY(file.resize(Smtp::kMaxAttachmentBytes + 1)); // sparse: nothing is written
            file.close();
        }
        RecordedBoxes boxes;
        const Outcome outcome = send(server.port, &boxes, QStringLiteral("user@example.com"), QStringLiteral("Hi"),
                                     QStringLiteral("Body"), {path});
        QCOMPARE(outcome.statuses, QStringList{kFailed});
        QVERIFY(outcome.deleted);
        QCOMPARE(boxes.shown, QStringList{box});
        // Nothing reaches the server: the attachment check stops the mail before any command.
        QCOMPARE(server.log(), QStringList());
    }

    void noServerFailsAndEnds()
    {
        // A port from the test support code; 0 is treated as none found, so the test stops there.
        const int port = testsupport::freePort();
        QVERIFY(port != 0);
        RecordedBoxes boxes;
        const Outcome outcome = send(port, &boxes, QStringLiteral("user@example.com"), QStringLiteral("Hi"),
                                     QStringLiteral("Body"), {});
        QCOMPARE(outcome.statuses, QStringList{kFailed});
        QVERIFY(outcome.deleted);
    }

    void aServerThatNeverAnswersFailsAfterTheTimeOut()
    {
        // Accepts connections at the TCP level but never reads or writes, so the client waits for
        // a greeting that never comes.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        RecordedBoxes boxes;
        const Outcome outcome = send(silent.serverPort(), &boxes, QStringLiteral("user@example.com"),
                                     QStringLiteral("Hi"), QStringLiteral("Body"), {}, 300);
        QCOMPARE(outcome.statuses, QStringList{kFailed});
        QVERIFY(outcome.deleted);
    }

    void repliesAreWholeOnlyWithTheirLastLine()
    {
        SmtpReplyBuffer buffer;
        QString code, text;
        // The code is split across two appends ("25" then "0-"), so no line is whole yet.
        buffer.append("250-first\r\n25");
        QVERIFY(!buffer.takeReply(&code, &text));
        buffer.append("0-AUTH LOGIN\r\n250 last");
        // Still incomplete: the final "250 last" line has no CRLF yet.
        QVERIFY(!buffer.takeReply(&code, &text));
        // One append finishes the first reply and carries two more; the bare "250\r\n" counts as a
        // complete final line.
        buffer.append("\r\n220 next\r\n250\r\n");
        QVERIFY(buffer.takeReply(&code, &text));
        QCOMPARE(code, QStringLiteral("250"));
        // The text keeps every line of the reply with its CRLF, continuation lines included.
        QCOMPARE(text, QStringLiteral("250-first\r\n250-AUTH LOGIN\r\n250 last\r\n"));
        QVERIFY(buffer.takeReply(&code, &text));
        QCOMPARE(code, QStringLiteral("220"));
        QVERIFY(buffer.takeReply(&code, &text));
        QCOMPARE(code, QStringLiteral("250"));
        // All three replies are taken, so the buffer is empty before the size check.
        QVERIFY(!buffer.takeReply(&code, &text));

        // Exactly kMaxReplyBytes unfinished bytes is still within the limit; one more byte sets
        // the overflow.
        buffer.append(QByteArray(SmtpReplyBuffer::kMaxReplyBytes, '-'));
        QVERIFY(!buffer.overflowed());
        buffer.append("-");
        QVERIFY(buffer.overflowed());
    }

    void base64IsWrappedAt76()
    {
        // 60 bytes give 80 characters: one full line and one of 4.
        QByteArray bytes(60, '\xff');
        const QByteArray lines = MailMessage::base64Lines(bytes);
        QCOMPARE(lines, QByteArray(76, '/') + "\r\n" + QByteArray(4, '/') + "\r\n");
        // Empty input gives empty output, not a lone CRLF.
        QCOMPARE(MailMessage::base64Lines(QByteArray()), QByteArray());
    }
};

QTEST_MAIN(TestSmtp)
#include "tst_smtp.moc"
