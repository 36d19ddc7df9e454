// Fuzz target: the SMTP reply reader on any bytes a server may send, in reads
// of any size. The replies it hands out are checked against the stream cut
// into replies here by the rule of the protocol (a line "ccc-..." goes on,
// any other line ends its reply): each one as soon as its last line is in,
// whole, in order, and none before; and the overflow mark is set exactly
// when the bytes that end no reply pass the reader's bound.
//
// Input: byte 0 gives the size of the reads (its low 7 bits + 1) and, in its
// high bit, one more read at the end of as many bytes as the bound, with no
// line end; the rest is the server's stream.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <QByteArray>
#include <QString>

#include "smtpreplybuffer.h"

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

struct Reply {
    int end;  // offset in the stream just past its last line
    QByteArray code;
    QByteArray bytes;
};

std::vector<Reply> cutIntoReplies(const QByteArray& stream)
{
    std::vector<Reply> replies;
    int start = 0;
    int pos = 0;
    for (;;) {
        int end = pos;
        while (end < stream.size() && stream.at(end) != '\n')
            ++end;
        if (end == stream.size())
            return replies;
        const QByteArray line = stream.mid(pos, end - pos);
        pos = end + 1;
        const bool goesOn = line.size() >= 4 && line.at(3) == '-';
        if (!goesOn) {
            replies.push_back({pos, line.left(3), stream.mid(start, pos - start)});
            start = pos;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int readSize = (data[0] & 0x7F) + 1;
    QByteArray stream(reinterpret_cast<const char*>(data + 1), int(size - 1));
    if (data[0] & 0x80)
        stream.append(QByteArray(SmtpReplyBuffer::kMaxReplyBytes, 'x'));
    const std::vector<Reply> expected = cutIntoReplies(stream);

    SmtpReplyBuffer buffer;
    size_t taken = 0;
    int wholeUpTo = 0;  // the stream's offset past the last reply handed out
    int received = 0;
    const int tail = (data[0] & 0x80) ? SmtpReplyBuffer::kMaxReplyBytes : 0;
    while (received < stream.size()) {
        const int readBytes = received < stream.size() - tail ? qMin(readSize, stream.size() - tail - received)
                                                                : tail;
        buffer.append(stream.mid(received, readBytes));
        received += readBytes;
        QString code;
        QString text;
        while (buffer.takeReply(&code, &text)) {
            require(taken < expected.size());
            const Reply& reply = expected[taken++];
            require(reply.end <= received);
            require(code == QString::fromUtf8(reply.code));
            require(text == QString::fromUtf8(reply.bytes));
            wholeUpTo = reply.end;
        }
        require(taken == expected.size() || expected[taken].end > received);
        require(buffer.overflowed() == (received - wholeUpTo > SmtpReplyBuffer::kMaxReplyBytes));
    }
    require(taken == expected.size());
    return 0;
}
