#pragma once

#include <QWidget>

// The drop area of the empty design page: a project file dropped on it is
// reported by tovrenFileDropped. So far the class only stands in the form;
// the drag and drop handling comes with the design-page widgets.
class DesignDropAreaWidget : public QWidget
{
    Q_OBJECT

public:
    explicit DesignDropAreaWidget(QWidget *parent = nullptr);

signals:
    void tovrenFileDropped(const QString &path);
};
