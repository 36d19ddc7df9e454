// The feedback form: its checks in order, its attachments, and the mail it
// sends through the configured account to Debian's aiosmtpd over implicit
// TLS with a test authority (the server parses each mail with Python's email
// package). Failed sends, a missing account and a password file open to
// others are refused, and the password shows nowhere.
#include "FreePort.h"
#include "testwindow.h"

#include "feedbackpassword.h"
#include "mailtestserver.h"
#include "modalbox.h"
#include "ui_FS.h"

#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QSslError>
#include <QSslSocket>
#include <QSignalSpy>
#include <QTcpServer>

#include <cerrno>
#include <cstring>

#ifdef FEEDBACK_KEYCHAIN
#include <qt5keychain/keychain.h>
#endif

namespace {

// Contains a blank. It must reach the server's AUTH line intact and never show up in the log, a
// line edit, a label or a dialog; its base64 form is searched for as well.
const QString kPassword = QStringLiteral("s3cret pass");
// Exactly fifty characters, the least body the form accepts. The "49 characters" row cuts one off
// to hit the body warning.
const QString kFifty = QString(50, QLatin1Char('x'));
// Warning for an account that lacks a value. A refused password file shows the same text, followed
// by a newline and the reason.
const QString kNotConfigured = QStringLiteral("Feedback is not configured.");
// Milliseconds that waitForOutcome polls, and that the keyring test waits for the store job to
// finish.
constexpr int kBound = 20000;

// Every message Qt logs once initTestCase installs recordMessage. init clears it before each test,
// so the password search sees only that test's messages.
QStringList g_log;

// Replaces Qt's default handler: the message type and context are dropped and only the text is
// kept.
void recordMessage(QtMsgType, const QMessageLogContext&, const QString& text)
{
    g_log << text;
}

// The account of the test server, its password in an owner-only file.
void configure(int port, const QString& passwordFile)
{
    // Writes the full Feedback account into the suite's store. anUnconfiguredAccountSendsNothing
    // later removes single keys from it as "Feedback/<key>".
    SuiteSettings store = testStore();
    store.beginGroup("Feedback");
    store.setValue("host", "localhost");
    store.setValue("port", port);
    store.setValue("user", "feedback");
    store.setValue("recipient", "support@example.com");
    store.setValue("passwordFile", passwordFile);
}

// Writes the password with a trailing newline and returns the path, so a call can be passed
// straight to configure. qFatal ends the whole run if the file cannot be written.
QString writePasswordFile(const QString& path, QFile::Permissions permissions)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(kPassword.toUtf8() + "\n") < 0)
        qFatal("cannot write %s", qPrintable(path));
    file.close();
    // Permissions are set only after the write and close, so the read-only 0400 row can still be
    // written first.
    file.setPermissions(permissions);
    return path;
}

void fillForm(FS& fs, const QString& comments)
{
    fs.ui->feedbackName->setText("Ada Lovelace");
    fs.ui->feedbackComments->setPlainText(comments);
}

// Keeps only records of kind "warning", in order, as "title|text". Boxes recorded as "ask", such
// as "Feedback sent !", are left out.
QStringList warnings(const RecordingDialogs& dialogs)
{
    QStringList texts;
    for (const RecordingDialogs::Record& record : dialogs.records)
        if (record.kind == "warning")
            texts << record.title + '|' + record.text;
    return texts;
}

// Waits until the window has shown the outcome of a send: the information
// box or a warning titled "Feedback".
bool waitForOutcome(const RecordingDialogs& dialogs, int before)
{
    // Polls every 20 ms; qWait processes events so the send can progress. Only records from index
    // before on count. Returns false once kBound ms have passed with no "Feedback" box.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < kBound) {
        for (int i = before; i < dialogs.records.size(); ++i)
            if (dialogs.records.at(i).title == "Feedback")
                return true;
        QTest::qWait(20);
    }
    return false;
}

// Returns the first part whose fileName is null (the text part), decoded from base64 as UTF-8.
// Returns an empty string when every part is an attachment.
QString textPart(const QJsonObject& mail)
{
    for (const QJsonValue& part : mail.value("parts").toArray())
        if (part.toObject().value("fileName").isNull())
            return QString::fromUtf8(QByteArray::fromBase64(part.toObject().value("bytes").toString().toLatin1()));
    return QString();
}

// Boxes that run their own event loop, as Qt's do, until no mail link of
// the window is left open.
struct ModalDialogs : RecordingDialogs {
    // Set only after the FS is constructed, because FS takes these dialogs through its seams.
    // While it is null, the link counts as closed.
    FS* window = nullptr;
    bool allClosedInTime = true;

    // True when the window has no QSslSocket child, or the one it finds is unconnected.
    bool mailLinkClosed() const
    {
        const auto* socket = window ? window->findChild<QSslSocket*>() : nullptr;
        return !socket || socket->state() == QAbstractSocket::UnconnectedState;
    }
    // Records first, then runs a modal loop on the text. The &= lets a single box whose link
    // stayed open turn allClosedInTime false for good.
    void warning(QWidget* parent, const QString& title, const QString& text) override
    {
        RecordingDialogs::warning(parent, title, text);
        allClosedInTime &= runModalBox(text, [this] { return mailLinkClosed(); });
    }
    QMessageBox::StandardButton ask(const Question& question) override
    {
        // The answer comes from the recording base before the box's own loop runs, so the scripted
        // answer is what the window receives.
        const QMessageBox::StandardButton answer = RecordingDialogs::ask(question);
        allClosedInTime &= runModalBox(question.text, [this] { return mailLinkClosed(); });
        return answer;
    }
};

} // namespace

class TestFSFeedback : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Turns on the SMTP debug category so the exchange reaches g_log. That gives the password
        // search in aMailArrivesWithItsBodyAndAttachments something to scan.
        QLoggingCategory::setFilterRules(QStringLiteral("quendrix.smtp.debug=true"));
        qInstallMessageHandler(recordMessage);
    }
    void init()
    {
        // Every test starts with an empty store, that is, with no feedback account.
        testStore().clear();
        g_log.clear();
    }

    void checksRunInOrder_data();
    void checksRunInOrder();
    void browseShowsQuotedNamesAndCancelEmptiesThem();
    void aMailArrivesWithItsBodyAndAttachments();
    void failedSendsAreReportedAndSendNothing_data();
    void failedSendsAreReportedAndSendNothing();
    void aServerThatHangsUpWhileABoxIsOpenIsToldOnce_data();
    void aServerThatHangsUpWhileABoxIsOpenIsToldOnce();
    void anUnconfiguredAccountSendsNothing();
    void aPasswordFileOpenToOthersIsRefused_data();
    void aPasswordFileOpenToOthersIsRefused();
    void keyringRoadSendsWithTheStoredPassword();
};

// Each row: the fields and the first warning expected. A form that passes
// every check meets the missing account, so its warning is the account's.
void TestFSFeedback::checksRunInOrder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("comments");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("warning");
    const QString name = "Impossible to send the feedback. The 'Name' field can't be empty.";
    const QString body = "Impossible to send the feedback. The message body must contain at least 50 characters.";
    const QString email = "Impossible to send the feedback. The 'Email' field is not correct.";
    const QString phone = "Impossible to send the feedback. The 'Phone' field is not correct.";
    const QString ok = kNotConfigured;
    // Only the name warning appears even though the body is empty too, so the name is checked
    // first.
    QTest::newRow("name and body empty") << "" << "" << "" << "" << name;
    // Two blanks pass as a name: with a valid body the form reaches the account check.
    QTest::newRow("name of blanks") << "  " << kFifty << "" << "" << ok;
    // 49 characters fail and the 50 of the next row pass, pinning the body minimum at 50.
    QTest::newRow("49 characters") << "Ada" << kFifty.left(49) << "" << "" << body;
    QTest::newRow("50 characters") << "Ada" << kFifty << "" << "" << ok;
    QTest::newRow("mixed-case address") << "Ada" << kFifty << "Ada.Lovelace@Example.COM" << "" << ok;
    // A five-letter top-level domain is refused, while the mixed-case address above passes.
    QTest::newRow("five-letter domain") << "Ada" << kFifty << "ada@example.museum" << "" << email;
    QTest::newRow("hyphen first") << "Ada" << kFifty << "-ada@example.com" << "" << email;
    QTest::newRow("dot first") << "Ada" << kFifty << ".ada@example.com" << "" << email;
    QTest::newRow("percent first") << "Ada" << kFifty << "%ada@example.com" << "" << email;
    QTest::newRow("plus first") << "Ada" << kFifty << "+ada@example.com" << "" << email;
    QTest::newRow("address and more") << "Ada" << kFifty << "ada@example.com, bob@example.com" << "" << email;
    QTest::newRow("ten digits") << "Ada" << kFifty << "" << "0123456789" << ok;
    QTest::newRow("pairs with blanks") << "Ada" << kFifty << "" << "01 23 45 67 89" << ok;
    QTest::newRow("0033 and a blank") << "Ada" << kFifty << "" << "0033 1 23 45 67 89" << ok;
    QTest::newRow("+33") << "Ada" << kFifty << "" << "+33 1 23 45 67 89" << ok;
    QTest::newRow("hyphens") << "Ada" << kFifty << "" << "01-23-45-67-89" << phone;
    QTest::newRow("no leading 0") << "Ada" << kFifty << "" << "1234567890" << phone;
    QTest::newRow("one digit short") << "Ada" << kFifty << "" << "012345678" << phone;
    // Both the address and the phone are bad, yet only the address warning appears: the email is
    // checked before the phone.
    QTest::newRow("bad address before bad phone") << "Ada" << kFifty << "a@b" << "12" << email;
}

void TestFSFeedback::checksRunInOrder()
{
    QFETCH(QString, name);
    QFETCH(QString, comments);
    QFETCH(QString, email);
    QFETCH(QString, phone);
    QFETCH(QString, warning);
    TestWindow window;
    FS& fs = *window.fs;
    fs.ui->feedbackName->setText(name);
    fs.ui->feedbackComments->setPlainText(comments);
    fs.ui->feedbackEmail->setText(email);
    fs.ui->feedbackPhone->setText(phone);
    fs.ui->feedbackSubmitButton->click();
    // Exactly one warning, so the checks stop at the first one that fails.
    QCOMPARE(warnings(window.dialogs), QStringList{"Feedback|" + warning});
    // The form keeps what was typed.
    QCOMPARE(fs.ui->feedbackName->text(), name);
    QCOMPARE(fs.ui->feedbackComments->toPlainText(), comments);
}

void TestFSFeedback::browseShowsQuotedNamesAndCancelEmptiesThem()
{
    TestWindow window;
    FS& fs = *window.fs;
    // One list is queued for the first Browse. The second Browse finds none left, as a Cancel
    // would, and must empty both the field and the list.
    window.dialogs.fileLists << QStringList{"/data/a.txt", "/other/b.log"};
    fs.ui->feedbackBrowseButton->click();
    QCOMPARE(window.dialogs.lastDirectory, QDir::homePath());
    // Each base name is quoted and followed by a blank: two files give "\"a.txt\" \"b.log\" ". The
    // full paths stay in feedbackAttachments.
    QCOMPARE(fs.ui->feedbackAttachment->text(), QStringLiteral("\"a.txt\" \"b.log\" "));
    QCOMPARE(fs.feedbackAttachments, (QStringList{"/data/a.txt", "/other/b.log"}));
    fs.ui->feedbackBrowseButton->click();
    QVERIFY(fs.ui->feedbackAttachment->text().isEmpty());
    QVERIFY(fs.feedbackAttachments.isEmpty());
}

void TestFSFeedback::aMailArrivesWithItsBodyAndAttachments()
{
    MailServer server("ok");
    QVERIFY(server.port > 0);
    configure(server.port, writePasswordFile(server.filePath("password"), QFile::ReadOwner | QFile::WriteOwner));
    QFile first(server.filePath("a.txt"));
    QVERIFY(first.open(QIODevice::WriteOnly));
    first.write("first attachment\n");
    first.close();
    QFile second(server.filePath("b.log"));
    QVERIFY(second.open(QIODevice::WriteOnly));
    // 3000 bytes of 0x01 give a binary attachment, next to the text one.
    second.write(QByteArray(3000, '\x01'));
    second.close();

    TestWindow window;
    FS& fs = *window.fs;
    const QString comments = "The trace table could show the frame time in microseconds as well.";
    fillForm(fs, comments);
    fs.ui->feedbackType->setCurrentText("Report a possible bug");
    window.dialogs.fileLists << QStringList{first.fileName(), second.fileName()};
    fs.ui->feedbackBrowseButton->click();
    fs.ui->feedbackSubmitButton->click();
    QVERIFY(waitForOutcome(window.dialogs, 0));
    // The success box is recorded as kind "ask", not "warning".
    QCOMPARE(window.dialogs.records.last().kind, QStringLiteral("ask"));
    QCOMPARE(window.dialogs.records.last().text, QStringLiteral("Feedback sent !"));

    const QJsonObject mail = server.mail();
    QString subject;
    // Each header arrives as a [name, value] pair; the last Subject found wins.
    for (const QJsonValue& header : mail.value("headers").toArray())
        if (header.toArray().at(0).toString() == "Subject")
            subject = header.toArray().at(1).toString();
    QCOMPARE(subject, QStringLiteral("Report a possible bug"));
    // Organization, Email and Phone were left empty, so each shows "none".
    const QString expected = "Sender : Ferroscope v1.7.0\nName : Ada Lovelace\nOrganization : none\n"
                             "Email : none\nPhone : none\nBody : \n" +
                             comments + "\n";
    // The mail's text part ends with the line end that closes it on the wire.
    QCOMPARE(textPart(mail).replace("\r\n", "\n"), expected + "\n");
    QStringList names;
    for (const QJsonValue& part : mail.value("parts").toArray())
        if (!part.toObject().value("fileName").isNull())
            names << part.toObject().value("fileName").toString();
    QCOMPARE(names, (QStringList{"a.txt", "b.log"}));
    QVERIFY(server.log().contains("MAIL feedback"));
    QVERIFY(server.log().contains("RCPT support@example.com"));

    // The password went to the server, and nowhere else.
    QVERIFY(server.log().contains("AUTH feedback " + kPassword + " ok"));
    // A non-empty log proves the debug messages reached recordMessage, so the loop below searches
    // real lines.
    QVERIFY(!g_log.isEmpty());
    const QString base64 = QString::fromLatin1(kPassword.toUtf8().toBase64());
    for (const QString& line : qAsConst(g_log))
        QVERIFY2(!line.contains(kPassword) && !line.contains(base64), qPrintable(line));
    for (QLineEdit* edit : fs.findChildren<QLineEdit*>())
        QVERIFY(!edit->text().contains(kPassword));
    for (QLabel* label : fs.findChildren<QLabel*>())
        QVERIFY(!label->text().contains(kPassword) && !label->text().contains(base64));
    for (const RecordingDialogs::Record& record : window.dialogs.records)
        QVERIFY(!record.text.contains(kPassword));
}

// Each failure reaches the user as a warning titled "Feedback" with its
// reason (a refused login has the client's box of the server's reply before
// it), and no mail is taken.
void TestFSFeedback::failedSendsAreReportedAndSendNothing_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("text");
    const QString failed = QStringLiteral("The feedback could not be sent.");
    QTest::newRow("535 to the login") << "refuse" << failed;
    // The server presents its certificate with the unknown authority that
    // signed it.
    QTest::newRow("untrusted certificate")
        << "untrusted" << failed + '\n' + QSslError(QSslError::SelfSignedCertificateInChain).errorString();
    // With nothing listening, the reason is the system's text for ECONNREFUSED in the local
    // encoding.
    QTest::newRow("closed port") << "" << failed + '\n' + QString::fromLocal8Bit(std::strerror(ECONNREFUSED));
}

void TestFSFeedback::failedSendsAreReportedAndSendNothing()
{
    QFETCH(QString, mode);
    QFETCH(QString, text);
    QTemporaryDir folder;
    std::unique_ptr<MailServer> server;
    int port = 0;
    // An empty mode starts no server, so the connection is refused.
    if (mode.isEmpty()) {
        // A port of the test's own on which nothing listens.
        port = testsupport::freePort();
    } else {
        server = std::make_unique<MailServer>(mode);
        port = server->port;
    }
    QVERIFY(port > 0);
    configure(port, writePasswordFile(folder.filePath("password"), QFile::ReadOwner | QFile::WriteOwner));
    TestWindow window;
    fillForm(*window.fs, kFifty);
    window.fs->ui->feedbackSubmitButton->click();
    QVERIFY(waitForOutcome(window.dialogs, 0));
    QVERIFY2(warnings(window.dialogs).contains("Feedback|" + text), qPrintable(warnings(window.dialogs).join('\n')));
    // When a server ran, it must have no mail and no MAIL command: the failure came before any
    // envelope.
    if (server) {
        QVERIFY(!server->hasMail());
        for (const QString& line : server->log())
            QVERIFY2(!line.startsWith("MAIL"), qPrintable(line));
    }
}

// The server's close arrives while a box of the send is open: the refusal's
// box, or the window's "sent" box.
void TestFSFeedback::aServerThatHangsUpWhileABoxIsOpenIsToldOnce_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QStringList>("boxes");
    // "reject" answers 554 and then closes. The client's "SMTP client" box comes first, then the
    // window's single "Feedback" warning.
    QTest::newRow("554, then the close") << "reject" << QStringList{"SMTP client", "Feedback"};
    QTest::newRow("the close after QUIT") << "ok" << QStringList{"Feedback"};
}

void TestFSFeedback::aServerThatHangsUpWhileABoxIsOpenIsToldOnce()
{
    QFETCH(QString, mode);
    QFETCH(QStringList, boxes);
    MailServer server(mode);
    QVERIFY(server.port > 0);
    QTemporaryDir folder;
    configure(server.port, writePasswordFile(folder.filePath("password"), QFile::ReadOwner | QFile::WriteOwner));
    ModalDialogs dialogs;
    // The FS is built directly so ModalDialogs replaces TestWindow's dialogs; board detection
    // stays off.
    FSSeams seams;
    seams.dialogs = &dialogs;
    seams.boardDetection = false;
    FS fs(nullptr, seams);
    dialogs.window = &fs;
    fillForm(fs, kFifty);
    fs.ui->feedbackSubmitButton->click();
    QVERIFY(waitForOutcome(dialogs, 0));
    // Every box's loop saw the mail link closed within its time.
    QVERIFY(dialogs.allClosedInTime);
    QStringList titles;
    for (const RecordingDialogs::Record& record : dialogs.records)
        titles << record.title;
    // The titles must match exactly, so the close adds no second box.
    QCOMPARE(titles, boxes);
    QCOMPARE(server.hasMail(), mode == "ok");
}

void TestFSFeedback::anUnconfiguredAccountSendsNothing()
{
    MailServer server("ok");
    QTemporaryDir folder;
    // One password file serves all three rounds; only the account changes.
    const QString password = writePasswordFile(folder.filePath("password"), QFile::ReadOwner | QFile::WriteOwner);
    // Each value in turn missing from an otherwise complete account.
    for (const char* key : {"host", "user", "recipient"}) {
        // Each round clears the store, writes the full account, then removes one key, so exactly
        // one value is missing.
        testStore().clear();
        configure(server.port, password);
        testStore().remove(QStringLiteral("Feedback/") + key);
        TestWindow window;
        fillForm(*window.fs, kFifty);
        window.fs->ui->feedbackSubmitButton->click();
        QCOMPARE(warnings(window.dialogs), QStringList{"Feedback|" + kNotConfigured});
    }
    // The 200 ms wait leaves time for a late connection to show up in the server's log.
    QTest::qWait(200);
    QVERIFY(server.log().isEmpty());
}

void TestFSFeedback::aPasswordFileOpenToOthersIsRefused_data()
{
    QTest::addColumn<int>("permissions");
    QTest::addColumn<bool>("accepted");
    // Owner-only modes pass, including read-only 0400. Any group or other bit, read or write, is
    // refused.
    QTest::newRow("0600") << int(QFile::ReadOwner | QFile::WriteOwner) << true;
    QTest::newRow("0400") << int(QFile::ReadOwner) << true;
    QTest::newRow("0644") << int(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther) << false;
    QTest::newRow("0640") << int(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup) << false;
    QTest::newRow("0602") << int(QFile::ReadOwner | QFile::WriteOwner | QFile::WriteOther) << false;
}

void TestFSFeedback::aPasswordFileOpenToOthersIsRefused()
{
    QFETCH(int, permissions);
    QFETCH(bool, accepted);
    QTemporaryDir folder;
    const QString path = writePasswordFile(folder.filePath("password"), QFile::Permissions(permissions));
    QString error;
    // The file holds the password plus a newline, yet the result must equal kPassword, so the
    // newline is dropped. On refusal the result is empty and error is set.
    const QString password = FeedbackPassword::readFile(path, &error);
    QCOMPARE(password, accepted ? kPassword : QString());
    QCOMPARE(error.isEmpty(), accepted);
    if (accepted)
        return;

    // Through the form: refused before any connection.
    MailServer server("ok");
    configure(server.port, path);
    TestWindow window;
    fillForm(*window.fs, kFifty);
    window.fs->ui->feedbackSubmitButton->click();
    const QStringList shown = warnings(window.dialogs);
    QCOMPARE(shown.size(), 1);
    // The single warning is the not-configured text, then a newline and the file's reason.
    QVERIFY2(shown.first().startsWith("Feedback|" + kNotConfigured + "\n"), qPrintable(shown.first()));
    QTest::qWait(200);
    QVERIFY(server.log().isEmpty());
}

// Runs where a Secret Service answers: ctest starts this function alone as
// tst_fsfeedback_keyring, in a D-Bus session of its own with
// gnome-keyring-daemon, and sets QUENDRIX_KEYRING_SESSION there.
void TestFSFeedback::keyringRoadSendsWithTheStoredPassword()
{
#ifndef FEEDBACK_KEYCHAIN
    QSKIP("built without QtKeychain: the password comes from a file only");
#else
    // Skips unless the keyring session variable is set.
    if (qEnvironmentVariableIsEmpty("QUENDRIX_KEYRING_SESSION"))
        QSKIP("needs a Secret Service; ctest runs it as tst_fsfeedback_keyring");
    MailServer server("ok");
    QVERIFY(server.port > 0);
    // Stored as the user's keyring tool would store it.
    QKeychain::WritePasswordJob store(QLatin1String(FeedbackPassword::kKeyringService));
    // QtKeychain jobs delete themselves on finish by default. This one lives on the stack, so that
    // is turned off.
    store.setAutoDelete(false);
    store.setKey("feedback");
    store.setTextData(kPassword);
    // The spy exists before start(), so a finished signal emitted early is still caught.
    QSignalSpy stored(&store, &QKeychain::Job::finished);
    store.start();
    QVERIFY(stored.wait(kBound));
    // A keyring that refuses the password skips the test instead of failing it.
    if (store.error() != QKeychain::NoError)
        QSKIP(qPrintable("the keyring took no password: " + store.errorString()));

    // With no password file configured, the password can only come from the keyring; the AUTH line
    // proves it was used.
    configure(server.port, QString());
    TestWindow window;
    fillForm(*window.fs, kFifty);
    window.fs->ui->feedbackSubmitButton->click();
    QVERIFY(waitForOutcome(window.dialogs, 0));
    QCOMPARE(window.dialogs.records.last().text, QStringLiteral("Feedback sent !"));
    QVERIFY(server.log().contains("AUTH feedback " + kPassword + " ok"));
#endif
}

int main(int argc, char** argv)
{
    // Passed to runWindowTest and kept for the whole run.
    QTemporaryDir home;
    return runWindowTest<TestFSFeedback>(argc, argv, home);
}

#include "tst_fsfeedback.moc"
