/*
 * Writes one file per series into a directory. fileNames turns the series' names into file names
 * that are unique within the export, and entries drops empty samples and repeated values.
 * valueText gives each value its text, and jsonDocument or textDocument lays the entries out.
 * writeFile commits each file through QSaveFile. generate asks before replacing any file that
 * exists, remembers an "all" answer for the rest of the export, and reports progress after each
 * series.
 */
#include "mnemoexport.h"

#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QSet>

#include <cmath>

#include "mnemocodec.h"

namespace {

// A sample without a value (invalid or null) writes no entry and never becomes the previous value
// that repeats are compared with.
bool isWritten(const QVariant& value)
{
    return value.isValid() && !value.isNull();
}

QByteArray jsonString(const QString& text)
{
    QByteArray out("\"");
    for (const QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            out += '\\';
        if (c.unicode() < 0x20)
            out += QString::asprintf("\\u%04x", c.unicode()).toLatin1();
        else
            out += QString(c).toUtf8();
    }
    return out + '"';
}

// The layout of an indented JSON document, written by hand so that 64-bit
// integers keep every digit (a JSON document object would hold them as
// doubles).
QByteArray jsonDocument(const QList<QPair<QString, QString>>& entries)
{
    QByteArray out("[\n");
    for (int i = 0; i < entries.size(); ++i) {
        out += "    {\n        \"time\": " + jsonString(entries[i].first) + ",\n";
        // The value goes in unquoted, exactly as valueText made it (a number, true, false or
        // null), so a 64-bit integer keeps every digit.
        out += "        \"value\": " + entries[i].second.toLatin1() + "\n    }";
        // Every entry but the last ends with a comma; an empty list gives "[\n]\n".
        out += i + 1 < entries.size() ? ",\n" : "\n";
    }
    return out + "]\n";
}

QByteArray textDocument(const QList<QPair<QString, QString>>& entries, char separator)
{
    // One line per entry, the time and then the value text, with no header line.
    QByteArray out;
    for (const auto& entry : entries)
        out += entry.first.toUtf8() + separator + entry.second.toUtf8() + '\n';
    return out;
}

bool writeFile(const QString& path, const QByteArray& contents, bool text)
{
    QSaveFile file(path);
    // Text mode turns '\n' into the platform's line ending for CSV and TSV; JSON is written byte
    // for byte.
    if (!file.open(text ? QIODevice::WriteOnly | QIODevice::Text : QIODevice::WriteOnly))
        return false;
    // A short write cancels the save, so a file already at `path` keeps its previous contents.
    if (file.write(contents) != contents.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace

QString MnemoExport::extension(int fileType)
{
    switch (fileType) {
    case Json:
        return QStringLiteral(".json");
    case Tsv:
        return QStringLiteral(".tsv");
    default:
        return QStringLiteral(".csv");
    }
}

QString MnemoExport::fileName(const QString& name)
{
    QString safe = name;
    for (QChar& c : safe)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char('_');
    if (safe.isEmpty() || safe == QLatin1String(".") || safe == QLatin1String(".."))
        safe = QStringLiteral("_");
    return safe;
}

QStringList MnemoExport::fileNames(const QList<Series>& series)
{
    QStringList bases;
    for (const Series& s : series)
        bases.append(fileName(s.name));
    QStringList names;
    QSet<QString> used;
    for (int i = 0; i < series.size(); ++i) {
        QString name = bases.at(i);
        // The owner is added to every series whose name is shared, the first one included: two
        // "Speed" series owned by 12 and 34 give "Speed_12" and "Speed_34". Shared names without
        // an owner go on to the numbering below and give "Speed" and "Speed_2".
        if (bases.count(name) > 1 && !series.at(i).owner.isEmpty())
            name += QLatin1Char('_') + fileName(series.at(i).owner);
        const QString wanted = name;
        for (int n = 2; used.contains(name); ++n)
            name = wanted + QLatin1Char('_') + QString::number(n);
        used.insert(name);
        names.append(name);
    }
    return names;
}

QString MnemoExport::valueText(const QVariant& value, bool json)
{
    switch (value.userType()) {
    case QMetaType::Bool:
        return json ? (value.toBool() ? QStringLiteral("true") : QStringLiteral("false"))
                    : (value.toBool() ? QStringLiteral("1") : QStringLiteral("0"));
    case QMetaType::Int:
    case QMetaType::LongLong:
        return QString::number(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QString::number(value.toULongLong());
    case QMetaType::Float: {
        const float f = value.toFloat();
        // Outside JSON, a non-finite value is written as QString::number's text for it.
        if (json && !std::isfinite(f))
            return QStringLiteral("null"); // JSON has no such number
        return QString::number(double(f), 'g', 6);
    }
    case QMetaType::Double: {
        const double d = value.toDouble();
        if (json && !std::isfinite(d))
            return QStringLiteral("null");
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    default:
        return QStringLiteral("0");
    }
}

QList<QPair<QString, QString>> MnemoExport::entries(const QStringList& times, const QList<QVariant>& values, bool json)
{
    QList<QPair<QString, QString>> list;
    QVariant previous;
    // Values past the last sample time are ignored, and a series that never changed (no values)
    // gives an empty file.
    const int n = qMin(times.size(), values.size());
    for (int i = 0; i < n; ++i) {
        const QVariant& value = values.at(i);
        if (!isWritten(value))
            continue;
        // Only consecutive repeats are dropped, and empty samples between them do not break a
        // repeat: the values 5, null, 5, 7 write only 5 at time 0 and 7 at time 3.
        if (isWritten(previous) && MnemoCodec::sameValue(previous, value))
            continue;
        previous = value;
        list.append(qMakePair(times.at(i), valueText(value, json)));
    }
    return list;
}

int MnemoExport::generate(const QString& directory, int fileType, const QStringList& times, const QList<Series>& series,
                          const AskOverwrite& ask, const Progress& progress)
{
    // The answer starts as No. ask is called for each existing file and is given the last answer,
    // until YesToAll or NoToAll stops further questions.
    Answer remembered = No;
    const bool json = fileType == Json;
    const QStringList names = fileNames(series);
    for (int i = 0; i < series.size(); ++i) {
        const QString name = names.at(i) + extension(fileType);
        const QString path = directory + QLatin1Char('/') + name;
        bool write = true;
        if (QFileInfo::exists(path) && remembered != YesToAll && remembered != NoToAll) {
            remembered = ask(name, remembered);
            if (remembered == Abort)
                return -1;
        }
        if (QFileInfo::exists(path))
            write = remembered == Yes || remembered == YesToAll;
        if (write) {
            const QList<QPair<QString, QString>> list = entries(times, series[i].values, json);
            const QByteArray contents = json ? jsonDocument(list) : textDocument(list, fileType == Tsv ? '\t' : ',');
            if (!writeFile(path, contents, !json))
                return -1;
        }
        if (progress)
            progress(int(std::lround(double(i) / series.size() * 100)));
    }
    return 0;
}
