// The feedback form of the contact page: attachments, the checks of the
// fields, and one mail per submit through the configured account.
#include "FS.h"

#include "dialogprovider.h"
#include "feedbackaccount.h"
#include "feedbackpassword.h"
#include "smtp.h"
#include "ui_FS.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>

namespace {

const char* const kBoxTitle = "Feedback";
constexpr int kMinBodyLength = 50;
constexpr int kTimeoutMs = 30000;

// Both patterns must match the whole field, whatever its case.
bool matchesWhole(const QString& pattern, const QString& text)
{
    const QRegularExpression expression(QRegularExpression::anchoredPattern(pattern),
                                        QRegularExpression::CaseInsensitiveOption);
    return expression.match(text).hasMatch();
}

bool isEmailAddress(const QString& text)
{
    return matchesWhole(QStringLiteral(R"(\b[A-Z0-9._%+-]+@[A-Z0-9.-]+\.[A-Z]{2,4}\b)"), text);
}

// A French number: 0 and nine digits, or +33 / 0033 and the nine digits;
// the pairs may be separated by single blanks.
bool isPhoneNumber(const QString& text)
{
    return matchesWhole(QStringLiteral(R"(^((\+|00)33\s?|0)[1-9](\s?\d{2}){4}$)"), text);
}

QString orNone(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("none") : text;
}

} // namespace

void FS::onFeedbackBrowseClicked()
{
    feedbackAttachments.clear();
    feedbackAttachments = dialogProvider->openFileNames(this, QDir::homePath());
    QString shown;
    for (const QString& path : qAsConst(feedbackAttachments))
        shown += QLatin1Char('"') + QFileInfo(path).fileName() + QStringLiteral("\" ");
    ui->feedbackAttachment->setText(shown);
}

// The checks in their order; the first refusal is shown and ends them.
bool FS::feedbackFieldsAccepted(QString* body)
{
    const QString title = QLatin1String(kBoxTitle);
    const QString name = ui->feedbackName->text();
    if (name.isEmpty()) {
        dialogProvider->warning(this, title,
                                tr("Impossible to send the feedback. The 'Name' field can't be empty."));
        return false;
    }
    const QString comments = ui->feedbackComments->toPlainText();
    if (comments.size() < kMinBodyLength) {
        dialogProvider->warning(
            this, title, tr("Impossible to send the feedback. The message body must contain at least 50 characters."));
        return false;
    }
    const QString email = ui->feedbackEmail->text();
    if (!email.isEmpty() && !isEmailAddress(email)) {
        dialogProvider->warning(this, title, tr("Impossible to send the feedback. The 'Email' field is not correct."));
        return false;
    }
    const QString phone = ui->feedbackPhone->text();
    if (!phone.isEmpty() && !isPhoneNumber(phone)) {
        dialogProvider->warning(this, title, tr("Impossible to send the feedback. The 'Phone' field is not correct."));
        return false;
    }
    *body = QStringLiteral("Sender : Ferroscope v1.7.0\n") + QStringLiteral("Name : ") + name + QLatin1Char('\n') +
            QStringLiteral("Organization : ") + orNone(ui->feedbackOrganization->text()) + QLatin1Char('\n') +
            QStringLiteral("Email : ") + orNone(email) + QLatin1Char('\n') + QStringLiteral("Phone : ") +
            orNone(phone) + QLatin1Char('\n') + QStringLiteral("Body : \n") + comments + QLatin1Char('\n');
    return true;
}

// Nothing is built in: without a complete account in the settings and a
// password from the keyring or the owner-only file, nothing is sent.
void FS::onFeedbackSubmitClicked()
{
    QString body;
    if (!feedbackFieldsAccepted(&body))
        return;
    sendFeedback(body);
}

void FS::sendFeedback(const QString& body)
{
    const FeedbackAccount account = FeedbackAccount::fromSettings();
    if (!account.isComplete()) {
        dialogProvider->warning(this, QLatin1String(kBoxTitle), tr("Feedback is not configured."));
        return;
    }
    const QString subject = ui->feedbackType->currentText();
    const QStringList files = feedbackAttachments;
    FeedbackPassword::read(account, this, [=](const QString& password, const QString& error) {
        if (password.isEmpty()) {
            dialogProvider->warning(this, QLatin1String(kBoxTitle),
                                    tr("Feedback is not configured.") + QLatin1Char('\n') + error);
            return;
        }
        auto* smtp = new Smtp(account.user, password, account.host, account.port, kTimeoutMs, dialogProvider);
        // It deletes itself once it has told its end; a window closed before
        // that takes it along.
        smtp->setParent(this);
        connect(smtp, &Smtp::status, this,
                [this, smtp](const QString& status) { onFeedbackSent(status, smtp->failure()); });
        smtp->sendMail(account.user, account.recipient, subject, body, files);
    });
}

// A failure the client has not already shown in a box of its own is told
// here with its reason: the user can tell a refused certificate from a
// server that is down.
void FS::onFeedbackSent(const QString& status, const QString& reason)
{
    if (status == QLatin1String("Message sent")) {
        DialogProvider::Question box;
        box.parent = this;
        box.icon = QMessageBox::Information;
        box.title = QLatin1String(kBoxTitle);
        box.text = tr("Feedback sent !");
        box.buttons = QMessageBox::Ok;
        box.defaultButton = QMessageBox::Ok;
        dialogProvider->ask(box);
        return;
    }
    QString text = tr("The feedback could not be sent.");
    if (!reason.isEmpty())
        text += QLatin1Char('\n') + reason;
    dialogProvider->warning(this, QLatin1String(kBoxTitle), text);
}
