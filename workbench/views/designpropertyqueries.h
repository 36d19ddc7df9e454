#pragma once

#include "propertyeditorhost.h"

#include <QVariant>

class MainDTModel;

// The design queries of the property editors answered from the design model.
// The main window and the test stand-ins share them; each says which model it
// shows and which of its items is selected.
class DesignPropertyQueries : public PropertyEditorHost
{
public:
    quint8 getMainDTCurrentStationAddress(bool* ok) override;
    QList<quint8> getMainDTPriorityLevelsUsed() override;
    QList<quint8> getMainDTSegmentNumbersUsed() override;
    QList<quint8> getMainDTStationAddressesUsed() override;
    QList<quint8> getMainDTPeriodicChannelsUsedInStation(quint8 address) override;
    QStringList getMainDTVariableOutIDsUsed() override;
    QStringList getMainDTVariableIDsUsedInSegment(quint8 segment) override;
    QString getMainDTNetworkSpeed() override;
    bool mainDTAperiodicChannelIsUsedInStation(quint8 address) override;
    void beginPropertyEdit() override;
    void endPropertyEdit() override;

protected:
    // Writes a property back into a design cell through the design's
    // validated setData. Inside a property edit the first write that changes
    // something opens the edit's undo step, so that an edit that changes
    // nothing leaves no empty step behind.
    void writeDesignCell(const QModelIndex& cell, const QVariant& value);

    virtual MainDTModel& queriedDesign() = 0;
    // The selected item as an index of the design model itself (not of a
    // view's proxy).
    virtual QModelIndex selectedDesignItem() = 0;

private:
    int m_editDepth = 0;
    bool m_stepOpen = false;
};
