#pragma once

#include "designfixture.h"
#include "statusbarhost.h"

#include <QPersistentModelIndex>
#include <QStringList>

// Records what the models put into the status bar.
class FakeStatusBar : public StatusBarHost
{
public:
    QList<QPair<quint8, QString>> messages;
    void updateStatusBar(quint8 level, const QString& text) override { messages.append({level, text}); }
};

// A design whose Mnemonic rows sit where they do in a real project: under a
// Data Rendering under an output variable or message.
class MnemoDesign
{
public:
    MnemoDesign();

    MainDTModel model;
    DesignBuilder builder{model};
    QPersistentModelIndex station;
    QPersistentModelIndex variable;
    QPersistentModelIndex rendering;

    // A Mnemonic under `rendering` (the default one when invalid).
    QPersistentModelIndex mnemonic(const QString& name, const QString& type, const QString& endianness, int start,
                                   int stop, const QString& pixmap = QString(),
                                   const QModelIndex& parentRendering = QModelIndex());
};

// The display texts of a row, column by column.
QStringList rowTexts(const QAbstractItemModel& model, int row);

// The resource path of the test icon used as a mnemonic's pixmap.
QString mnemoIconPath();
