#include "wholefile.h"

#include <QSaveFile>

namespace {

// Writes until every byte is written or the system refuses one. A write
// that the disk takes only in part (it filled up, or met a size limit)
// comes back short without a reason; the write of the rest that follows
// is refused with it (no space left on the device, file too large).
bool writeAll(QSaveFile& file, const QByteArray& bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

}  // namespace

namespace WholeFile {

bool write(const QString& path, const QByteArray& bytes, QString* reason)
{
    QSaveFile file(path);
    // Unbuffered: each write reaches the system at once, so its refusal
    // carries the system's reason.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        *reason = file.errorString();
        return false;
    }
    if (!writeAll(file, bytes) || !file.flush()) {
        *reason = file.errorString();
        file.cancelWriting();
        file.commit();
        return false;
    }
    if (!file.commit()) {
        *reason = file.errorString();
        return false;
    }
    return true;
}

}  // namespace WholeFile
