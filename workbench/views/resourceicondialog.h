#pragma once

#include <QDialog>
#include <QString>

namespace Ui {
class ResourceIconDialog;
}

// Picks one of the mnemonic rendering icons compiled into the program, from a
// grid of icons named in words ("wind turbine").
class ResourceIconDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ResourceIconDialog(QWidget* parent);
    ~ResourceIconDialog() override;

    // The resource path of the current entry; empty when there is none.
    QString fileName() const;

    // Shows a picker modally; the chosen icon's resource path, or empty when
    // the user cancels.
    static QString getResourceIconName(QWidget* parent);

private:
    Ui::ResourceIconDialog* ui;
};
