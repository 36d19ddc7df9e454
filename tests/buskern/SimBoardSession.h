// A session on a simulated board of the device-access layer: a board file
// with one simulated board (unique serial per fixture), the board opened
// through the layer, and a session holding its device record.
#ifndef TESTS_BUSKERN_SIMBOARDSESSION_H
#define TESTS_BUSKERN_SIMBOARDSESSION_H

#include <stdlib.h>

#include <string>

#include "BusKernMemMng.h"
#include "QdxDeviceAccess.h"
#include "SimBoards.h"
#include "TempDir.h"

class SimBoardSession {
public:
    explicit SimBoardSession(const std::string& serial, uint8_t speed = 1, const std::string& bus = "")
    {
        // With serial "s1", speed 1 and no bus given, the line reads "sim serial=s1 speed=1
        // bus=s1", so the board sits on a bus named after its own serial.
        const std::string line = "sim serial=" + serial + " speed=" + std::to_string(speed) +
                                 " bus=" + (bus.empty() ? serial : bus) + "\n";
        // The board file must be named in QDX_BOARDS before the list is taken, since the layer
        // lists boards from it; an earlier value is overwritten.
        setenv("QDX_BOARDS", dir_.write("boards", line).c_str(), 1);
        FIP_DEVICECONF list[HWX_MAX_DEVICES] = {};
        uint8_t count = 0;
        HWX_GET_DEVICES_LIST(list, &count);
        // The index of the last in-process board listed wins; when none is listed, index_ stays 0.
        for (uint8_t i = 0; i < count; ++i)
            if (list[i].device_type == PCI_PCIE_TYPE)
                index_ = list[i].device_index;
        handle_ = HWX_OPEN_DEVICE(PCI_PCIE_TYPE, index_);
        controller_ = hwx::simulatedController(serial);
        session_ = createBusKernSession();
        getFipDeviceConf(session_);
        setDeviceType(session_, PCI_PCIE_TYPE);
        setDeviceIndex(session_, index_);
        setDeviceHandle(session_, handle_);
    }
    ~SimBoardSession()
    {
        // The session is cleared before the device it holds is closed, and QDX_BOARDS is removed
        // last, so later tests do not list this board.
        clearBusKernSession(session_);
        HWX_CLOSE_DEVICE(PCI_PCIE_TYPE, handle_);
        unsetenv("QDX_BOARDS");
    }
    SimBoardSession(const SimBoardSession&) = delete;
    SimBoardSession& operator=(const SimBoardSession&) = delete;

    buskern_device_handle session() const { return session_; }
    int32_t handle() const { return handle_; }
    simfip::Controller& controller() const { return *controller_; }
    FIP_DEVICECONF device() const { return *getFipDeviceConf(session_); }
    const TempDir& dir() const { return dir_; }

private:
    TempDir dir_;
    uint8_t index_ = 0;
    int32_t handle_ = -1;
    simfip::Controller* controller_ = nullptr;
    buskern_device_handle session_ = nullptr;
};

#endif
