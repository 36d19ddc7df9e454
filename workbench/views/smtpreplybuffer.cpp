/*
 * Gathers an SMTP server's raw bytes and cuts whole, possibly multi-line, replies off the front;
 * append only grows the buffer.
 */
#include "smtpreplybuffer.h"

void SmtpReplyBuffer::append(const QByteArray& bytes)
{
    m_pending += bytes;
}

bool SmtpReplyBuffer::takeReply(QString* code, QString* text)
{
    int lineStart = 0;
    for (;;) {
        const int lineEnd = m_pending.indexOf('\n', lineStart);
        if (lineEnd < 0)
            return false;
        // The line lacks its '\n' but may keep a '\r'; the text handed out keeps every line with
        // its ending.
        const QByteArray line = m_pending.mid(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        // "250-..." goes on; "250 ..." or a bare "250" is the last line.
        if (line.size() > 3 && line.at(3) == '-')
            continue;
        *code = QString::fromUtf8(line.left(3));
        *text = QString::fromUtf8(m_pending.left(lineStart));
        m_pending.remove(0, lineStart);
        return true;
    }
}
