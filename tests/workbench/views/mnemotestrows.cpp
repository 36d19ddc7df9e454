/*
 * Builds the shared design that mnemonic tests start from, and adds Mnemonic rows to it. It also
 * provides helpers for the test icon's resource path and for the texts of a row.
 */
#include "mnemotestrows.h"

MnemoDesign::MnemoDesign()
{
    initDesignTestResources();
    const QPersistentModelIndex network = builder.network();
    const QPersistentModelIndex segment = builder.segment(network, 0);
    // Each step nests under the one before it (network, segment, station 1, output variable, Data
    // Rendering), and persistent indexes keep these handles valid while tests insert rows.
    station = builder.station(segment, 1);
    variable = builder.outputVariable(station, QStringLiteral("0x0100"));
    rendering = builder.add(variable, MainDTModel::DataRendering, QStringLiteral("Temperatures"));
}

QPersistentModelIndex MnemoDesign::mnemonic(const QString& name, const QString& type, const QString& endianness,
                                            int start, int stop, const QString& pixmap,
                                            const QModelIndex& parentRendering)
{
    const QModelIndex parent = parentRendering.isValid() ? parentRendering : QModelIndex(rendering);
    // The bit range is rounded up to whole bytes: start 0 and stop 9 give 10 bits, and (10 + 7) /
    // 8 = 2, written to column 65 as "2".
    const int size = (stop - start + 1 + 7) / 8;
    return builder.add(parent, MainDTModel::Mnemonic, name,
                       {{59, type}, {60, endianness}, {61, QStringLiteral("deg C")}, {62, pixmap},
                        {63, start}, {64, stop}, {65, QString::number(size)}});
}

QString mnemoIconPath()
{
    return QStringLiteral(":/images/images/icon_mnemo_48x48.png");
}

QStringList rowTexts(const QAbstractItemModel& model, int row)
{
    QStringList texts;
    // Indexes are taken under the root, so only top-level rows and the root's column count are
    // read.
    for (int column = 0; column < model.columnCount(); ++column)
        texts << model.index(row, column).data().toString();
    return texts;
}
