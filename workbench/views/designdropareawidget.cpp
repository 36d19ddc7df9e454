#include "designdropareawidget.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QStringList>
#include <QUrl>

namespace {

const QString kUriListFormat = QStringLiteral("text/uri-list");

// A project file is a local file whose name ends in ".tovren", in that case.
// A remote URL does not qualify: its path names no file on this machine, and
// the main window would open whatever local file happens to have that path.
bool isProjectFile(const QUrl &url)
{
    if (!url.isLocalFile())
        return false;
    const QStringList parts = url.path(QUrl::FullyDecoded).split(QLatin1Char('.'));
    return !parts.isEmpty() && parts.last() == QLatin1String("tovren");
}

}  // namespace

DesignDropAreaWidget::DesignDropAreaWidget(QWidget *parent)
    : QWidget(parent)
{
    setAcceptDrops(true);
}

QString DesignDropAreaWidget::firstProjectPath(const QMimeData *data)
{
    if (!data || !data->hasFormat(kUriListFormat))
        return QString();
    for (const QUrl &url : data->urls()) {
        if (isProjectFile(url))
            return url.toLocalFile();
    }
    return QString();
}

void DesignDropAreaWidget::dragEnterEvent(QDragEnterEvent *event)
{
    if (!event->mimeData()->hasFormat(kUriListFormat))
        return;
    if (firstProjectPath(event->mimeData()).isEmpty())
        event->ignore();
    else
        event->acceptProposedAction();
}

void DesignDropAreaWidget::dropEvent(QDropEvent *event)
{
    const QString path = firstProjectPath(event->mimeData());
    if (!path.isEmpty())
        emit tovrenFileDropped(path);
    event->acceptProposedAction();
}
