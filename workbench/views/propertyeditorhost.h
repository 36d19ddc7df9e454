#pragma once

#include <QList>
#include <QModelIndex>
#include <QString>
#include <QStringList>

// What the property editors ask of the main window: the selected design item
// and what the design already uses, so that their lists can leave out
// clashing values, and the icon picker of the "Pixmap" cell. The main window
// implements it by forwarding to the design model; tests give a fake.
class PropertyEditorHost
{
public:
    virtual ~PropertyEditorHost() = default;

    // The current index of the design tree view (an index of its sort proxy).
    virtual QModelIndex getMainDTSelectedIndex() = 0;
    // The address of the station of the selected Output Variable (its parent)
    // or Output Message (its grandparent); *ok false and 0 otherwise.
    virtual quint8 getMainDTCurrentStationAddress(bool* ok) = 0;
    virtual QList<quint8> getMainDTPriorityLevelsUsed() = 0;
    virtual QList<quint8> getMainDTSegmentNumbersUsed() = 0;
    virtual QList<quint8> getMainDTStationAddressesUsed() = 0;
    virtual QList<quint8> getMainDTPeriodicChannelsUsedInStation(quint8 address) = 0;
    // Output variable identifiers, sorted as text.
    virtual QStringList getMainDTVariableOutIDsUsed() = 0;
    // The variable identifiers of a segment, each once, sorted as text.
    virtual QStringList getMainDTVariableIDsUsedInSegment(quint8 segment) = 0;
    virtual QString getMainDTNetworkSpeed() = 0;
    virtual bool mainDTAperiodicChannelIsUsedInStation(quint8 address) = 0;
    // One choice in an editor that writes several cells (a time and its
    // parameter) is one step of the design's undo history: the editor writes
    // its cells between these two calls.
    virtual void beginPropertyEdit() = 0;
    virtual void endPropertyEdit() = 0;
    // Opens the icon picker and, unless it is cancelled, writes the chosen
    // path into the property cell being edited.
    virtual void onAddPixmapAction() = 0;
};
