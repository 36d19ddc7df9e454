#pragma once

// The boards of one test in place of the program's, while it lives: a board
// file of its own named by QDX_BOARDS, the previous one named again after.
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

#include <string>

struct BoardFile {
    const QByteArray previous = qgetenv("QDX_BOARDS");
    QTemporaryDir dir;
    explicit BoardFile(const std::string& lines)
    {
        QFile file(dir.path() + QStringLiteral("/boards"));
        if (file.open(QIODevice::WriteOnly))
            file.write(lines.c_str());
        qputenv("QDX_BOARDS", file.fileName().toLocal8Bit());
    }
    ~BoardFile() { qputenv("QDX_BOARDS", previous); }
};
