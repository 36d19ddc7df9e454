// Network life cycle through the flat interface on in-process simulated
// boards: station file failures, the order of the calls, the access mode,
// the self-tests and the interrupt thread with its callbacks.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "BusKern.h"
#include "BusKernMemMng.h"
#include "FipContext.h"
#include "SimBoards.h"
#include "SimController.h"
#include "SimBus.h"
#include "SimBoardsTest.h"
#include "TwoStations.h"

namespace {

using twostations::Station;

class Network : public SimBoardsTest {
protected:
    // One in-process board on its own bus, opened as `station`.
    void openOne(const std::string& name, Station& station)
    {
        boards(twostations::inProcessBoards(name));
        ASSERT_EQ(station.open(PCI_PCIE_TYPE, 0), 0u);
        ASSERT_NE(station.h, nullptr);
        serial_ = name + "-A";
    }
    std::string fileA() { return dir_.write("a.xml", twostations::stationA()); }
    simfip::Controller& controller() { return *hwx::simulatedController(serial_); }

    std::string serial_;
};

TEST_F(Network, AStationFileThatCannotBeReadLeavesTheSessionOpenedWithAStationFileCode)
{
    Station a;
    openOne("badfile", a);
    const std::string missing = dir_.file("missing.xml");
    struct Row {
        const char* what;
        int32_t type;
        std::string path;
        QDX_ERROR_CODE expected;
    };
    const Row rows[] = {
        {"unknown file type", 2, fileA(), 0x30006004u},
        {"missing XML file", 0, missing, 0x30006000u},
        {"malformed XML", 0, dir_.write("bad.xml", "<StationConfiguration version=\"1.1\">"), 0x30006000u},
        {"other root element", 0, dir_.write("root.xml", "<Station/>"), 0x30006003u},
        {"missing binary file", 1, missing, 0x30006004u},
        {"binary file without its magic", 1, dir_.write("bad.cnf", "VAVAZ 3.99 and more"), 0x30006004u},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(buskern_init_network(a.h, row.type, row.path.c_str(), nullptr), row.expected) << row.what;
        EXPECT_EQ(getFipContext(a.h), nullptr) << row.what;
        EXPECT_EQ(getFipUserConf(a.h), nullptr) << row.what;
        EXPECT_EQ(buskern_start_network(a.h), 0x30004009u) << row.what;
    }
    EXPECT_EQ(buskern_init_network(a.h, 0, nullptr, nullptr), 0x30008007u);
    // Still an opened session: a good file loads.
    EXPECT_EQ(a.init(fileA()), 0u);
}

// A program that loads a station file can tell its user where the file was
// refused; the line belongs to the thread that loaded, and each load starts
// again from none.
TEST_F(Network, ARefusedStationFileNamesItsLineToTheCaller)
{
    Station a;
    openOne("refusedline", a);
    const std::string head = "<?xml version=\"1.0\"?>\n<StationConfiguration version=\"1.1\">\n<Tags>\n";
    const std::string tail = "</Tags>\n</StationConfiguration>\n";
    const struct {
        const char* what;
        std::string content;
        QDX_ERROR_CODE code;
        uint32_t line;
    } rows[] = {
        {"a tag type the codec does not know", head + "<Tag>\n<TagName>a</TagName>\n<TypeName>Quad</TypeName>\n</Tag>\n" + tail,
         0x30006002u, 6},
        {"a stop bit below the start bit", head + "<Tag><TypeName>Ascii</TypeName>\n<StartBit>9</StartBit><StopBit>2</StopBit></Tag>\n" + tail,
         0x30006002u, 4},
        {"not well-formed", head + "<Tag>\n</Tga>\n", 0x30006000u, 5},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(buskern_init_network(a.h, BUSKERN_FILE_XML, dir_.write("bad.xml", row.content).c_str(), nullptr),
                  row.code);
        EXPECT_EQ(buskern_get_station_file_line(), row.line);
        uint32_t otherThread = 99;
        std::thread([&otherThread] { otherThread = buskern_get_station_file_line(); }).join();
        EXPECT_EQ(otherThread, 0u);
    }
    // A load refused before any file is read names no line of an earlier one.
    EXPECT_EQ(buskern_init_network(nullptr, BUSKERN_FILE_XML, fileA().c_str(), nullptr), 0x30004009u);
    EXPECT_EQ(buskern_get_station_file_line(), 0u);
    EXPECT_EQ(buskern_init_network(a.h, BUSKERN_FILE_XML, dir_.write("bad.xml", rows[0].content).c_str(), nullptr),
              rows[0].code);
    EXPECT_EQ(a.init(fileA()), 0u);
    EXPECT_EQ(buskern_get_station_file_line(), 0u);
}

// The controller describes identifier 0x0000 itself, first in its sorted
// frame table: a station that declares it (producing, consuming, or a
// message on a channel) would never be served on it, so the load refuses the
// file with its own code and leaves the board unloaded.
TEST_F(Network, AStationFileDeclaringIdentifierZeroIsRefusedAtLoad)
{
    Station a;
    openOne("zeroid", a);
    const auto renamed = [](std::string text, const std::string& from, const std::string& to) {
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
        return text;
    };
    const struct {
        const char* what;
        std::string content;
    } rows[] = {
        {"producer of 0x0000", renamed(twostations::stationA(), "0x0101", "0x0000")},
        {"consumer of 0x0000", renamed(twostations::stationB(), "0x0101", "0x0000")},
        {"messages from 0x0000 on channel 5",
         renamed(renamed(twostations::stationA(), "<SourceID>0x0101", "<SourceID>0x0000"),
                 "emissionChannel=\"0\" ackRequestEnabled", "emissionChannel=\"5\" ackRequestEnabled")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_NE(row.content.find("0x0000"), std::string::npos);
        EXPECT_EQ(buskern_init_network(a.h, BUSKERN_FILE_XML, dir_.write("zero.xml", row.content).c_str(), nullptr),
                  0x30002012u);
        EXPECT_EQ(getFipContext(a.h), nullptr);
        EXPECT_EQ(getFipUserConf(a.h), nullptr);
        EXPECT_EQ(buskern_start_network(a.h), 0x30004009u);
    }
    EXPECT_STREQ(buskern_get_error_str(0x30002012u),
                 "Error 0x30002012 - FipCodeInstall Type - Identifier 0x0000 is reserved by the controller: "
                 "a variable or message cannot use it.");
    // Messages on channel 0 get no frame of their own: 0x0000 as their
    // source is no clash.
    EXPECT_EQ(a.init(dir_.write("zero-ch0.xml",
                                renamed(twostations::stationA(), "<SourceID>0x0101", "<SourceID>0x0000"))),
              0u);
}

TEST_F(Network, CallsOutOfOrderAndASecondInitAreRefused)
{
    Station a;
    openOne("order", a);
    EXPECT_EQ(buskern_start_network(a.h), 0x30004009u);
    EXPECT_EQ(buskern_stop_network(a.h), 0x30004009u);
    ASSERT_EQ(a.init(fileA()), 0u);
    FIPCONTEXT* first = getFipContext(a.h);
    EXPECT_EQ(a.init(fileA()), 0x30008018u);
    EXPECT_EQ(getFipContext(a.h), first);
    ASSERT_EQ(buskern_start_network(a.h), 0u);
    EXPECT_EQ(buskern_set_medium_cmd(a.h, 0x0075), 0u);
    ASSERT_EQ(buskern_stop_network(a.h), 0u);
    EXPECT_EQ(getFipContext(a.h), nullptr);
    EXPECT_EQ(getFipUserConf(a.h), nullptr);
    // Stopped is opened again: the station can be loaded once more.
    EXPECT_EQ(a.init(fileA()), 0u);
    EXPECT_EQ(buskern_start_network(a.h), 0u);
}

TEST_F(Network, TheAccessModeIsSetBeforeInitialisationOnly)
{
    Station a;
    openOne("mode", a);
    ASSERT_EQ(buskern_set_access_mode(a.h, 1), 0u);
    ASSERT_EQ(a.init(fileA()), 0u);
    EXPECT_EQ(getAccessMode(a.h), 1);  // the load read it back from the board
    EXPECT_EQ(buskern_set_access_mode(a.h, 0), 0x30008018u);
    uint8_t mode = 0xFF;
    ASSERT_EQ(buskern_get_access_mode(a.h, &mode), 0u);
    EXPECT_EQ(mode, 1);
    ASSERT_EQ(buskern_stop_network(a.h), 0u);
    EXPECT_EQ(buskern_set_access_mode(a.h, 0), 0u);
    ASSERT_EQ(buskern_get_access_mode(a.h, &mode), 0u);
    EXPECT_EQ(mode, 0);
}

TEST_F(Network, AFailingSelfTestStopsTheStartBeforeAnyThread)
{
    Station a;
    openOne("selftest", a);
    FIP_CALLBACKS callbacks = {};
    callbacks.cb_eoc = [](buskern_device_handle, void*) {};
    ASSERT_EQ(a.init(fileA(), &callbacks), 0u);
    simfip::Faults faults;
    faults.refuse_command = 0x35;  // the interrupt test
    controller().setFaults(faults);
    EXPECT_EQ(buskern_start_network(a.h), 0x30008003u);
    EXPECT_EQ(getFipContext(a.h)->irq_thread, pthread_t());
    controller().setFaults(simfip::Faults());
    EXPECT_EQ(buskern_start_network(a.h), 0u);
    EXPECT_NE(getFipContext(a.h)->irq_thread, pthread_t());
}

TEST_F(Network, WithoutEventOrEndOfCycleCallbackNoThreadRuns)
{
    Station a;
    openOne("nothread", a);
    FIP_CALLBACKS callbacks = {};
    callbacks.cb_file_completion = [](buskern_device_handle, uint8_t, uint16_t, uint8_t, uint16_t, uint8_t,
                                      QDX_ERROR_CODE, double, char*, void*) {};
    ASSERT_EQ(a.init(fileA(), &callbacks), 0u);
    ASSERT_EQ(buskern_start_network(a.h), 0u);
    EXPECT_EQ(getFipContext(a.h)->irq_thread, pthread_t());
    EXPECT_EQ(buskern_stop_network(a.h), 0u);
}

// What the callbacks saw, in order: 'E' event, 'C' end of cycle. The first
// event callback holds the interrupt thread until the test lets it go.
// A test declares its recorder before its station, so that the station's
// close joins the thread while the recorder still exists, and a Release
// after the station, so that a held callback is let go even when an
// assertion leaves the test early (the close would wait for it forever).
struct Recorder {
    std::mutex mutex;
    std::condition_variable cond;
    std::string calls;
    bool hold_first = true, held = false, released = false;
    void* user_seen = nullptr;
    buskern_device_handle session_seen = nullptr;

    static void onEvent(buskern_device_handle h, void* user) { static_cast<Recorder*>(user)->record(h, user, 'E'); }
    static void onEoc(buskern_device_handle h, void* user) { static_cast<Recorder*>(user)->record(h, user, 'C'); }
    void record(buskern_device_handle h, void* user, char what)
    {
        std::unique_lock<std::mutex> lock(mutex);
        calls += what;
        session_seen = h;
        user_seen = user;
        cond.notify_all();
        if (hold_first && what == 'E') {
            hold_first = false;
            held = true;
            cond.notify_all();
            cond.wait(lock, [this] { return released; });
        }
    }
    bool waitFor(size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cond.wait_for(lock, testsupport::kBound, [&] { return calls.size() >= count; });
    }
    std::string seen()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        cond.notify_all();
    }
    struct Release {
        Recorder& recorder;
        ~Release() { recorder.release(); }
    };
};

TEST_F(Network, OneInterruptWithBothFlagsCallsTheEventCallbackFirst)
{
    Recorder recorder;
    Station a;
    Recorder::Release release{recorder};
    openOne("order-cb", a);
    FIP_CALLBACKS callbacks = {};
    callbacks.cb_event = &Recorder::onEvent;
    callbacks.cb_eoc = &Recorder::onEoc;
    callbacks.user_data = &recorder;
    ASSERT_EQ(a.init(fileA(), &callbacks), 0u);
    callbacks = FIP_CALLBACKS();  // the library holds its own copy
    ASSERT_EQ(buskern_start_network(a.h), 0u);

    controller().irq().raiseEvent();
    ASSERT_TRUE(recorder.waitFor(1));
    // The thread is inside the first event callback; what arrives meanwhile
    // is signalled as one interrupt once the line is re-armed.
    controller().irq().raiseEndOfCycle();
    controller().irq().raiseEvent();
    recorder.release();
    ASSERT_TRUE(recorder.waitFor(3));
    EXPECT_EQ(recorder.seen(), "EEC");
    EXPECT_EQ(recorder.session_seen, a.h);
    EXPECT_EQ(recorder.user_seen, &recorder);
    EXPECT_EQ(buskern_stop_network(a.h), 0u);
}

// The thread blocks in its wait (nothing interrupts an idle bus); stopping
// releases the wait and joins. Bounded so that a hang fails the test.
TEST_F(Network, StopWhileTheInterruptThreadWaitsReturns)
{
    Recorder recorder;
    Station a;
    openOne("stopwait", a);
    FIP_CALLBACKS callbacks = {};
    callbacks.cb_eoc = &Recorder::onEoc;
    callbacks.user_data = &recorder;
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(a.init(fileA(), &callbacks), 0u);
        ASSERT_EQ(buskern_start_network(a.h), 0u);
        ASSERT_NE(getFipContext(a.h)->irq_thread, pthread_t());
        auto stopped = std::async(std::launch::async, [&] { return buskern_stop_network(a.h); });
        ASSERT_EQ(stopped.wait_for(testsupport::kBound), std::future_status::ready) << "round " << round;
        EXPECT_EQ(stopped.get(), 0u);
    }
    EXPECT_EQ(recorder.seen(), "");
}

// Closing a started session stops it first: the thread is joined before
// the context it reads is freed (the sanitizer tree checks the rest).
TEST_F(Network, ClosingAStartedSessionStopsItFirst)
{
    Recorder recorder;
    Station a;
    openOne("closestarted", a);
    recorder.hold_first = false;
    FIP_CALLBACKS callbacks = {};
    callbacks.cb_event = &Recorder::onEvent;
    callbacks.user_data = &recorder;
    ASSERT_EQ(a.init(fileA(), &callbacks), 0u);
    ASSERT_EQ(buskern_start_network(a.h), 0u);
    controller().irq().raiseEvent();
    ASSERT_TRUE(recorder.waitFor(1));
    EXPECT_EQ(buskern_device_close(a.h), 0u);
    a.h = nullptr;
    // The board was released: it opens again.
    EXPECT_EQ(a.open(PCI_PCIE_TYPE, 0), 0u);
}

} // namespace
