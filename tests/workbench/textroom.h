#pragma once

// Texts that do not get the room they need: for every shown label, button,
// header section and tab under a widget, the width its text needs in the
// font it is drawn with, against the width the widget gives it. The room is
// asked of the widget's style (the style sheet's paddings and borders
// included), the need of the font's metrics, so the two come from separate
// sources. A widget wide enough for its text may still show only part of it
// where an ancestor (a scroll area's viewport, a pane, the window) ends
// across the text: that text is cut too.
#include <QAbstractItemView>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QStyleOptionHeader>
#include <QStyleOptionTab>
#include <QTabBar>
#include <QTextDocument>
#include <QToolButton>

#include <algorithm>

namespace textroom {

inline int widestLine(const QFontMetrics& metrics, const QString& text)
{
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

// The part of `rect` (in the widget's coordinates) that the widget's
// ancestors let show: every ancestor up to the window, and the window
// itself, draws its children inside its own rectangle only. `clipper` is
// set to the first ancestor that takes something off across.
inline QRect shownPart(QWidget* widget, const QRect& rect, QWidget** clipper = nullptr)
{
    QRect shown = rect;
    QPoint offset;
    for (QWidget* child = widget; !child->isWindow() && child->parentWidget(); child = child->parentWidget()) {
        offset += child->pos();
        QWidget* up = child->parentWidget();
        const QRect clipped = shown.intersected(up->rect().translated(-offset));
        if (clipper && !*clipper && clipped.width() < shown.width())
            *clipper = up;
        shown = clipped;
    }
    return shown;
}

// Shown on the screen: visible, and not wholly covered or scrolled away.
inline bool onScreen(QWidget* widget)
{
    return widget->isVisible() && !widget->visibleRegion().isEmpty() &&
           !shownPart(widget, widget->rect()).isEmpty();
}

inline QString describe(QWidget* widget, const QString& text, int room, int needed)
{
    QString name = widget->objectName();
    for (QWidget* up = widget->parentWidget(); name.isEmpty() && up; up = up->parentWidget())
        name = up->objectName() + QStringLiteral(" > ") + QLatin1String(widget->metaObject()->className());
    return QStringLiteral("%1 \"%2\": %3 < %4").arg(name, text).arg(room).arg(needed);
}

// A text laid out in `text` (the widget's coordinates) of which the
// ancestors show only part across; `named` names it in the message (the
// widget by default). A text they hide whole, scrolled out of sight, is no
// cut: the user scrolls to it. Nor is one they cut up or down: pages
// scroll that way.
inline void checkShown(QWidget* widget, const QString& label, const QRect& text, QStringList& cuts,
                       QWidget* named = nullptr)
{
    const QRect inWidget = text.intersected(widget->rect());
    QWidget* clipper = nullptr;
    const QRect shown = shownPart(widget, inWidget, &clipper);
    if (shown.isEmpty() || shown.width() >= inWidget.width())
        return;
    const QString by = clipper->objectName().isEmpty() ? QLatin1String(clipper->metaObject()->className())
                                                        : clipper->objectName();
    cuts << describe(named ? named : widget, label + QStringLiteral(" (shown by ") + by + QLatin1Char(')'),
                     shown.width(), inWidget.width());
}

// Where a text of width `needed` sits in `room`, drawn with `alignment`.
inline QRect textRect(QWidget* widget, Qt::Alignment alignment, int needed, const QRect& room)
{
    const Qt::Alignment across =
        QStyle::visualAlignment(widget->layoutDirection(), alignment) & Qt::AlignHorizontal_Mask;
    const QSize size(std::min(needed, room.width()), room.height());
    return QStyle::alignedRect(widget->layoutDirection(), across | Qt::AlignVCenter, size, room);
}

// A label that wraps needs room for its longest word across, and the height
// of its lines at the width it has.
inline void checkWrappedLabel(QLabel* label, QStringList& cuts)
{
    int longestWord = 0;
    for (const QString& word : label->text().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        longestWord = std::max(longestWord, label->fontMetrics().horizontalAdvance(word));
    const QRect room = label->contentsRect().adjusted(label->margin(), 0, -label->margin(), 0);
    if (room.width() < longestWord)
        cuts << describe(label, label->text(), room.width(), longestWord);
    const int height = label->heightForWidth(label->width());
    if (label->height() < height)
        cuts << describe(label, label->text() + QStringLiteral(" (height)"), label->height(), height);
    // Its lines are no wider than the room, nor than the text in one line.
    checkShown(label, label->text(),
               textRect(label, label->alignment(), widestLine(label->fontMetrics(), label->text()), room), cuts);
}

inline void checkLabel(QLabel* label, QStringList& cuts)
{
    const QString text = label->text();
    if (text.isEmpty())
        return;
    if (label->wordWrap()) {
        checkWrappedLabel(label, cuts);
        return;
    }
    int needed = 0;
    if (Qt::mightBeRichText(text)) {
        QTextDocument document;
        document.setDefaultFont(label->font());
        document.setDocumentMargin(0);
        document.setHtml(text);
        needed = int(document.idealWidth());
    } else {
        needed = widestLine(label->fontMetrics(), text);
    }
    int indent = label->indent();
    if (indent < 0)
        indent = label->frameWidth() > 0 ? label->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 : 0;
    const QRect room = label->contentsRect().adjusted(label->margin() + indent, 0, -label->margin(), 0);
    if (room.width() < needed)
        cuts << describe(label, text, room.width(), needed);
    checkShown(label, text, textRect(label, label->alignment(), needed, room), cuts);
}

inline void checkPushButton(QPushButton* button, QStringList& cuts)
{
    const QString text = button->text();
    if (text.isEmpty())
        return;
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = text;
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    if (button->isFlat())
        option.features |= QStyleOptionButton::Flat;
    if (button->menu())
        option.features |= QStyleOptionButton::HasMenu;
    if (button->autoDefault())
        option.features |= QStyleOptionButton::AutoDefaultButton;
    if (button->isDefault())
        option.features |= QStyleOptionButton::DefaultButton;
    const QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    // Qt's button label puts an icon and a 4-pixel gap before the text.
    const int icon = option.icon.isNull() ? 0 : option.iconSize.width() + 4;
    const int needed = widestLine(button->fontMetrics(), text) + icon;
    if (room.width() < needed)
        cuts << describe(button, text, room.width(), needed);
    checkShown(button, text, textRect(button, Qt::AlignHCenter, needed, room), cuts);
}

// Tool buttons with text, check boxes and radio buttons ask no more than
// their content and frame: their size hint is what they need.
inline void checkHintedButton(QAbstractButton* button, QStringList& cuts)
{
    if (button->text().isEmpty())
        return;
    if (auto* tool = qobject_cast<QToolButton*>(button))
        if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
            return;
    const int needed = button->sizeHint().width();
    if (button->width() < needed)
        cuts << describe(button, button->text(), button->width(), needed);
    checkShown(button, button->text(), textRect(button, Qt::AlignLeft, needed, button->rect()), cuts);
}

inline void checkHeader(QHeaderView* header, QStringList& cuts)
{
    if (!header->model() || header->orientation() != Qt::Horizontal)
        return;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (header->isSectionHidden(logical) || header->sectionSize(logical) == 0)
            continue;
        const QString text = header->model()->headerData(logical, Qt::Horizontal).toString();
        if (text.isEmpty())
            continue;
        // Sections scrolled out of the view are not cut: the user scrolls.
        const int left = header->sectionViewportPosition(logical);
        if (left < 0 || left + header->sectionSize(logical) > header->viewport()->width())
            continue;
        QStyleOptionHeader option;
        option.initFrom(header);
        option.orientation = Qt::Horizontal;
        option.state |= QStyle::State_Horizontal;
        option.section = logical;
        if (header->count() == 1)
            option.position = QStyleOptionHeader::OnlyOneSection;
        else if (visual == 0)
            option.position = QStyleOptionHeader::Beginning;
        else if (visual == header->count() - 1)
            option.position = QStyleOptionHeader::End;
        else
            option.position = QStyleOptionHeader::Middle;
        option.text = text;
        option.rect = QRect(left, 0, header->sectionSize(logical), header->viewport()->height());
        if (header->isSortIndicatorShown() && header->sortIndicatorSection() == logical)
            option.sortIndicator = header->sortIndicatorOrder() == Qt::AscendingOrder
                                       ? QStyleOptionHeader::SortDown
                                       : QStyleOptionHeader::SortUp;
        QRect room = header->style()->subElementRect(QStyle::SE_HeaderLabel, &option, header);
        if (!header->model()->headerData(logical, Qt::Horizontal, Qt::DecorationRole).isNull())
            room.setLeft(room.left() + header->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, header) + 2);
        const int needed = widestLine(header->fontMetrics(), text);
        if (room.width() < needed)
            cuts << describe(header, text, room.width(), needed);
        // The sections are drawn in the header's viewport.
        checkShown(header->viewport(), text, textRect(header, header->defaultAlignment(), needed, room), cuts,
                   header);
    }
}

inline void checkTabs(QTabBar* bar, QStringList& cuts)
{
    for (int i = 0; i < bar->count(); ++i) {
        const QString text = bar->tabText(i);
        if (text.isEmpty() || !bar->isTabVisible(i))
            continue;
        QStyleOptionTab option;
        option.initFrom(bar);
        option.rect = bar->tabRect(i);
        option.text = text;
        option.icon = bar->tabIcon(i);
        option.iconSize = bar->iconSize();
        option.shape = bar->shape();
        if (i == bar->currentIndex())
            option.state |= QStyle::State_Selected;
        const QRect room = bar->style()->subElementRect(QStyle::SE_TabBarTabText, &option, bar);
        const int needed = widestLine(bar->fontMetrics(), QString(text).remove(QLatin1Char('&')));
        if (room.width() < needed)
            cuts << describe(bar, text, room.width(), needed);
        checkShown(bar, text, textRect(bar, Qt::AlignHCenter, needed, room), cuts);
    }
}

// Every text under root, shown on the screen, that has less room than it needs.
inline QStringList cutTexts(QWidget* root)
{
    QStringList cuts;
    for (QLabel* label : root->findChildren<QLabel*>())
        if (onScreen(label))
            checkLabel(label, cuts);
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        if (!onScreen(button))
            continue;
        if (auto* push = qobject_cast<QPushButton*>(button))
            checkPushButton(push, cuts);
        else if (qobject_cast<QToolButton*>(button) || qobject_cast<QCheckBox*>(button) ||
                 qobject_cast<QRadioButton*>(button))
            checkHintedButton(button, cuts);
    }
    for (QHeaderView* header : root->findChildren<QHeaderView*>())
        if (onScreen(header))
            checkHeader(header, cuts);
    for (QTabBar* bar : root->findChildren<QTabBar*>())
        if (onScreen(bar))
            checkTabs(bar, cuts);
    cuts.removeDuplicates();
    return cuts;
}

// The shown scroll areas under root (item views apart, whose columns may
// well reach past their width) that scroll sideways: a page of the window
// shows its width whole and scrolls up and down only.
inline QStringList scrollingSideways(QWidget* root)
{
    QStringList faults;
    for (QScrollArea* area : root->findChildren<QScrollArea*>())
        if (onScreen(area) && area->horizontalScrollBar()->isVisible())
            faults << area->objectName() + QStringLiteral(" scrolls sideways");
    return faults;
}

} // namespace textroom
