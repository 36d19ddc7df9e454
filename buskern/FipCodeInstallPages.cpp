// Page arithmetic and table writes of the configuration builders.
#include "FipCodeInstallPages.h"

#include <string.h>

#include <algorithm>

#include "ByteOrder.h"
#include "FipCodeAccess.h"
#include "FipCodeErrors.h"
#include "FipCodeInstall.h"

namespace fipcode {

// The controller record is looked up first, so a session missing both reports the controller
// configuration as missing.
QDX_ERROR_CODE builderRecords(buskern_device_handle session, FIPCODE_CONF** code, FIP_USERCONF** user)
{
    *code = getFipCodeConf(session);
    if (*code == nullptr)
        return BK_ERR_NO_MEM_CODECONF;
    *user = getFipUserConf(session);
    if (*user == nullptr)
        return BK_ERR_NO_MEM_USERCONF;
    return 0;
}

bool attachTable(uint16_t*& slot, uint32_t words)
{
    // The new table is allocated before the old one is freed, so on failure the slot still holds
    // its previous table.
    uint16_t* table = allocTable(words);
    if (table == nullptr)
        return false;
    free(slot);
    slot = table;
    return true;
}

QDX_ERROR_CODE writeTable(buskern_device_handle session, const uint16_t* table, uint32_t words,
                          uint32_t first_page)
{
    // Whole pages, rounded up; for example, 70 words give 2 pages.
    const uint32_t pages = NbMemoryPageRequired(static_cast<int32_t>(words));
    for (uint32_t i = 0; i < pages; ++i) {
        const uint32_t page = first_page + i;
        // The limit is checked page by page, so the pages before a refused one have already been
        // written.
        if (page >= FIP_PAGE_LIMIT)
            return BK_ERR_PAGE;
        uint16_t buffer[FIP_PAGE_WORDS] = {};
        const uint32_t offset = i * FIP_PAGE_WORDS;
        // Only the words left are copied into the last page, and the rest stays zero; for example,
        // 70 words give 64 words and then 6 words plus 58 zeros.
        memcpy(buffer, table + offset, std::min<uint32_t>(FIP_PAGE_WORDS, words - offset) * sizeof(uint16_t));
        LsbMsbToMsbLsb(FIP_PAGE_WORDS, buffer);
        uint8_t bytes[FIP_PAGE_BYTES];
        memcpy(bytes, buffer, sizeof bytes);
        if (const QDX_ERROR_CODE rc = FIP_WRITE_PHY(session, static_cast<uint16_t>(page), bytes))
            return rc;
    }
    return 0;
}

} // namespace fipcode

extern "C" uint16_t NbMemoryPageRequired(int32_t words)
{
    const uint32_t n = static_cast<uint32_t>(words);
    // Ceiling division: 64 words give 1 page, 65 give 2, and 0 gives 0.
    return static_cast<uint16_t>(n / FIP_PAGE_WORDS + (n % FIP_PAGE_WORDS != 0 ? 1 : 0));
}
