#include "maindtmodel.h"

// Times that follow from others (silence and turnaround, slot times, times
// held as slot multiples, bus-arbiter election and start) are recomputed here
// after the edits they depend on. Until these updates are in place the
// derived cells keep the values they were given when their items were made.

void MainDTModel::updateSilenceTurnAroundTimes()
{
}

void MainDTModel::updateAllTSlotTimes()
{
}

void MainDTModel::updateAllTSlotMultipleForNetwork()
{
}

void MainDTModel::updateAllTSlotMultipleForStation(const QModelIndex&)
{
}

void MainDTModel::updateAllStartElectionTimes()
{
}
