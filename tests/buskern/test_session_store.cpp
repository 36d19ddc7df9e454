/*
 * Checks the session store's getters, setters and clears. Sessions are held by unique_ptr with a
 * deleter that calls clearBusKernSession. A null session and an empty one must both answer fixed
 * missing values, with every setter returning one error code. Device and code configurations
 * appear on the first getter call, while the user configuration appears only when it is set.
 * Fields written by setters read back, clears can be repeated, and a set replaces a member without
 * freeing the old one.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <fstream>
#include <functional>
#include <string>

#include "BusKernMemMng.h"
#include "FipContext.h"
#include "ParseConfFile.h"
#include "TempDir.h"

// Fields of packed records are compared as values (+record.field): the
// assertion macros take references, and a reference to a misaligned field is
// undefined behaviour.

namespace {

// Returned by each setter, and by the user configuration set and clear, when the session or the
// member is absent.
const QDX_ERROR_CODE kMissing = 0x30004009;

struct SessionDeleter {
    void operator()(BUSKERN_SESSION* s) const { clearBusKernSession(s); }
};
using Session = std::unique_ptr<BUSKERN_SESSION, SessionDeleter>;

// A session holding a configuration of two variables, one message, one tag.
Session loadedSession()
{
    Session s(createBusKernSession());
    FIP_USERCONF* conf = xml_to_fipuserconf(dataPath("Station5.xml").c_str());
    setFipUserConf(s.get(), conf);
    return s;
}

} // namespace

TEST(SessionStore, MissingMembersAnswerTheirMissingValues)
{
    Session empty(createBusKernSession());
    // The null session and the empty session go through identical checks.
    for (buskern_device_handle s : {static_cast<buskern_device_handle>(nullptr), empty.get()}) {
        SCOPED_TRACE(s == nullptr ? "null session" : "empty session");
        EXPECT_EQ(getDeviceType(s), 3);
        EXPECT_EQ(getDeviceHandle(s), -1);
        EXPECT_EQ(getDeviceIndex(s), 0);
        EXPECT_EQ(getThisStationSubscriberNumber(s), -1);
        EXPECT_EQ(getThisStationSubscriberName(s), nullptr);
        EXPECT_EQ(getSpeed(s), 0);
        EXPECT_EQ(getArbiter(s), nullptr);
        EXPECT_EQ(getBa1Instructions(s), nullptr);
        EXPECT_EQ(getNetworkConf(s), nullptr);
        EXPECT_EQ(getTagsCtx(s), nullptr);
        EXPECT_EQ(getNbVariablesCtx(s), 0);
        EXPECT_EQ(getUVarName(s, 0), nullptr);
        EXPECT_EQ(getUVarMsgChannel(s, 0), -1);
        EXPECT_EQ(getUTagEndianness(s, 0), -1);
        EXPECT_EQ(getUMsgType(s, 0), 0);
        EXPECT_EQ(setNbVariables(s, 3), kMissing);
        EXPECT_EQ(setDeviceHandle(s, 4), kMissing);
        EXPECT_EQ(setBaPriority(s, 1), kMissing);
        EXPECT_EQ(setUVarIdentifier(s, 0, 1), kMissing);
        EXPECT_EQ(setNetworkConf(s, nullptr), kMissing);
        EXPECT_EQ(getFipContext(s), nullptr);
        EXPECT_EQ(getFipUserConf(s), nullptr);
    }
    EXPECT_EQ(setFipUserConf(nullptr, nullptr), kMissing);
    EXPECT_EQ(clearFipUserConf(nullptr), kMissing);
    EXPECT_EQ(getFipDeviceConf(nullptr), nullptr);
    // Both clears must return without harm on a null session.
    clearBusKernSession(nullptr);
    clearFipContext(nullptr);
}

TEST(SessionStore, DeviceAndCodeConfigurationsAreCreatedOnFirstUse)
{
    Session s(createBusKernSession());
    FIP_DEVICECONF* dev = getFipDeviceConf(s.get());
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(getFipDeviceConf(s.get()), dev);
    // A new device configuration starts zeroed.
    EXPECT_EQ(+dev->device_type, 0);
    EXPECT_EQ(setDeviceType(s.get(), USB_TYPE), 0u);
    EXPECT_EQ(setDeviceHandle(s.get(), -1), 0u);
    EXPECT_EQ(getDeviceType(s.get()), USB_TYPE);
    EXPECT_EQ(getDeviceHandle(s.get()), -1);
    EXPECT_EQ(setDeviceIndex(s.get(), 200), 0u);
    // The index is read back as 200 rather than a negative value.
    EXPECT_EQ(getDeviceIndex(s.get()), 200);  // zero-extended
    FIPCODE_CONF* code = getFipCodeConf(s.get());
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(+code->network_conf, nullptr);
    EXPECT_EQ(getFipUserConf(s.get()), nullptr);  // never created by a getter
    // Clearing a session that holds only these frees them (LeakSanitizer checks).
}

TEST(SessionStore, FieldsReadBackAsWritten)
{
    Session s = loadedSession();
    ASSERT_NE(getFipUserConf(s.get()), nullptr);
    EXPECT_EQ(getNbVariables(s.get()), 3);
    EXPECT_EQ(setThisStationSubscriberNumber(s.get(), -1), 0u);
    EXPECT_EQ(getThisStationSubscriberNumber(s.get()), -1);
    EXPECT_STREQ(getThisStationSubscriberName(s.get()), "Pump station");
    EXPECT_EQ(getBaMaxPriority(s.get()), 0x0f);
    EXPECT_EQ(getNbBa1Instructions(s.get()), 9);
    EXPECT_STREQ(getBa1Instructions(s.get())[6], "SUSPEND(2,300)");

    struct Case {
        const char* name;
        std::function<QDX_ERROR_CODE(uint16_t)> set;
        std::function<int32_t(uint16_t)> get;
        int32_t expected;
    };
    buskern_device_handle h = s.get();
    // Each case writes record 1 through the setter and reads it back through the getter. A message
    // channel of 0xFFFF reads back as -1.
    const Case cases[] = {
        {"identifier", [h](uint16_t n) { return setUVarIdentifier(h, n, 0xBEEF); },
         [h](uint16_t n) { return getUVarIdentifier(h, n); }, 0xBEEF},
        {"msg channel 0xFFFF", [h](uint16_t n) { return setUVarMsgChannel(h, n, static_cast<int16_t>(0xFFFF)); },
         [h](uint16_t n) { return getUVarMsgChannel(h, n); }, -1},
        {"messages service", [h](uint16_t n) { return setUVarMessagesService(h, n, 0xC1); },
         [h](uint16_t n) { return getUVarMessagesService(h, n); }, 0xC1},
        {"message source", [h](uint16_t n) { return setUMsgSourceIdentifier(h, n, 0x8001); },
         [h](uint16_t n) { return getUMsgSourceIdentifier(h, n); }, 0x8001},
        {"message segment", [h](uint16_t n) { return setUMsgDestinationSegment(h, n, 0xFE); },
         [h](uint16_t n) { return getUMsgDestinationSegment(h, n); }, 0xFE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.set(1), 0u);
        EXPECT_EQ(c.get(1), c.expected);
    }
    // Record numbers at or past the count are missing records.
    EXPECT_EQ(getUVarName(h, 3), nullptr);
    EXPECT_EQ(getUVarMsgChannel(h, 3), -1);
    EXPECT_EQ(setUVarPdu(h, 3, 1), kMissing);
    EXPECT_EQ(setUMsgType(h, 2, 1), kMissing);
    EXPECT_EQ(getUTagName(h, 3), nullptr);
    EXPECT_STREQ(getUTagDescription(h, 0), "Pump running");
    EXPECT_EQ(getUTagEndianness(h, 0), -1);
    EXPECT_EQ(getUTagStopBit(h, 2), 19);
}

TEST(SessionStore, ClearsFreeEverythingAndRepeatSafely)
{
    Session s = loadedSession();
    FIP_USERCONF* conf = getFipUserConf(s.get());
    // The context is built from the loaded configuration and stored in the session, so
    // clearFipContext below has something to free.
    ASSERT_EQ(setFipContext(s.get(), create_fip_context(s.get(), conf)), 0u);
    FIPCODE_CONF* code = getFipCodeConf(s.get());
    // Only slot BA_PROG_2 of the program array is filled, so the clear must cope with null slots.
    code->network_conf = static_cast<uint16_t*>(calloc(FIPCODE_NETWORK_CONF_WORDS, 2));
    code->fifo_ba = static_cast<uint16_t*>(calloc(360, 2));
    code->ba_application_prog = static_cast<uint16_t**>(calloc(BA_PROG_SLOTS, sizeof(uint16_t*)));
    code->ba_application_prog[BA_PROG_2] = static_cast<uint16_t*>(calloc(10, 2));

    EXPECT_EQ(clearFipCodeConf(s.get()), 0u);
    EXPECT_EQ(+s->code_conf, nullptr);
    // A second clear on a session with no code configuration still returns 0.
    EXPECT_EQ(clearFipCodeConf(s.get()), 0u);
    clearFipContext(s.get());
    EXPECT_EQ(getFipContext(s.get()), nullptr);
    clearFipContext(s.get());
    EXPECT_EQ(clearFipUserConf(s.get()), 0u);
    EXPECT_EQ(clearFipUserConf(s.get()), 0u);
    // With the user configuration gone, the variable count falls back to 0.
    EXPECT_EQ(getNbVariables(s.get()), 0);
    EXPECT_EQ(clearFipDeviceConf(s.get()), 0u);
}

TEST(SessionStore, SetStoresWithoutFreeingTheOldMember)
{
    Session s(createBusKernSession());
    FIP_DEVICECONF* mine = static_cast<FIP_DEVICECONF*>(calloc(1, sizeof(FIP_DEVICECONF)));
    FIP_DEVICECONF* first = getFipDeviceConf(s.get());
    // After the set, the session holds mine and the deleter frees it. The first configuration is
    // no longer referenced, so the test frees it itself.
    EXPECT_EQ(setFipDeviceConf(s.get(), mine), 0u);
    EXPECT_EQ(getFipDeviceConf(s.get()), mine);
    free(first);  // the caller's business, as documented
}
