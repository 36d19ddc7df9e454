#pragma once

#include "designdrop.h"
#include "maindthost.h"
#include "maindtmodel.h"

#include <QColor>
#include <QMimeData>
#include <QPersistentModelIndex>
#include <QStringList>

// A main window stand-in with the maps the workbench uses and a settable
// board list.
class FakeHost : public MainDTHost
{
public:
    QString configurationPath = QStringLiteral("/tmp/stations");
    QList<DesignBoard> boards;
    QList<DesignBoard> freeBoards;
    bool ctrlPressed = false;
    bool locked = false;

    QString getFileConfigurationSavePath() const override { return configurationPath; }
    QMap<unsigned char, QString> getRgbColorMap() const override;
    QMap<unsigned short, QString> getDeviceSubSysIdMap() const override;
    QMap<unsigned char, QString> getDeviceSpeedMap() const override;
    QList<DesignBoard> getCadriloList() const override { return boards; }
    QList<DesignBoard> getCadriloNotAttachedList() const override { return freeBoards; }
    bool bindingsLocked() const override { return locked; }
    bool isCtrlPressed() const override { return ctrlPressed; }
    QWidget* dialogParent() const override { return nullptr; }
};

DesignBoard makeBoard(quint32 type, quint8 index, quint32 product, quint32 speed = 1, quint32 led = 2,
                      quint16 subSystem = 0x5301);

// Builds designs the way drops do: each item is one "Add - " undo macro with
// an addition and an initialisation command, appended under its parent;
// station() also brings the Network's highest station address up to date.
class DesignBuilder
{
public:
    explicit DesignBuilder(MainDTModel& model) : m_model(model) {}

    QPersistentModelIndex add(const QModelIndex& parent, MainDTModel::ClassT itemClass, const QString& name,
                              const MainDTModel::RowValues& cells = {});
    QPersistentModelIndex network(const QString& speed = QStringLiteral("1 Mbits/s"));
    QPersistentModelIndex segment(const QModelIndex& network, int number);
    QPersistentModelIndex station(const QModelIndex& segment, int address);
    QPersistentModelIndex arbiter(const QModelIndex& station, int priority, bool enabled = true);
    QPersistentModelIndex scanTable(const QModelIndex& arbiter, int number);
    QPersistentModelIndex instruction(const QModelIndex& scanTable, const QString& type,
                                      const QString& identifier = QString());
    QPersistentModelIndex outputVariable(const QModelIndex& station, const QString& identifier,
                                         const QVariant& channel = QStringLiteral("0"),
                                         bool transferEnabled = false);
    QPersistentModelIndex inputVariable(const QModelIndex& station, const QString& identifier);
    QPersistentModelIndex message(const QModelIndex& variable, bool output, const QVariant& sourceSegment,
                                  const QString& sourceId, const QVariant& destinationSegment,
                                  const QString& destinationId, const QVariant& channel = 0);

private:
    MainDTModel& m_model;
};

// Answers the next count dialog with `count`, or cancels it when count < 1.
void answerCountDialog(int count);

// Columns 0 to 66 of every item in walk order, with each value's type, so
// that two dumps are equal only when the design data is exactly the same.
QStringList dumpDesign(MainDTModel& model);

// The cell (row of `item`, column).
QModelIndex cell(const QModelIndex& item, int column);

// The colour of a 1x1 test icon, to tell which image an icon was made from.
QColor iconColor(const QVariant& decoration);
QColor resourceColor(const QString& path);

// Registers the test icons; call once before reading decorations.
void initDesignTestResources();
