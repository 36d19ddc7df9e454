#pragma once

// Texts that do not get the room they need: for every shown label, button,
// header section and tab under a widget, the width its text needs in the
// font it is drawn with, against the width the widget gives it. The room is
// asked of the widget's style (the style sheet's paddings and borders
// included), the need of the font's metrics, so the two come from separate
// sources.
#include <QAbstractItemView>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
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

// Shown on the screen: visible, and not wholly covered or scrolled away.
inline bool onScreen(QWidget* widget)
{
    return widget->isVisible() && !widget->visibleRegion().isEmpty();
}

inline QString describe(QWidget* widget, const QString& text, int room, int needed)
{
    QString name = widget->objectName();
    for (QWidget* up = widget->parentWidget(); name.isEmpty() && up; up = up->parentWidget())
        name = up->objectName() + QStringLiteral(" > ") + QLatin1String(widget->metaObject()->className());
    return QStringLiteral("%1 \"%2\": %3 < %4").arg(name, text).arg(room).arg(needed);
}

// A label that wraps needs room for its longest word across, and the height
// of its lines at the width it has.
inline void checkWrappedLabel(QLabel* label, QStringList& cuts)
{
    int longestWord = 0;
    for (const QString& word : label->text().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        longestWord = std::max(longestWord, label->fontMetrics().horizontalAdvance(word));
    const int room = label->contentsRect().width() - 2 * label->margin();
    if (room < longestWord)
        cuts << describe(label, label->text(), room, longestWord);
    const int height = label->heightForWidth(label->width());
    if (label->height() < height)
        cuts << describe(label, label->text() + QStringLiteral(" (height)"), label->height(), height);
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
    const int room = label->contentsRect().width() - 2 * label->margin() - indent;
    if (room < needed)
        cuts << describe(label, text, room, needed);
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
    const int room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
    // Qt's button label puts an icon and a 4-pixel gap before the text.
    const int icon = option.icon.isNull() ? 0 : option.iconSize.width() + 4;
    const int needed = widestLine(button->fontMetrics(), text) + icon;
    if (room < needed)
        cuts << describe(button, text, room, needed);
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
        option.rect = QRect(0, 0, header->sectionSize(logical), header->height());
        if (header->isSortIndicatorShown() && header->sortIndicatorSection() == logical)
            option.sortIndicator = header->sortIndicatorOrder() == Qt::AscendingOrder
                                       ? QStyleOptionHeader::SortDown
                                       : QStyleOptionHeader::SortUp;
        int room = header->style()->subElementRect(QStyle::SE_HeaderLabel, &option, header).width();
        if (!header->model()->headerData(logical, Qt::Horizontal, Qt::DecorationRole).isNull())
            room -= header->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, header) + 2;
        const int needed = widestLine(header->fontMetrics(), text);
        if (room < needed)
            cuts << describe(header, text, room, needed);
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
        const int room = bar->style()->subElementRect(QStyle::SE_TabBarTabText, &option, bar).width();
        const int needed = widestLine(bar->fontMetrics(), QString(text).remove(QLatin1Char('&')));
        if (room < needed)
            cuts << describe(bar, text, room, needed);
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

} // namespace textroom
