/*
 * Gathers in one walk over every model index the stations, one producing Output Variable per
 * identifier and the Mnemonics keyed by the item above their Data Rendering; column 2 gives each
 * item's class.
 */
#include "stationxmlsources.h"

#include "designvalue.h"
#include "maindtmodel.h"

StationXmlSources StationXmlSources::collect(const MainDTModel& model)
{
    StationXmlSources sources;
    QList<QModelIndex> mnemonics;
    for (const QModelIndex& index : model.getAllIndexes()) {
        const TreeItem* item = model.getItem(index);
        switch (DesignValue::readClass(item->cell(2))) {
        case MainDTModel::Station:
            sources.stations << index;
            break;
        case MainDTModel::Mnemonic:
            mnemonics << index;
            break;
        case MainDTModel::OutputVariable: {
            bool ok = false;
            const quint16 identifier = DesignValue::readIdentifier(item->cell(32).toString(), &ok);
            if (!ok)
                break;
            auto producer = sources.producers.find(identifier);
            // On a repeated identifier the greater index wins, the one the descending query would
            // give first.
            if (producer == sources.producers.end())
                sources.producers.insert(identifier, index);
            else if (*producer < index)
                *producer = index;
            break;
        }
        default:
            break;
        }
    }
    MainDTModel::sortDescending(sources.stations);
    // Sorted before grouping so that each group keeps descending order.
    MainDTModel::sortDescending(mnemonics);
    for (const QModelIndex& mnemonic : mnemonics) {
        const TreeItem* rendering = model.getItem(mnemonic)->parent();
        // A Mnemonic without a grandparent joins no group.
        if (rendering && rendering->parent())
            sources.mnemonics[rendering->parent()] << mnemonic;
    }
    return sources;
}
