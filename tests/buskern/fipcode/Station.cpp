/*
 * Builds station configurations and test sessions from the plain Station, Var and Msg
 * descriptions. build() gives every part of an FIP_USERCONF its own calloc'd, zero-filled block,
 * so nothing is left unset. makeSession sets the board kind, handle and access mode before handing
 * the session that configuration. makeCommandSession adds one consumed variable and a network
 * configuration of 64 zero words.
 */
#include "Station.h"

#include <stdlib.h>
#include <string.h>

namespace fake {

namespace {

template <class T>
T* zeroed(size_t n)
{
    // A count of zero still asks for one element, so an empty list gets a real zero-filled block
    // rather than calloc's zero-size result.
    return static_cast<T*>(calloc(n > 0 ? n : 1, sizeof(T)));
}

FIP_INSTRUCTION* instructions(const std::vector<std::string>& texts)
{
    // An empty text list gives a null table, matching the instruction count of zero that build
    // stores beside it.
    if (texts.empty())
        return nullptr;
    FIP_INSTRUCTION* slots = zeroed<FIP_INSTRUCTION>(texts.size());
    for (size_t i = 0; i < texts.size(); ++i)
        strncpy(slots[i], texts[i].c_str(), FIP_INSTRUCTION_SIZE - 1);
    return slots;
}

} // namespace

FIP_USERCONF* Station::build() const
{
    FIP_USERCONF* conf = zeroed<FIP_USERCONF>(1);
    // this_station and arbiter are allocated for every station, so the arbiter settings are filled
    // in even when is_arbiter is 0.
    conf->this_station = zeroed<FIP_USERSTATION>(1);
    conf->this_station->subscriber_number = subscriber;
    strcpy(conf->this_station->subscriber_name, "station");
    conf->speed = speed;
    conf->t_slot = t_slot;
    conf->silence = silence;
    conf->turn_around = turn_around;
    conf->frame_type = frame_type;
    conf->is_arbiter = arbiter ? 1 : 0;
    conf->arbiter = zeroed<FIP_USERARBITER>(1);
    conf->arbiter->ba_max_subscriber_number = ba_max_subscriber;
    conf->arbiter->ba_priority = ba_priority;
    conf->arbiter->ba_max_priority = ba_max_priority;
    conf->arbiter->ba_optimization = ba_optimization;
    conf->arbiter->nb_ba_1_instructions = static_cast<uint16_t>(macrocycle1.size());
    conf->arbiter->ba_1_instructions = instructions(macrocycle1);
    conf->arbiter->nb_ba_2_instructions = static_cast<uint16_t>(macrocycle2.size());
    conf->arbiter->ba_2_instructions = instructions(macrocycle2);

    conf->nb_variables = static_cast<uint16_t>(variables.size());
    conf->variables = variables.empty() ? nullptr : zeroed<FIP_USERVAR>(variables.size());
    for (size_t i = 0; i < variables.size(); ++i) {
        const Var& v = variables[i];
        FIP_USERVAR& r = conf->variables[i];
        // Each name comes from the identifier, e.g. 0x0205 gives "var_0205"; snprintf keeps it
        // within the name field.
        snprintf(r.name, sizeof r.name, "var_%04x", v.identifier);
        r.identifier = v.identifier;
        r.pdu = v.pdu;
        r.length = v.length;
        r.type = v.type;
        r.refreshment_type = v.refreshment_type;
        r.refreshment_period = v.refreshment_period;
        r.promptitude_type = v.promptitude_type;
        r.promptitude_period = v.promptitude_period;
        r.msg_channel = v.msg_channel;
        r.messages_service = v.messages_service;
    }
    conf->nb_messages = static_cast<uint16_t>(messages.size());
    conf->messages = messages.empty() ? nullptr : zeroed<FIP_USERMSG>(messages.size());
    for (size_t i = 0; i < messages.size(); ++i) {
        const Msg& m = messages[i];
        FIP_USERMSG& r = conf->messages[i];
        // Messages are named by their position: msg_0, msg_1 and so on.
        snprintf(r.name, sizeof r.name, "msg_%zu", i);
        r.type = m.type;
        r.channel = m.channel;
        r.destination_identifier = m.destination_identifier;
        r.destination_segment = m.destination_segment;
        r.source_identifier = m.source_identifier;
        r.source_segment = m.source_segment;
    }
    return conf;
}

buskern_device_handle makeSession(int32_t type, int32_t handle, const Station* station, uint8_t access_mode)
{
    buskern_device_handle session = createBusKernSession();
    getFipDeviceConf(session);
    setDeviceType(session, type);
    setDeviceHandle(session, handle);
    setAccessMode(session, access_mode);
    // With no station the session is left without a user configuration.
    if (station != nullptr)
        setFipUserConf(session, station->build());
    return session;
}

buskern_device_handle makeCommandSession(int32_t type, int32_t handle)
{
    Station station;
    // Only the identifier is given here; the other fields keep their defaults, such as pdu 0x40.
    Var timed{0x0205};
    timed.type = VAR_TYPE_CONSUMED;
    timed.refreshment_type = 2;
    timed.length = 10;
    station.variables = {timed};
    buskern_device_handle session = makeSession(type, handle, &station);
    getFipCodeConf(session);
    setNetworkConf(session, static_cast<uint16_t*>(calloc(64, sizeof(uint16_t))));
    return session;
}

} // namespace fake
