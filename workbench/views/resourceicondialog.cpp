#include "resourceicondialog.h"

#include "ui_resourceicondialog.h"

#include <QDirIterator>
#include <QIcon>
#include <QListWidgetItem>

namespace {

// An icon's file is kFolder + kPrefix + its name with "_" between words + kSuffix;
// the entry's text is that name with blanks, and the only link back to the file.
const QString kFolder = QStringLiteral(":/images/rendering/");
const QString kPrefix = QStringLiteral("icon_");
const QString kSuffix = QStringLiteral("_48x48.png");
const int kIconSide = 96;

QString entryText(QString path)
{
    return path.remove(kFolder).remove(kPrefix).remove(kSuffix).replace(QLatin1Char('_'), QLatin1Char(' '));
}

} // namespace

ResourceIconDialog::ResourceIconDialog(QWidget* parent) : QDialog(parent), ui(new Ui::ResourceIconDialog)
{
    ui->setupUi(this);

    QStringList paths;
    QDirIterator it(kFolder, QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next();
    paths.sort(Qt::CaseSensitive);

    ui->iconsListWidget->setViewMode(QListView::IconMode);
    ui->iconsListWidget->setIconSize(QSize(kIconSide, kIconSide));
    ui->iconsListWidget->setResizeMode(QListView::Adjust);
    ui->iconsListWidget->setWordWrap(true);
    ui->iconsListWidget->setTextElideMode(Qt::ElideNone);
    for (const QString& path : paths)
        ui->iconsListWidget->addItem(new QListWidgetItem(QIcon(path), entryText(path)));

    setWindowTitle(tr("Select a resource icon"));
    setWindowIcon(QIcon(QStringLiteral(":/images/images/icon_ferroscope.png")));
    connect(ui->iconsListWidget, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
}

ResourceIconDialog::~ResourceIconDialog()
{
    delete ui;
}

QString ResourceIconDialog::fileName() const
{
    const QListWidgetItem* current = ui->iconsListWidget->currentItem();
    if (current == nullptr || current->text().isEmpty())
        return QString();
    return kFolder + kPrefix + QString(current->text()).replace(QLatin1Char(' '), QLatin1Char('_')) + kSuffix;
}

QString ResourceIconDialog::getResourceIconName(QWidget* parent)
{
    ResourceIconDialog picker(parent);
    if (picker.exec() != QDialog::Accepted)
        return QString();
    return picker.fileName();
}
