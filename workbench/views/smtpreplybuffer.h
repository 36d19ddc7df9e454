#pragma once

#include <QByteArray>
#include <QString>

// Collects an SMTP server's bytes into whole replies. A reply may span many
// lines ("250-..." up to the last "250 ...") and many reads; it is handed out
// only once its last line is there.
class SmtpReplyBuffer
{
public:
    // A reply longer than this is not an SMTP server talking.
    static const int kMaxReplyBytes = 64 * 1024;

    void append(const QByteArray& bytes);

    // Takes the oldest whole reply: its code (the first three characters of
    // its last line) and all its lines. False while none is whole.
    bool takeReply(QString* code, QString* text);

    // Bytes that do not end a reply have gone past kMaxReplyBytes.
    bool overflowed() const { return m_pending.size() > kMaxReplyBytes; }

private:
    QByteArray m_pending;
};
