// Feeds arbitrary received messages to the file reception of a station that
// receives files on one connection: whatever the chunks say (names with
// paths, control characters, chunks out of order, lengths beyond the data),
// the reception writes only regular files inside its reception folder,
// never follows or leaves it, and each file it reports as received is there.
//
// Input: messages one after the other, each a length byte n followed by n
// bytes: the message's data (chunk index, chunk total, payload), received
// with the length word n.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "BusKern.h"
#include "BusKernFileTransfer.h"
#include "BusKernMemMng.h"
#include "FipContext.h"
#include "ParseConfFile.h"

namespace {

namespace fs = std::filesystem;

void check(bool condition)
{
    if (!condition)
        abort();
}

struct Completion {
    QDX_ERROR_CODE report;
    std::string path;
};
std::vector<Completion> completions;

void onCompletion(buskern_device_handle, uint8_t direction, uint16_t, uint8_t, uint16_t, uint8_t,
                  QDX_ERROR_CODE report, double, char* path, void*)
{
    check(direction == FILE_TRANSFER_RECEPTION);
    completions.push_back({report, path});
}

// One station receiving files from 0x0101 on 0x0102, in a folder of its own
// that holds the reception folder "rx/" and nothing else.
struct Receiver {
    fs::path base, rx;
    buskern_device_handle session = nullptr;
    FIP_MSG_CTX* connection = nullptr;

    Receiver()
    {
        char name[] = "/tmp/fuzz_file_reception_XXXXXX";
        check(mkdtemp(name) != nullptr);
        base = name;
        rx = base / "rx";
        const fs::path station = base / "station.xml";
        FILE* f = fopen(station.c_str(), "w");
        check(f != nullptr);
        fputs("<?xml version=\"1.0\"?>\n<StationConfiguration version=\"1.1\"><Messages><Message>"
              "<SourceID>0x0101</SourceID><DestinationID>0x0102</DestinationID>"
              "<Type fileTransferEnabled=\"true\">toReceive</Type></Message></Messages></StationConfiguration>\n",
              f);
        fclose(f);
        FIP_USERCONF* conf = xml_to_fipuserconf(station.c_str());
        check(conf != nullptr);
        fs::remove(station);
        session = createBusKernSession();
        setFipUserConf(session, conf);
        FIPCONTEXT* context = create_fip_context(session, conf);
        check(context != nullptr);
        setFipContext(session, context);
        context->callbacks.cb_file_completion = onCompletion;
        connection = buskern_get_msg_ctx_ptr_by_header(session, 0x0102, 0, 0x0101, 0);
        check(connection != nullptr && connection->file_transfer != nullptr);
        check(buskern_set_file_reception_dir_path(session, (rx.string() + "/").c_str()) == 0);
    }
    ~Receiver()
    {
        clearBusKernSession(session);
        std::error_code ignored;
        fs::remove_all(base, ignored);
    }
};

Receiver& receiver()
{
    static Receiver r;
    return r;
}

void checkFolders(const Receiver& r)
{
    // Nothing beside the reception folder, and only regular files in it.
    for (const auto& e : fs::directory_iterator(r.base))
        check(e.path() == r.rx);
    for (const auto& e : fs::directory_iterator(r.rx))
        check(e.is_regular_file() && !e.is_symlink());
    for (const Completion& c : completions) {
        if (c.report != 0)
            continue;
        const fs::path p(c.path);
        check(p.parent_path() == r.rx && fs::is_regular_file(p));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Receiver& r = receiver();
    std::error_code ignored;
    fs::remove_all(r.rx, ignored);
    fs::create_directory(r.rx);
    completions.clear();

    size_t at = 0;
    while (at < size) {
        const size_t n = data[at++];
        FIP_MSG msg = {};
        msg.length = static_cast<uint16_t>(n);
        memcpy(msg.data, data + at, std::min(n, size - at));
        at += std::min(n, size - at);
        buskern::fileReceptionChunk(r.session, r.connection, msg);
    }
    // A reception still waiting ends as a time-out would end it.
    if (r.connection->file_transfer->active)
        buskern_end_file_transfer(r.session, r.connection, BK_ERR_FT_TIMEOUT);
    check(r.connection->file_transfer->active == 0 && r.connection->file_transfer->file == nullptr);
    checkFolders(r);
    return 0;
}
