// The values the user picks on the parameter pages: the working directory
// with its copy of the sample projects, the file reception and backup
// folders, the watcher server address and the trace colour of each frame type.
#include "FS.h"

#include "dialogprovider.h"
#include "ui_FS.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace {

const char* const kExampleProjects[] = {
    "2sta_worldfip_1M.tovren",  "2sta_worldfip_2M5.tovren", "2sta_worldfip_5M.tovren",
    "2sta_worldfip_31K25.tovren", "file_transfer_1M.tovren", "file_transfer_2M5.tovren",
    "file_transfer_5M.tovren",  "file_transfer_31K25.tovren", "microcycle_test_2M5.tovren",
};

// Each colour button and the control bytes it colours; the button shows the
// colour of its first byte.
struct ColourButton {
    const char* name;
    QList<quint8> codes;
};
const QList<ColourButton>& colourButtons()
{
    static const QList<ColourButton> buttons{
        {"idDatColor", {0x03}},         {"idMsgColor", {0x05}},
        {"idRq1Color", {0x29}},         {"idRq2Color", {0x09}},
        {"rpDatColor", {0x02}},         {"rpDatMsgColor", {0x06}},
        {"rpDatRq1Color", {0x2A}},      {"rpDatRq2Color", {0x0A}},
        {"rpDatRq1MsgColor", {0x2E}},   {"rpDatRq2MsgColor", {0x0E}},
        {"rpRq1Color", {0x28}},         {"rpRq2Color", {0x08}},
        {"rpMsgNoAckColor", {0x04}},    {"rpMsgAckColor", {0x14, 0x94}},
        {"rpAckColor", {0x30, 0xB0, 0x10, 0x90}}, {"rpFinColor", {0x40}},
    };
    return buttons;
}

// The folder chosen in the directory dialog, or the current one when the
// dialog is cancelled.
QString pickDirectory(FS& fs, const QString& current)
{
    const QString chosen = fs.dialogs()->existingDirectory(&fs, QString(), current);
    return chosen.isEmpty() ? current : QDir(chosen).path();
}

} // namespace

void FS::onSavePathButtonClicked()
{
    // The member follows through onSavePathTextChanged, only on a real change.
    ui->savePath->setText(pickDirectory(*this, defaultDirectory));
}

// A new working directory gets the sample projects it lacks (a copy the user
// changed is kept) and the open design loses its board bindings.
void FS::onSavePathTextChanged(const QString& text)
{
    defaultDirectory = text;
    onUnbindAllDevicesClicked();
    if (!QDir::isAbsolutePath(text))
        return;  // never an Examples folder under the root or the process's folder
    const QString examples = defaultDirectory + QStringLiteral("/Examples");
    QDir().mkpath(examples);
    const QString source = seams.examplesSource.isEmpty()
                               ? QCoreApplication::applicationDirPath() +
                                     QStringLiteral("/../examples/ferroscope/2sta_worldfip")
                               : seams.examplesSource;
    for (const char* name : kExampleProjects) {
        const QString target = examples + QLatin1Char('/') + QLatin1String(name);
        if (!QFile::exists(target))
            QFile::copy(source + QLatin1Char('/') + QLatin1String(name), target);
    }
}

void FS::onFileReceptionDirButtonClicked()
{
    fileReceptionDirectory = pickDirectory(*this, fileReceptionDirectory);
    ui->fileReceptionDir->setText(fileReceptionDirectory);
}

void FS::onBackupRepositoryButtonClicked()
{
    defaultBackupDirectory = pickDirectory(*this, defaultBackupDirectory);
    ui->backupRepository->setText(defaultBackupDirectory);
}

// Behind the field's validator: an address that ends its editing without
// four parts is replaced by the null address.
void FS::onIpAddressEditingFinished()
{
    if (ui->ovIPAddress->text().split(QLatin1Char('.'), Qt::KeepEmptyParts).size() != 4)
        ui->ovIPAddress->setText(QStringLiteral("0.0.0.0"));
}

void FS::onButtonColorClicked()
{
    auto* button = qobject_cast<QPushButton*>(sender());
    if (!button)
        return;
    const QColor colour = dialogProvider->colour(Qt::white, this, QString());
    if (!colour.isValid())
        return;
    for (const ColourButton& entry : colourButtons()) {
        if (button->objectName() != QLatin1String(entry.name))
            continue;
        for (quint8 code : entry.codes)
            controlColorMap.insert(code, colour);
    }
    updateButtonsColor();
}

void FS::updateButtonsColor()
{
    for (const ColourButton& entry : colourButtons()) {
        auto* button = findChild<QPushButton*>(QLatin1String(entry.name));
        if (button)
            button->setStyleSheet(QStringLiteral("border: none; background-color: %1")
                                      .arg(controlColorMap.value(entry.codes.first()).name()));
    }
}
