#pragma once

#include "designboard.h"

#include <QList>
#include <QMap>
#include <QString>

class QWidget;

// What the design model and its delegate ask of the main window that owns
// them. The main window implements it; tests give a fake.
class MainDTHost
{
public:
    virtual ~MainDTHost() = default;

    // Directory into which station configuration files are written (may be empty).
    virtual QString getFileConfigurationSavePath() const = 0;
    // LED colour code to name, each name with one leading blank (" Black" ...).
    virtual QMap<unsigned char, QString> getRgbColorMap() const = 0;
    // PCI sub-system identifier to board model name.
    virtual QMap<unsigned short, QString> getDeviceSubSysIdMap() const = 0;
    // Board speed code to speed text.
    virtual QMap<unsigned char, QString> getDeviceSpeedMap() const = 0;
    // The boards of the last detection, in detection order.
    virtual QList<DesignBoard> getCadriloList() const = 0;
    // The detected boards at the network speed that no station is bound to.
    virtual QList<DesignBoard> getCadriloNotAttachedList() const = 0;
    // True while the network runs or a connection road is under way: the
    // runners hold the boards that the bindings name, so they stay as they are.
    virtual bool bindingsLocked() const = 0;
    // Whether the Control key is held (drops then ask for a count).
    virtual bool isCtrlPressed() const = 0;
    // Parent widget of the model's dialogs.
    virtual QWidget* dialogParent() const = 0;
};
