// Controller memory and configuration as a whole: memory clear, the eight-step
// configuration load and its reverse, and the lookups in the tables the load
// built (identifier <-> access key, macrocycle addresses).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "FipCodeAccess.h"
#include "FipCodeCommand.h"
#include "FipCodeErrors.h"
#include "FipCodeInstall.h"
#include "FipCodeMicrocode.h"
#include "FipCodeRoads.h"
#include "FipContext.h"
#include "QdxDeviceAccess.h"

namespace {

constexpr uint8_t kUsbMemoryClear = 0xCC;
constexpr uint16_t kClearedPages = 2048;  // words 0 to 0x1FFFF

// Variable descriptor entries searched by the lookups: 2 to nb_variables + 10.
constexpr int kFirstSearchedEntry = 2;
constexpr int kEntriesAfterVariables = 10;
constexpr int kTypeWord = 0, kKeyWord = 1, kIdentifierWord = 15;
constexpr uint8_t kTypeProduced = 0x01, kTypeConsumed = 0x02, kTypeConsumedPrompt = 0x0A;

bool typeFitsDirection(uint8_t type_code, uint8_t direction)
{
    if (direction == 0)
        return type_code == kTypeProduced;
    return direction == 1 && (type_code == kTypeConsumed || type_code == kTypeConsumedPrompt);
}

// Calls `match` on each searched entry until it returns true.
template <class Match>
bool findDescriptor(const uint16_t* vdt, int nb_variables, Match match)
{
    const int last = nb_variables + kEntriesAfterVariables;
    for (int entry = kFirstSearchedEntry; entry <= last; ++entry)
        if (match(vdt + FIPCODE_DESCRIPTOR_WORDS * entry))
            return true;
    return false;
}

void step(const char* text)
{
    puts(text);
}

// Steps 2 to 4 need the board only; a failure returns at once. The station
// configuration given to the load is the load's to keep or to free, so a
// failure here gives it back instead of leaving it allocated.
QDX_ERROR_CODE prepareBoard(buskern_device_handle session, const FIP_DEVICECONF* device, FIP_USERCONF* user)
{
    step("step 2 / 8 \n-> HWX_FULLFIP_RESET");
    if (const QDX_ERROR_CODE rc = _HWX_FULLFIP_RESET(device->device_type, device->device_handle))
        return rc;
    step("step 3 / 8 \n-> FULLFIP CLEAN MEMORY");
    if (const QDX_ERROR_CODE rc = FULLFIP_RAZ_MEMORY(session))
        return rc;
    step("step 4 / 8 \n-> LOAD_FIPCODE");
    // A missing configuration is refused after the board is prepared (step 5),
    // so the microcode is only loaded for a configuration that exists.
    if (user == nullptr)
        return 0;
    uint16_t failed_record = 0;
    return LOAD_FIPCODE(session, user, &failed_record);
}

// Step 5: the configuration becomes the session's; one the session held
// before is freed. Then a fresh controller configuration record.
QDX_ERROR_CODE storeUserConf(buskern_device_handle session, FIP_USERCONF* user, FIPCODE_CONF** code)
{
    step("step 5 / 8 \n-> FIP_USERCONF STORAGE");
    *code = nullptr;
    if (user == nullptr)
        return BK_ERR_INVALID_USERCONF;
    FIP_USERCONF* previous = getFipUserConf(session);
    if (const QDX_ERROR_CODE rc = setFipUserConf(session, user)) {
        freeFipUserConf(user);
        return rc;
    }
    if (previous != nullptr && previous != user)
        freeFipUserConf(previous);
    *code = static_cast<FIPCODE_CONF*>(calloc(1, sizeof(FIPCODE_CONF)));
    if (*code == nullptr) {
        clearFipDeviceConf(session);
        clearFipUserConf(session);
        return BK_ERR_NO_MEMORY;
    }
    return 0;
}

// Step 6: the new record replaces any earlier one; the access mode is read
// from the board (its result is not looked at: the byte stays 0 then).
void storeCodeConf(buskern_device_handle session, FIPCODE_CONF* code)
{
    step("step 6 / 8 \n-> FIPCODE_CONF STORAGE");
    clearFipCodeConf(session);
    setFipCodeConf(session, code);
    uint8_t mode = 0;
    _HWX_GET_ACCESS_MODE(getDeviceType(session), getDeviceHandle(session), &mode);
    setAccessMode(session, mode);
}

} // namespace

extern "C" {

QDX_ERROR_CODE FULLFIP_RAZ_MEMORY(buskern_device_handle session)
{
    if (const QDX_ERROR_CODE rc = fipcode::checkBoard(session))
        return rc;
    if (getDeviceType(session) == USB_TYPE) {
        // The card clears its controller memory itself in one request.
        uint8_t request[FIP_USB_BUFFER_SIZE] = {};
        uint8_t reply[FIP_USB_BUFFER_SIZE] = {};
        uint16_t length = 0;
        return fipExecById(getDeviceHandle(session), FIP_USB_DESTINATION, kUsbMemoryClear, 2, request, &length,
                           reply, 0);
    }
    static const uint8_t zeros[FIP_PAGE_BYTES] = {};
    for (uint16_t page = 0; page < kClearedPages; ++page)
        if (const QDX_ERROR_CODE rc = FIP_WRITE_PHY(session, page, zeros))
            return rc;
    return 0;
}

QDX_ERROR_CODE LOAD_CONF(buskern_device_handle session, const FIP_DEVICECONF* device, FIP_USERCONF* user)
{
    FIP_DEVICECONF* own = getFipDeviceConf(session);
    if (own == nullptr || device == nullptr) {
        if (user != getFipUserConf(session))
            freeFipUserConf(user);
        return own == nullptr ? BK_ERR_NO_SESSION_DATA : BK_ERR_NO_MEM_DEVICECONF;
    }
    step("LOAD CONFIGURATION");
    step("step 1 / 8 \n-> FIP_DEVICECONF STORAGE");
    // The record may be the session's own: copy the fields one by one.
    const FIP_DEVICECONF given = *device;
    own->device_type = given.device_type;
    own->device_index = given.device_index;
    own->device_is_used = given.device_is_used;
    own->device_handle = given.device_handle;

    if (const QDX_ERROR_CODE rc = prepareBoard(session, &given, user)) {
        if (user != getFipUserConf(session))
            freeFipUserConf(user);
        return rc;
    }

    FIPCODE_CONF* code = nullptr;
    QDX_ERROR_CODE result = storeUserConf(session, user, &code);
    if (result == BK_ERR_NO_MEMORY)
        return result;  // no step 8: the device record and configuration are already cleared
    if (result == 0) {
        storeCodeConf(session, code);
        step("step 7 / 8 \n-> INSTALL_FIPCODE_CONF");
        result = INSTALL_FIPCODE_CONF(session);
    }
    step("step 8 / 8 \n-> HWX_FULLFIP_RESET");
    if (result != 0)
        UNLOAD_CONF(session);
    return result;
}

QDX_ERROR_CODE UNLOAD_CONF(buskern_device_handle session)
{
    const FIP_DEVICECONF* device = getFipDeviceConf(session);
    if (device == nullptr)
        return BK_ERR_NO_SESSION_DATA;
    if (const QDX_ERROR_CODE rc = _HWX_FULLFIP_RESET(device->device_type, device->device_handle))
        return rc;
    const QDX_ERROR_CODE result = FULLFIP_RAZ_MEMORY(session);
    clearFipCodeConf(session);
    clearFipUserConf(session);
    clearFipContext(session);
    return result;
}

QDX_ERROR_CODE GET_ACCESSKEY(buskern_device_handle session, uint16_t identifier, uint8_t direction, uint16_t* key)
{
    *key = 0;
    const uint16_t* vdt = getVariableDescriptorTable(session);
    if (vdt == nullptr)
        return BK_ERR_NO_VDT;
    const bool found = findDescriptor(vdt, getNbVariables(session), [&](const uint16_t* entry) {
        if (entry[kIdentifierWord] != identifier || !typeFitsDirection(entry[kTypeWord] >> 8, direction))
            return false;
        *key = entry[kKeyWord];
        return true;
    });
    return found ? 0 : BK_ERR_NO_ACCESS_KEY;
}

QDX_ERROR_CODE GET_ID(buskern_device_handle session, uint16_t key, uint16_t* identifier, uint8_t* direction)
{
    const uint16_t* vdt = getVariableDescriptorTable(session);
    if (vdt == nullptr)
        return BK_ERR_NO_VDT;
    const bool found = findDescriptor(vdt, getNbVariables(session), [&](const uint16_t* entry) {
        if (entry[kKeyWord] != key)
            return false;
        *identifier = entry[kIdentifierWord];
        *direction = (entry[kTypeWord] >> 8) == kTypeProduced ? 0 : 1;
        return true;
    });
    return found ? 0 : BK_ERR_NO_IDENTIFIER;
}

QDX_ERROR_CODE GET_MACROCYCLE_ADDRESS(buskern_device_handle session, uint16_t* macrocycle1, uint16_t* macrocycle2)
{
    *macrocycle1 = 0;
    *macrocycle2 = 0;
    const FIPCODE_CONF* code = getFipCodeConf(session);
    if (code == nullptr)
        return BK_ERR_NO_MEM_CODECONF;
    *macrocycle1 = static_cast<uint16_t>(code->fip_prog_ba1_addr - code->fip_config_ba_addr);
    *macrocycle2 = static_cast<uint16_t>(code->fip_prog_ba2_addr - code->fip_config_ba_addr);
    return 0;
}

} // extern "C"
