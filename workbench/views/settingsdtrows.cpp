/*
 * Holds the property panel's fixed table: each row's translatable label, the design column its
 * value cell shows and that cell's access, with group rows pointing at static child arrays.
 * Everything is built at compile time and rows() hands out a pointer into it, so the table lives
 * for the whole program and is never freed by callers.
 */
#include "settingsdtrows.h"

#include <QCoreApplication>

namespace SettingsDTRows {
namespace {

// QT_TRANSLATE_NOOP only marks the text for translation in the "SettingsDTModel" context and
// yields the source text, so the label must be translated where it is shown, under that same
// context.
#define P(text) QT_TRANSLATE_NOOP("SettingsDTModel", text)

// One-letter names keep the table below aligned: E is an editable value cell, F a fixed one, D a
// disabled one.
constexpr Access E = Access::Editable;
constexpr Access F = Access::Fixed;
constexpr Access D = Access::Disabled;

const Child kTimeSettings[] = {
    {P("Silence"), 8, E}, {P("Turn Around"), 9, E}, {P("Silence Parameter"), 10, D},
    {P("Turn Around Parameter"), 11, D}};
const Child kGlobalBaSettings[] = {
    {P("Optimization"), 7, E}, {P("Max Station Address"), 5, D}, {P("Max Priority Level"), 6, D}};
const Child kBaTimeSettings[] = {
    {P("Election Time"), 18, D}, {P("Start Time"), 19, D}, {P("Election Parameter"), 20, D},
    {P("Start Parameter"), 21, D}};
const Child kRefreshment[] = {{P("Dynamic"), 36, E}, {P("Production Period (ms)"), 37, E}};
const Child kEmissionChannel[] = {{P("Type"), 41, E}, {P("Number"), 42, E}};
const Child kPromptness[] = {{P("Consumption Period (ms)"), 46, E}};
const Child kSourceAddress[] = {{P("Segment"), 50, D}, {P("ID"), 51, D}};
const Child kDestinationAddress[] = {{P("Segment"), 52, E}, {P("ID"), 53, E}};
const Child kChannelAttached[] = {{P("Type"), 56, E}, {P("Number"), 57, E}};

// NONE and KIDS fill the last two Row fields; KIDS takes the count from the array's size, so it
// needs a real array, not a pointer (kTimeSettings gives 4).
#define NONE nullptr, 0
#define KIDS(list) list, int(sizeof(list) / sizeof(list[0]))

// Position is what identifies a row: labels such as "ID", "Type" and "Number" repeat. Pure group
// rows carry column -1 and are Fixed, while Refreshment, Message Emission Channel and Promptness
// have both a design column and children.
const Row kRows[] = {
    {P("Name"), 0, E, NONE},
    {P("Frame Type"), 3, E, NONE},
    {P("Speed"), 4, E, NONE},
    {P("Time Settings"), -1, F, KIDS(kTimeSettings)},
    {P("Global BA Settings"), -1, F, KIDS(kGlobalBaSettings)},
    {P("Number"), 12, E, NONE},
    {P("Address"), 13, E, NONE},
    {P("TSlot"), 14, E, NONE},
    {P("TSlot Par"), 15, E, NONE},
    {P("Enabled"), 16, E, NONE},
    {P("Priority Level"), 17, E, NONE},
    {P("Time Settings"), -1, F, KIDS(kBaTimeSettings)},
    {P("Number"), 22, D, NONE},
    {P("Type"), 23, E, NONE},
    {P("ID"), 24, E, NONE},
    {P("Time (ms)"), 25, E, NONE},
    {P("Event Number"), 30, E, NONE},
    {P("Delay (ms)"), 27, E, NONE},
    {P("Direction"), 31, E, NONE},
    {P("ID"), 32, E, NONE},
    {P("PDU"), 33, E, NONE},
    {P("Length"), 34, E, NONE},
    {P("Refreshment"), 35, E, KIDS(kRefreshment)},
    {P("Aperiodic's List Transfer Request"), 39, E, NONE},
    {P("Message Emission Channel"), 40, E, KIDS(kEmissionChannel)},
    {P("ID"), 44, E, NONE},
    {P("Promptness"), 45, E, KIDS(kPromptness)},
    {P("Message Reception Channel"), 43, E, NONE},
    {P("ID"), 48, E, NONE},
    {P("Mode"), 49, E, NONE},
    {P("Source Address"), -1, F, KIDS(kSourceAddress)},
    {P("Destination Address"), -1, F, KIDS(kDestinationAddress)},
    {P("Channel Emission Attached"), -1, F, KIDS(kChannelAttached)},
    {P("Acknowledgment"), 58, E, NONE},
    {P("File Transfer"), 66, E, NONE},
    {P("Type"), 59, E, NONE},
    {P("Endianness"), 60, E, NONE},
    {P("Description"), 61, E, NONE},
    {P("Pixmap"), 62, E, NONE},
    {P("Start Bit"), 63, E, NONE},
    {P("Stop Bit"), 64, D, NONE},
    {P("Size (bytes)"), 65, E, NONE},
};

// Adding or removing a row breaks the build until this count and the model's RowCount agree again.
static_assert(sizeof(kRows) / sizeof(kRows[0]) == 42, "the property panel has 42 rows");

}  // namespace

const Row* rows() { return kRows; }
int rowCount() { return int(sizeof(kRows) / sizeof(kRows[0])); }

}  // namespace SettingsDTRows
