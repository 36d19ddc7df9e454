#include "designdropareawidget.h"

DesignDropAreaWidget::DesignDropAreaWidget(QWidget *parent)
    : QWidget(parent)
{
    setAcceptDrops(true);
}
