#pragma once

#include <QWidget>

class QMimeData;

// The drop area of the empty design page: a project file ("*.tovren")
// dragged from a file manager is reported by tovrenFileDropped, and the main
// window opens it.
class DesignDropAreaWidget : public QWidget
{
    Q_OBJECT

public:
    explicit DesignDropAreaWidget(QWidget *parent = nullptr);

    // The first project file that the drag data names, empty when none does.
    static QString firstProjectPath(const QMimeData *data);

signals:
    void tovrenFileDropped(const QString &path);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
};
