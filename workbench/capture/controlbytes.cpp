/*
 * Looks up any control byte in a 256-entry table built from the twenty known bytes. Each known
 * byte gets its kind, its name and its position in the list as its counter slot. Every other byte
 * keeps the default entry: kind None, counter -1, null name.
 */
#include "controlbytes.h"

namespace ControlBytes {
namespace {

struct Known
{
    quint8 control;
    Kind kind;
    const char* name;
};

// In the order of the frame type counters and their statistics keys.
const Known known[] = {
    {0x03, Identifier, "ID_DAT"},         {0x05, Identifier, "ID_MSG"},
    {0x29, Identifier, "ID_RQ1"},         {0x09, Identifier, "ID_RQ2"},
    {0x02, VariableResponse, "RP_DAT"},   {0x06, VariableResponse, "RP_DAT_MSG"},
    {0x2A, VariableResponse, "RP_DAT_RQ1"}, {0x0A, VariableResponse, "RP_DAT_RQ2"},
    {0x2E, VariableResponse, "RP_DAT_RQ1_MSG"}, {0x0E, VariableResponse, "RP_DAT_RQ2_MSG"},
    {0x14, MessageResponse, "RP_MSG_ACKe"}, {0x94, MessageResponse, "RP_MSG_ACKo"},
    {0x04, MessageResponse, "RP_MSG_NOACK"}, {0x30, Acknowledgement, "RP_ACKpe"},
    {0xB0, Acknowledgement, "RP_ACKpo"},  {0x10, Acknowledgement, "RP_ACKme"},
    {0x90, Acknowledgement, "RP_ACKmo"},  {0x28, MessageResponse, "RP_RQ1"},
    {0x08, MessageResponse, "RP_RQ2"},    {0x40, Acknowledgement, "RP_FIN"},
};

struct Table
{
    Entry entries[256];
    Table()
    {
        for (int i = 0; i < int(sizeof known / sizeof known[0]); ++i) {
            Entry& e = entries[known[i].control];
            e.kind = known[i].kind;
            // The counter is the row's position in the list, so reordering the list also moves the
            // counter and statistics slots.
            e.counter = qint8(i);
            e.name = known[i].name;
        }
    }
};

} // namespace

const Entry& entry(quint8 control)
{
    // A function-local static, built once on the first lookup, with initialisation that is
    // thread-safe under C++11.
    static const Table table;
    return table.entries[control];
}

} // namespace ControlBytes
