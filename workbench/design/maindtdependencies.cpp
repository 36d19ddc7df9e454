#include "maindtmodel.h"

// The items that point at a removed variable, channel or output message by
// number are cleaned up by the dependency rules, and the input messages that
// mirror an output message are kept by the mirror rules. Until those rules
// are in place nothing else is removed or added with an item: the removal of
// the item itself and of its children is complete without them.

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

void MainDTModel::addInputMessages(const QModelIndex&)
{
}
