#include "propertypanelfixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSet>
#include <QSpinBox>

PropertyWindow::PropertyWindow(MainDTModel& model)
    : design(model), properties(42, 2, &owner, this)
{
    proxy.setSourceModel(&design);
    QObject::connect(&properties, &QStandardItemModel::itemChanged, &owner,
                     [this](QStandardItem* item) { writeBack(item); });
    // After every change of the design the panel is filled again, so that a
    // refused or adjusted value shows the design's.
    QObject::connect(&design, &QAbstractItemModel::dataChanged, &owner, [this] {
        // The persistent index turns invalid once its row is removed, and then no reload happens.
        if (selected.isValid())
            select(selected);
    });
}

void PropertyWindow::select(const QModelIndex& item)
{
    // Any cell of a row selects the same item, because the selection is normalised to column 0.
    selected = item.sibling(item.row(), 0);
    // Filling the cells emits itemChanged, which reaches writeBack. Without this flag the load
    // would write every value back into the design.
    m_loading = true;
    for (const SettingsDTModel::Cell& cell : SettingsDTModel::mappedCells()) {
        const int column = SettingsDTModel::designColumnOf(cell);
        properties.setData(properties.valueIndex(cell), selected.sibling(selected.row(), column).data());
    }
    m_loading = false;
}

QList<SettingsDTModel::Cell> PropertyWindow::shownCells() const
{
    const quint8 itemClass = design.classOf(selected);
    QString extra;
    // The shown range also depends on a second value, column 23 for Instructions and column 59 for
    // Mnemonics. Other classes pass an empty string.
    if (itemClass == MainDTModel::Instruction)
        extra = selected.sibling(selected.row(), 23).data().toString();
    else if (itemClass == MainDTModel::Mnemonic)
        extra = selected.sibling(selected.row(), 59).data().toString();
    QList<SettingsDTModel::Cell> cells;
    for (quint8 column : MainDTModel::indexesRangeForClass(itemClass, extra)) {
        const SettingsDTModel::Cell cell = SettingsDTModel::cellOfDesignColumn(column);
        // Design columns without a panel cell come back with a negative row and are left out.
        if (cell.row >= 0)
            cells << cell;
    }
    return cells;
}

void PropertyWindow::writeBack(QStandardItem* item)
{
    const int column = SettingsDTModel::designColumnOf(SettingsDTModel::cellOf(item->index()));
    // Unmapped cells give a negative column and are ignored, as is any change made while loading
    // or with nothing selected.
    if (m_loading || !selected.isValid() || column < 0)
        return;
    writeDesignCell(selected.sibling(selected.row(), column), item->data(Qt::DisplayRole));
}

QModelIndex PropertyWindow::getMainDTSelectedIndex()
{
    // The caller gets the index in the sorted proxy, not in the design model.
    return proxy.mapFromSource(selected);
}


OpenEditor::OpenEditor(SettingsDTDelegate& editorDelegate, const QModelIndex& cell)
    : delegate(editorDelegate), index(cell)
{
    widget.reset(delegate.createEditor(&parent, QStyleOptionViewItem(), index));
    if (widget)
        delegate.setEditorData(widget.get(), index);
}

QComboBox* OpenEditor::list() const
{
    return qobject_cast<QComboBox*>(widget.get());
}

bool OpenEditor::enter(const QString& input)
{
    if (auto* choices = list()) {
        const int entry = choices->findText(input);
        // A text that is not in the list sets index -1, which clears the choice, and the call
        // reports false.
        choices->setCurrentIndex(entry);
        return entry >= 0;
    }
    if (auto* box = qobject_cast<QCheckBox*>(widget.get())) {
        // Only the exact text "true" ticks the box; any other text unticks it.
        box->setChecked(input == QLatin1String("true"));
    } else if (auto* spin = qobject_cast<QSpinBox*>(widget.get())) {
        spin->setValue(input.toInt());
    } else if (auto* line = qobject_cast<QLineEdit*>(widget.get())) {
        line->setText(input);
    } else {
        return false;
    }
    return true;
}
