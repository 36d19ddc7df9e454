#include "maindtmodel.h"

// The items that point at a removed variable, channel or output message by
// number are cleaned up by the dependency rules. Until those rules are in
// place nothing else is removed with an item: the removal of the item itself
// and of its children is complete without them.

bool MainDTModel::removeVariableIdxDependancies(const QModelIndex&)
{
    return false;
}

bool MainDTModel::removeChannelEmissionDependancies(const QModelIndex&, quint8)
{
    return false;
}

void MainDTModel::removeInputMessages(const QModelIndex&)
{
}
