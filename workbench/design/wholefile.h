#pragma once

#include <QByteArray>
#include <QString>

// Writes a file in one piece through a temporary file that replaces the
// target only when every byte reached the disk: a write that fails (a full
// disk, a size limit) leaves the previous file as it was. A buffered write
// that the disk could not take is not always reported by QSaveFile::commit(),
// so the byte count of the write and the flush are checked as well.
namespace WholeFile {

// False with the reason in *reason when the file could not be written.
bool write(const QString& path, const QByteArray& bytes, QString* reason);

}  // namespace WholeFile
