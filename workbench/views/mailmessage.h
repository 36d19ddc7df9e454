#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The feedback e-mail as it goes on the wire after DATA: a multipart/mixed
// message with a boundary drawn for it that its text does not hold ("frontier-"
// and 16 hexadecimal digits), a UTF-8 text part and one base64 part
// per attachment, with CRLF line ends and every line that begins with a
// period given one more (so the body can never end the data early).
namespace MailMessage {

struct Attachment {
    QString fileName; // without directories
    QByteArray bytes;
};

// CR and LF removed: a header value or an address stays on its own line.
QString oneLine(const QString& value);

// Base64 in lines of at most 76 characters, each ended by CRLF.
QByteArray base64Lines(const QByteArray& bytes);

QByteArray build(const QString& from, const QString& to, const QString& subject, const QString& body,
                 const QList<Attachment>& attachments);

} // namespace MailMessage
