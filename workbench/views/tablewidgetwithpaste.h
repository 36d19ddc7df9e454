#pragma once

#include <QTableWidget>

// The hex byte grids of the variable and message panels: a block of selected
// cells is copied to the clipboard as text (cells separated by tabs, rows by
// line feeds), and such a block is pasted from the current cell on.
class TableWidgetWithPaste : public QTableWidget
{
    Q_OBJECT

public:
    explicit TableWidgetWithPaste(QWidget *parent = nullptr);

    void copy();
    // Pastes only when every cell that would be written holds a text that the
    // cell's editor would take as typed; otherwise nothing changes and
    // pasteRefused names the first cell that refused its text.
    void paste();

signals:
    void pasteRefused(int row, int column, const QString& text);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool acceptsTypedText(const QModelIndex &index, const QString &text);
};
