/*
 * Helpers shared by both station file readers: building an empty configuration, copying bounded
 * text fields and ordering variables by identifier.
 */
#include "ParseConfFileCommon.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>

namespace buskern {

UserConfPtr newUserConf()
{
    UserConfPtr conf(static_cast<FIP_USERCONF*>(calloc(1, sizeof(FIP_USERCONF))));
    if (!conf)
        return nullptr;
    conf->this_station = static_cast<FIP_USERSTATION*>(calloc(1, sizeof(FIP_USERSTATION)));
    conf->arbiter = static_cast<FIP_USERARBITER*>(calloc(1, sizeof(FIP_USERARBITER)));
    // Returning null here destroys conf, so its deleter frees the head and whichever record was
    // allocated.
    if (conf->this_station == nullptr || conf->arbiter == nullptr)
        return nullptr;
    return conf;
}

void copyText(char* dst, size_t size, const char* src, size_t len)
{
    if (size == 0)
        return;
    // Example: size 4 and src "abé" (4 bytes) give n 3, but src[3] is é's second byte, so n steps
    // back to 2 and "ab" plus two NULs are written.
    size_t n = std::min(len, size - 1);
    // Step back over UTF-8 continuation bytes so a cut leaves whole characters.
    if (n < len)
        while (n > 0 && (static_cast<unsigned char>(src[n]) & 0xC0) == 0x80)
            --n;
    memcpy(dst, src, n);
    memset(dst + n, 0, size - n);
}

void sortVariablesByIdentifier(FIP_USERCONF* conf)
{
    if (conf->variables == nullptr)
        return;
    std::stable_sort(conf->variables, conf->variables + conf->nb_variables,
                     [](const FIP_USERVAR& a, const FIP_USERVAR& b) { return a.identifier < b.identifier; });
}

} // namespace buskern
