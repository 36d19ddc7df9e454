/*
 * Reads the feedback account from the "Feedback" group of the Ferroscope settings, trimming every
 * field except passwordFile, and tells whether enough of it is set for a mail to be sent.
 */
#include "feedbackaccount.h"

#include "suitesettings.h"

FeedbackAccount FeedbackAccount::fromSettings()
{
    SuiteSettings settings(SuiteSettings::Ferroscope);
    settings.beginGroup(QStringLiteral("Feedback"));
    FeedbackAccount account;
    account.host = settings.value(QStringLiteral("host")).toString().trimmed();
    bool ok = false;
    // A missing port reads as 465. A port that is set but is not a number becomes 0, which
    // isComplete rejects.
    const int port = settings.value(QStringLiteral("port"), kDefaultPort).toInt(&ok);
    account.port = ok ? port : 0;
    account.user = settings.value(QStringLiteral("user")).toString().trimmed();
    account.recipient = settings.value(QStringLiteral("recipient")).toString().trimmed();
    account.passwordFile = settings.value(QStringLiteral("passwordFile")).toString();
    return account;
}

bool FeedbackAccount::isComplete() const
{
    return !host.isEmpty() && port > 0 && port <= 65535 && !user.isEmpty() && !recipient.isEmpty();
}
