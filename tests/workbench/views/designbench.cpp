/*
 * Builds a test design by dropping items into a MainDTModel, then drives the property panel's
 * editors over it. Each drop relies on the model's indexFocused signal: Bench records the focused
 * index and hands it back as the new item. Messages from both the design and the panel reach the
 * PropertyWindow. The free helpers turn a design into comparable texts and read back written
 * station files.
 */
#include "designbench.h"

#include "designdrop.h"

#include "BusKernMemMng.h"
#include "ParseConfFile.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <memory>

Bench::Bench()
{
    initDesignTestResources();
    // Connected before any drop, since drop() returns whatever this slot last stored.
    QObject::connect(&design, &MainDTModel::indexFocused, &owner,
                     [this](const QModelIndex& index) { focused = index; });
    // The design's refusals go to the status bar, as the panel's do.
    QObject::connect(&design, &MainDTModel::statusBarMessage, &owner,
                     [this](quint8 level, const QString& text) { window.updateStatusBar(level, text); });
    network = drop("Network", QModelIndex());
    segment = drop("Segment", network);
    station = drop("Station", segment);
    station2 = drop("Station", segment);
    table = drop("Scan Table", drop("Arbiter", station));
    instruction = drop("Instruction", table);
    output = drop("Variable", station);
    output2 = drop("Variable", station2);
}

QPersistentModelIndex Bench::drop(const QString& kind, const QModelIndex& target)
{
    // Cleared so a refused drop returns an invalid index, not the previous item.
    focused = QModelIndex();
    if (!dropItem(design, kind, target))
        QTest::qFail(qPrintable("the drop of " + kind + " was refused"), __FILE__, __LINE__);
    return focused;
}

void Bench::edit(const QModelIndex& item, int row, int child, const QString& input)
{
    // The selection decides which item's panel window.value(row, child) reads.
    window.select(item);
    OpenEditor editor(delegate, window.value(row, child));
    if (!editor.widget || !editor.enter(input))
        QTest::qFail(qPrintable(QStringLiteral("no editor entry \"%1\" in row %2").arg(input).arg(row)), __FILE__,
                     __LINE__);
    editor.commit();
}

QString Bench::lastMessage() const
{
    return window.messages.isEmpty() ? QString() : window.messages.last().second;
}

QPersistentModelIndex Bench::mnemonic(const QModelIndex& owner, const QString& type)
{
    const QPersistentModelIndex added = drop("Mnemonic", drop("Data Rendering", owner));
    edit(added, 35, type);
    return added;
}

QStringList designTexts(MainDTModel& model)
{
    QStringList texts;
    for (const QString& line : dumpDesign(model)) {
        const QStringList parts = line.split('|');
        // Keeps fields 0 and 1, drops field 2 and joins the rest, so "a|b|c|d" becomes "a|b|d".
        texts << parts[0] + '|' + parts[1] + '|' + parts.mid(3).join('|');
    }
    return texts;
}

namespace {

struct ConfDeleter {
    // Frees each parsed configuration, including when the loop returns early.
    void operator()(FIP_USERCONF* conf) const { freeFipUserConf(conf); }
};

}  // namespace

QString readStationFiles(const QString& folder, int* count)
{
    const QStringList written = QDir(folder).entryList({"Station*.xml"}, QDir::Files);
    // Set before parsing, so it counts the files even when one of them is refused.
    if (count)
        *count = written.size();
    for (const QString& name : written) {
        QDX_ERROR_CODE error = 0;
        std::unique_ptr<FIP_USERCONF, ConfDeleter> conf(
            xml_to_fipuserconf(QFile::encodeName(QDir(folder).filePath(name)).constData(), &error));
        if (!conf)
            return QStringLiteral("%1: 0x%2").arg(name).arg(error, 8, 16, QLatin1Char('0'));
    }
    return QString();
}
