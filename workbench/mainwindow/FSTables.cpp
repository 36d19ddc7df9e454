// The constant lookup tables of the window and the accessors that read them.
#include "FS.h"

#include "controlbytes.h"
#include "settingsdtmodel.h"
#include "ui_FS.h"

#include <QLineEdit>

namespace {

// Holds one arbiter status word with its display name and the picture shown for it.
struct ArbiterStatus {
    quint16 word;
    const char* name;
    const char* icon;  // empty: no icon
};

// Each entry goes into maps keyed by the word, so order does not matter; a repeated word would
// keep the last entry.
const ArbiterStatus kArbiterStatuses[] = {
    {0x0000, "STOPPED", "icon_arbiter_red_reflection_48x48.png"},
    {0x0003, "STARTING", "icon_arbiter_yellow_reflection_48x48.png"},
    {0x0007, "IDLE", "icon_arbiter_yellow_reflection_48x48.png"},
    {0x8022, "MACRO END", "icon_arbiter_green_reflection_48x48.png"},
    {0x8023, "SENDING ID_DAT", "icon_arbiter_green_reflection_48x48.png"},
    {0x8025, "SENDING ID_MSG", "icon_arbiter_green_reflection_48x48.png"},
    {0x8028, "TESTING", "icon_arbiter_green_reflection_48x48.png"},
    {0x8029, "TESTING END", "icon_arbiter_green_reflection_48x48.png"},
    {0x8038, "PENDING", "icon_arbiter_green_reflection_48x48.png"},
    {0x800B, "APER. VAR WINDOW", "icon_arbiter_green_reflection_48x48.png"},
    {0x8004, "APER. MSG WINDOW", "icon_arbiter_green_reflection_48x48.png"},
    {0x8010, "WAITING TIME", "icon_arbiter_green_reflection_48x48.png"},
    {0x8031, "WAITING SYNC.", "icon_arbiter_green_reflection_48x48.png"},
    {0x8032, "WAITING SYNC. SILENT", "icon_arbiter_green_reflection_48x48.png"},
    {0xFFFF, "-", ""},
};

// Pairs a board's subsystem identifier with its model name.
struct CardModel {
    quint16 subSystemId;
    const char* name;
};

// The names are only marked for translation here; fillLookupTables passes them through tr.
const CardModel kCardModels[] = {
    {0x9050, QT_TRANSLATE_NOOP("FS", "PCI")},
    {0x5201, QT_TRANSLATE_NOOP("FS", "PCI")},
    {0x5301, QT_TRANSLATE_NOOP("FS", "PCIe")},
    {0x5401, QT_TRANSLATE_NOOP("FS", "PCI/104")},
    {0x5501, QT_TRANSLATE_NOOP("FS", "PCIe/104")},
    {0x5601, QT_TRANSLATE_NOOP("FS", "PXI")},
    {0x5701, QT_TRANSLATE_NOOP("FS", "PXIe")},
    {0x5801, QT_TRANSLATE_NOOP("FS", "mPCIe")},
    {0x5901, QT_TRANSLATE_NOOP("FS", "cPCI")},
    {0x7201, QT_TRANSLATE_NOOP("FS", "PCI Optical")},
    {0x7301, QT_TRANSLATE_NOOP("FS", "PCIe Optical")},
    {0x7401, QT_TRANSLATE_NOOP("FS", "PCI/104 Optical")},
    {0x7501, QT_TRANSLATE_NOOP("FS", "PCIe/104 Optical")},
    {0x7601, QT_TRANSLATE_NOOP("FS", "PXI Optical")},
    {0x7701, QT_TRANSLATE_NOOP("FS", "PXIe Optical")},
    {0x7801, QT_TRANSLATE_NOOP("FS", "mPCIe Optical")},
    {0x7901, QT_TRANSLATE_NOOP("FS", "cPCI Optical")},
};

// The index is the speed code 0 to 3; the fill loop reads exactly these four entries.
const char* const kSpeeds[] = {
    QT_TRANSLATE_NOOP("FS", "31.25 kbits/s"),
    QT_TRANSLATE_NOOP("FS", "1 Mbits/s"),
    QT_TRANSLATE_NOOP("FS", "2.5 Mbits/s"),
    QT_TRANSLATE_NOOP("FS", "5 Mbits/s"),
};

const QString kImages = QStringLiteral(":/images/images/");

// Trace colour of a control byte that has none of its own.
const QColor kUnknownControlColour(239, 58, 63, 100);

} // namespace

// Fills every lookup map once; the settings maps come first, then the control byte maps, then the
// arbiter, flag, board and speed maps.
void FS::fillLookupTables()
{
    // The item editor's cells per design column come from its own row table.
    for (const SettingsDTModel::Cell& cell : SettingsDTModel::mappedCells())
        settingsIndexMap.insert(static_cast<quint8>(SettingsDTModel::designColumnOf(cell)),
                                settingsDTModel->valueIndex(cell));
    // The reverse map sends an editor index back to its design column; two columns sharing an
    // index would keep the later key.
    for (auto it = settingsIndexMap.cbegin(); it != settingsIndexMap.cend(); ++it)
        settingsColumnMap.insert(it.value(), it.key());

    // Names and counters of the frame control bytes are the capture engine's:
    // the maps point into its state, so the window keeps no copy.
    CaptureState& state = captureAnalyzer.state();
    for (int i = 0; i < ControlBytes::kCount; ++i) {
        const quint8 control = ControlBytes::controlAt(i);
        controlNameMap.insert(control, QString::fromLatin1(ControlBytes::entry(control).name));
    }
    // Entry i of the engine's counters belongs to the i-th control byte, so each code gets the
    // address of its own counter.
    for (int i = 0; i < ControlBytes::kCount; ++i)
        controlCounterMap.insert(ControlBytes::controlAt(i), &state.frameTypeCounters[i]);
    updateButtonsColor();

    for (const ArbiterStatus& status : kArbiterStatuses)
        baStatusIconMap.insert(status.word, *status.icon ? kImages + QLatin1String(status.icon) : QString());
    for (const ArbiterStatus& status : kArbiterStatuses)
        baStatusNameMap.insert(status.word, QString::fromLatin1(status.name));
    flagIconMap.insert(true, kImages + QStringLiteral("icon_true_flag_green_reflect_48x48.png"));
    flagIconMap.insert(false, kImages + QStringLiteral("icon_false_flag_red_reflect_48x48.png"));
    for (const CardModel& model : kCardModels)
        deviceSubSysIdMap.insert(model.subSystemId, tr(model.name));
    for (quint8 code = 0; code < 4; ++code)
        deviceSpeedMap.insert(code, tr(kSpeeds[code]));
}

unsigned char FS::getControlCode(const QString& name) const
{
    // An unknown name gives 0; a name shared by two codes gives the lower code.
    return controlNameMap.key(name, 0);
}

QColor FS::getControlColor(unsigned char code) const
{
    // A code with no colour of its own gets the pale red default.
    return controlColorMap.value(code, kUnknownControlColour);
}

// QMap is implicitly shared, so returning it by value is cheap until either side changes it.
QMap<unsigned char, QString> FS::getRgbColorMap() const
{
    return rgbColorMap;
}

QMap<unsigned short, QString> FS::getDeviceSubSysIdMap() const
{
    return deviceSubSysIdMap;
}

QMap<unsigned char, QString> FS::getDeviceSpeedMap() const
{
    return deviceSpeedMap;
}

QString FS::getDefaultDirectory() const
{
    return defaultDirectory;
}

QString FS::getFileConfigurationSavePath() const
{
    // The path is the field's current text, not checked here.
    return ui->savePath->text();
}

bool FS::isCtrlPressed() const
{
    return ctrlPressed;
}

QWidget* FS::dialogParent() const
{
    // A const window still hands out a non-const parent for dialogs.
    return const_cast<FS*>(this);
}
