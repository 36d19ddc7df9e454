#include "contentwidth.h"

#include <QEvent>
#include <QLayout>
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

namespace {

// A layout of a hidden widget drops its update request, so the least width
// an area gives up as it hides would stay in the layouts above it (and in
// the stack or splitter that holds them) until it shows again: they are
// told here, up to the first shown widget, which asks its own holder.
void passUpLeastWidth(QWidget* area)
{
    for (QWidget* widget = area->parentWidget(); widget; widget = widget->parentWidget()) {
        if (QLayout* layout = widget->layout())
            layout->invalidate();
        widget->updateGeometry();
        if (widget->isVisible())
            break;
    }
}

}  // namespace

void ContentWidth::follow()
{
    QWidget* content = m_area->widget();
    int least = 0;
    if (content && m_area->isVisible()) {
        const int contentWidth = std::max(content->minimumWidth(), content->minimumSizeHint().width());
        least = contentWidth + 2 * m_area->frameWidth() + m_area->verticalScrollBar()->sizeHint().width();
    }
    if (m_area->minimumWidth() == least)
        return;
    m_area->setMinimumWidth(least);
    if (!m_area->isVisible())
        passUpLeastWidth(m_area);
}
