#pragma once

#include <QModelIndex>
#include <QString>
#include <QVariant>

// How the property editors tell the cells of the property panel apart: a
// top-level cell by its row, a child cell by its group's label (compared with
// the untranslated text) and its row in the group.
namespace SettingsDTCells {

enum TopRow : int {
    FrameType = 1,
    Speed = 2,
    SegmentNumber = 5,
    StationAddress = 6,
    TSlot = 7,
    TSlotParameter = 8,
    Enabled = 9,
    PriorityLevel = 10,
    InstructionType = 13,
    InstructionId = 14,
    EventNumber = 16,
    Direction = 18,
    VariableId = 19,
    Pdu = 20,
    Length = 21,
    Refreshment = 22,
    ApListTransfer = 23,
    EmissionChannel = 24,
    InputVariableId = 25,
    Promptness = 26,
    ReceptionChannel = 27,
    ReferenceVariableId = 28,
    Mode = 29,
    SourceAddress = 30,
    Acknowledgment = 33,
    FileTransfer = 34,
    MnemonicType = 35,
    Endianness = 36,
    Pixmap = 38,
    StartBit = 39,
    StopBit = 40,
    Size = 41
};

// Group labels of the child cells.
extern const char* const kTimeSettings;
extern const char* const kGlobalBaSettings;
extern const char* const kRefreshment;
extern const char* const kPromptness;
extern const char* const kEmissionChannel;
extern const char* const kSourceAddress;
extern const char* const kDestinationAddress;
extern const char* const kChannelAttached;

// -1 for a child cell.
int topRow(const QModelIndex& index);
// Whether the index is child `child` of the group labelled `group`.
bool isChild(const QModelIndex& index, const char* group, int child);
bool isBoolean(const QModelIndex& index);
// The value cell of a top-level row, or of a child of the index's own group.
QModelIndex topValue(const QModelIndex& any, int row);
QModelIndex siblingChild(const QModelIndex& child, int row);
QString text(const QModelIndex& index);

}  // namespace SettingsDTCells
