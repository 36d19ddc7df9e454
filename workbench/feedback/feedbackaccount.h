#pragma once

#include <QString>

// The account the feedback form sends through, kept in the settings group
// "Feedback" of the workbench's settings (SuiteSettings::Ferroscope): the SMTP
// host, its implicit-TLS port, the user (also the sender address) and the
// recipient mailbox. The password is not here: FeedbackPassword reads it
// from the desktop keyring, or from the owner-only file that
// "Feedback/passwordFile" names, when a mail is sent.
struct FeedbackAccount {
    static constexpr int kDefaultPort = 465;

    QString host;
    int port = kDefaultPort;
    QString user;
    QString recipient;
    QString passwordFile;  // empty: the keyring

    static FeedbackAccount fromSettings();
    // True when host, port, user and recipient are all given.
    bool isComplete() const;
};
