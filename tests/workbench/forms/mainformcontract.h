#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

// What the main window's form promises the code that uses it, written out by
// hand: every object by name with its class and container, the pages of every
// stack, the actions, the menus and the texts.
namespace MainFormContract {

// A widget, action or menu with the class it is created as and its container:
// the nearest ancestor that is not one of Qt's own inner widgets (a page of a
// tab widget names the tab widget, a scroll area's content the scroll area).
// For a layout, the container is the widget it lays out (for a nested layout,
// the widget of its outermost layout).
struct Object
{
    QString name;
    QString className;
    QString container;
};

// The pages (or parts) of a stack, tab widget or splitter in index order, and
// the index shown when the form is built (-1 for splitters).
struct Stack
{
    QString name;
    QStringList pages;
    int current;
};

struct Action
{
    QString name;
    QString icon; // file under ":/images/images/", empty for none
    bool checkable;
    bool checked;
    bool visible;
    QString text;
    QString toolTip;  // empty: none set, the action shows its text
    QString shortcut; // empty: none
};

// A menu with its title and entries: an action or submenu by object name,
// "|" for a separator.
struct Menu
{
    QString name;
    QString title;
    QStringList entries;
};

// One text property of one object: "text", "toolTip", "statusTip",
// "whatsThis", "accessibleName", "accessibleDescription" or "windowTitle".
struct Text
{
    QString name;
    QString property;
    QString text;
};

// A rich tool tip: the lines it shows (spacing that does not show left out)
// and a part of it in bold.
struct RichToolTip
{
    QString name;
    QStringList lines;
    QString boldText;
};

// A layout named by the form: spacing and margins (left, top, right, bottom;
// -1 for the style's default, which is 0 for a nested layout).
struct LayoutBox
{
    QString name;
    int spacing;
    int left, top, right, bottom;
};

// A panel of the item controller: a column of rows in a scroll area. A row is
// a horizontal layout whose items are widgets by name and fixed gaps written
// "~width"; the rows that end with a spacer taking the spare width say so.
// A row with left margin kWidgetRow is a widget standing alone in the column.
constexpr int kWidgetRow = -100;

struct PanelRow
{
    int left, top;
    QStringList items;
    bool trailingSpacer;
};

struct Panel
{
    QString content; // the scroll area's content widget
    int spacing;
    int left, top, right, bottom;
    QVector<PanelRow> rows;
};

QVector<Object> objects();
QVector<LayoutBox> layouts();
QVector<Panel> panels();
QVector<Stack> stacks();
QVector<Action> actions();
QStringList menuBarOrder();
QVector<Menu> menus();
QVector<Text> texts();
QVector<RichToolTip> richToolTips();

} // namespace MainFormContract
