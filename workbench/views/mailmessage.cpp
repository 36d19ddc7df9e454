#include "mailmessage.h"

#include <QRandomGenerator>

namespace {

const int kBase64LineLength = 76;

// A file name as a quoted string: on one line, with '\' and '"' escaped.
QByteArray quotedFileName(const QString& name)
{
    QByteArray quoted = MailMessage::oneLine(name).toUtf8();
    quoted.replace('\\', "\\\\").replace('"', "\\\"");
    return '"' + quoted + '"';
}

// The body's own line ends, whatever they were, become line feeds.
QByteArray bodyLines(const QString& body)
{
    QByteArray bytes = body.toUtf8();
    bytes.replace("\r\n", "\n").replace('\r', '\n');
    return bytes;
}

// A boundary that no line of the text can hold: a fixed word could be
// typed in a comment and end the text part there. Base64 lines never begin
// with "--", so only the text need be checked; a random part makes a second
// draw all but never needed.
QByteArray boundaryFor(const QByteArray& text)
{
    for (;;) {
        const quint64 draw = QRandomGenerator::global()->generate64();
        const QByteArray boundary = "frontier-" + QByteArray::number(draw, 16).rightJustified(16, '0');
        if (!text.contains(boundary))
            return boundary;
    }
}

} // namespace

namespace MailMessage {

QString oneLine(const QString& value)
{
    QString line = value;
    line.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    return line;
}

QByteArray base64Lines(const QByteArray& bytes)
{
    const QByteArray encoded = bytes.toBase64();
    QByteArray lines;
    lines.reserve(encoded.size() + encoded.size() / kBase64LineLength * 2 + 2);
    for (int at = 0; at < encoded.size(); at += kBase64LineLength)
        lines += encoded.mid(at, kBase64LineLength) + "\r\n";
    return lines;
}

QByteArray build(const QString& from, const QString& to, const QString& subject, const QString& body,
                 const QList<Attachment>& attachments)
{
    // Built with line feeds, turned into CRLF at the end; base64 lines are
    // added afterwards, already in CRLF.
    const QByteArray text = bodyLines(body);
    const QByteArray boundary = boundaryFor(text);
    QByteArray head;
    head += "To: " + oneLine(to).toUtf8() + '\n';
    head += "From: " + oneLine(from).toUtf8() + '\n';
    head += "Subject: " + oneLine(subject).toUtf8() + '\n';
    head += "MIME-Version: 1.0\n";
    head += "Content-Type: multipart/mixed; boundary=" + boundary + "\n\n";
    head += "--" + boundary + "\n";
    head += "Content-Type: text/plain; charset=UTF-8\n\n";
    head += text + "\n\n";
    QByteArray message = head.replace('\n', "\r\n");

    for (const Attachment& attachment : attachments) {
        message += "--" + boundary + "\r\n";
        message += "Content-Type: application/octet-stream\r\n";
        message += "Content-Disposition: attachment; filename=" + quotedFileName(attachment.fileName) + ";\r\n";
        message += "Content-Transfer-Encoding: base64\r\n\r\n";
        message += base64Lines(attachment.bytes);
    }
    message += "--" + boundary + "--\r\n";

    // Transparency: a line that begins with a period gets one more.
    if (message.startsWith('.'))
        message.prepend('.');
    message.replace("\r\n.", "\r\n..");
    return message;
}

} // namespace MailMessage
