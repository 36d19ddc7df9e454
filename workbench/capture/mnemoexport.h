// The export of sampled Mnemonic series: one file per Mnemonic, as
// comma-separated values, JSON or tab-separated values, each entry a sample
// time and the value, repeated values left out.
#ifndef QUENDRIX_MNEMOEXPORT_H
#define QUENDRIX_MNEMOEXPORT_H

#include <functional>

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

class MnemoExport
{
public:
    enum FileType { Csv = 1, Json = 2, Tsv = 3 };
    enum Answer { Yes, YesToAll, No, NoToAll, Abort };

    struct Series
    {
        Series(const QString& name, const QList<QVariant>& values, const QString& owner = QString())
            : name(name), values(values), owner(owner)
        {
        }
        QString name;            // the Mnemonic's name, which names its file
        QList<QVariant> values;  // entry i belongs to sample time i
        QString owner;           // its variable's identifier or its message's addresses
    };
    // Asked for a file that exists, with the answer remembered so far.
    typedef std::function<Answer(const QString& fileName, Answer remembered)> AskOverwrite;
    typedef std::function<void(int percent)> Progress;

    // Writes the files into `directory`; 0 when done (also for no series), -1
    // when interrupted: the overwrite question aborted, or a file could not
    // be written (files written before stay, and a file not written keeps
    // its previous contents).
    static int generate(const QString& directory, int fileType, const QStringList& times, const QList<Series>& series,
                        const AskOverwrite& ask, const Progress& progress);

    static QString extension(int fileType);
    // The name as one file-name component: separators, NUL and control
    // characters become "_", and "", "." and ".." become "_", so that no name
    // reaches outside the chosen directory.
    static QString fileName(const QString& name);
    // The file names of one export, without extension: each series' name,
    // and where two series would share a file, "_" and its owner after it
    // (then "_2", "_3", ... while still shared), so that no file of the
    // export replaces another.
    static QStringList fileNames(const QList<Series>& series);
    // The entries of one file: (time, value text as written) pairs.
    static QList<QPair<QString, QString>> entries(const QStringList& times, const QList<QVariant>& values,
                                                  bool json);
    // The text of one value: integers with all their digits, Float to 6
    // significant digits, Double to the shortest text that reads back the
    // same, Bool as 1 and 0 (true and false in JSON), anything else 0.
    static QString valueText(const QVariant& value, bool json);
};

#endif
