#include "contentwidth.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>

ContentWidth::ContentWidth(QScrollArea* area) : QObject(area), m_area(area)
{
    area->installEventFilter(this);
    if (area->widget())
        area->widget()->installEventFilter(this);
    follow();
}

bool ContentWidth::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::LayoutRequest:
        follow();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void ContentWidth::follow()
{
    QWidget* content = m_area->widget();
    int least = 0;
    if (content && m_area->isVisible()) {
        const int contentWidth = std::max(content->minimumWidth(), content->minimumSizeHint().width());
        least = contentWidth + 2 * m_area->frameWidth() + m_area->verticalScrollBar()->sizeHint().width();
    }
    if (m_area->minimumWidth() != least)
        m_area->setMinimumWidth(least);
}
