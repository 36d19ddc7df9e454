/*
 * Builds a modal picker of the files under the rendering resource folder and maps the chosen entry
 * back to its resource path. The constructor walks the folder, sorts the paths, turns each path
 * into a caption with entryText, and then widens the grid so the captions fit. fileName rebuilds
 * the path from the current entry's caption, so entryText and fileName must stay exact inverses.
 * getResourceIconName runs the dialog and reads fileName only when the dialog is accepted.
 */
#include "resourceicondialog.h"

#include "ui_resourceicondialog.h"

#include <QDirIterator>
#include <QIcon>
#include <QListWidgetItem>
#include <QStyle>

#include <algorithm>

namespace {

// An icon's file is kFolder + kPrefix + its name with "_" between words + kSuffix;
// the entry's text is that name with blanks, and the only link back to the file.
const QString kFolder = QStringLiteral(":/images/rendering/");
const QString kPrefix = QStringLiteral("icon_");
const QString kSuffix = QStringLiteral("_48x48.png");
const int kIconSide = 96;

QString entryText(QString path)
{
    // QString::remove strips every occurrence of each piece, not only at the ends. For example,
    // ":/images/rendering/icon_wind_turbine_48x48.png" becomes "wind turbine".
    return path.remove(kFolder).remove(kPrefix).remove(kSuffix).replace(QLatin1Char('_'), QLatin1Char(' '));
}

// The form's grid was drawn for a narrower font: a cell grows to its widest
// caption word, and to the icon with the caption's wrapped lines under it.
QSize gridForCaptions(const QListWidget* list)
{
    const QFontMetrics metrics(list->font());
    // Leaves room for the focus frame on both sides, plus one pixel on each side.
    const int margin = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
    int width = list->gridSize().width();
    for (int i = 0; i < list->count(); ++i)
        for (const QString& word : list->item(i)->text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
            width = std::max(width, metrics.horizontalAdvance(word) + margin);
    int height = list->gridSize().height();
    for (int i = 0; i < list->count(); ++i) {
        const QListWidgetItem* item = list->item(i);
        // Measures the wrapped caption at the final width. The height of 1000 only gives
        // boundingRect enough room to report the full wrapped height.
        const QRect text = metrics.boundingRect(QRect(0, 0, width - margin, 1000),
                                                Qt::AlignHCenter | Qt::TextWordWrap, item->text());
        height = std::max(height, item->icon().actualSize(list->iconSize()).height() + text.height() + 2 * margin);
    }
    return QSize(width, height);
}

} // namespace

ResourceIconDialog::ResourceIconDialog(QWidget* parent) : QDialog(parent), ui(new Ui::ResourceIconDialog)
{
    ui->setupUi(this);

    QStringList paths;
    // Lists every entry of the folder, including entries in its subfolders.
    QDirIterator it(kFolder, QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next();
    // Sorting fixes the order of the entries. The comparison is case-sensitive.
    paths.sort(Qt::CaseSensitive);

    ui->iconsListWidget->setViewMode(QListView::IconMode);
    ui->iconsListWidget->setIconSize(QSize(kIconSide, kIconSide));
    ui->iconsListWidget->setResizeMode(QListView::Adjust);
    ui->iconsListWidget->setWordWrap(true);
    ui->iconsListWidget->setTextElideMode(Qt::ElideNone);
    for (const QString& path : paths)
        ui->iconsListWidget->addItem(new QListWidgetItem(QIcon(path), entryText(path)));
    // Runs after all items are added, because the grid size is computed from their captions and
    // icons.
    ui->iconsListWidget->setGridSize(gridForCaptions(ui->iconsListWidget));

    setWindowTitle(tr("Select a resource icon"));
    setWindowIcon(QIcon(QStringLiteral(":/images/images/icon_ferroscope.png")));
    // A double-click makes the clicked item current and then accepts the dialog, so fileName reads
    // that item.
    connect(ui->iconsListWidget, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

ResourceIconDialog::~ResourceIconDialog()
{
    delete ui;
}

QString ResourceIconDialog::fileName() const
{
    const QListWidgetItem* current = ui->iconsListWidget->currentItem();
    // A missing or empty caption yields no path.
    if (current == nullptr || current->text().isEmpty())
        return QString();
    // Reverses entryText by turning blanks back into underscores and restoring the folder, prefix
    // and suffix.
    return kFolder + kPrefix + QString(current->text()).replace(QLatin1Char(' '), QLatin1Char('_')) + kSuffix;
}

QString ResourceIconDialog::getResourceIconName(QWidget* parent)
{
    ResourceIconDialog picker(parent);
    if (picker.exec() != QDialog::Accepted)
        return QString();
    return picker.fileName();
}
