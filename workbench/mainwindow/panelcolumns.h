#pragma once

#include "runnercolumns.h"

// The design columns the item controller panels read and write: the ones a
// station runner knows (RunnerColumn) and the design settings only the
// panels show.
namespace PanelColumn {
using namespace RunnerColumn;
enum : int {
    NetworkFrameType = 3,
    NetworkSpeed = 4,
    NetworkMaxStationAddress = 5,
    NetworkMaxPriority = 6,
    NetworkOptimization = 7,
    NetworkSilenceTime = 8,
    NetworkTurnAroundTime = 9,
    StationTSlotTime = 14,
    ArbiterEnabled = 16,
    VarOutPdu = 33,
    VarOutDynamicRefreshment = 36,
    VarOutAperiodicRequestEnabled = 39,
    VarOutMsgTransferEnabled = 40,
    VarOutMsgTransferType = 41,
    VarOutMsgTransferChannel = 42,
    VarMsgReceptionEnabled = 43,
    VarInPromptnessPeriod = 46,
    VarRefId = 48,
    AperListMode = 49,
    ChannelType = 56,
    DeviceTarget = 71,
    DeviceProductNumber = 74,
    DeviceVersion = 75,
    DeviceSpeed = 76,
    DeviceImpedance = 77,
    Ch1NoError = 86,
    Ch2NoError = 87,
    Ch1Error = 88,
    Ch2Error = 89,
    NoEchoError = 90,
    Ch1TestpError = 91,
    Ch2TestpError = 92,
};
}  // namespace PanelColumn
