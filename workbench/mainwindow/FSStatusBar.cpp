// The status-bar message service: a level icon and one line of text that
// disappear by themselves a while after the last message.
#include "FS.h"

#include <QLabel>
#include <QTimer>

namespace {
QString levelIcon(quint8 level)
{
    switch (level) {
    case 0:
        return QStringLiteral(":/images/images/icon_info_blue_tr_48x48.png");
    case 1:
        return QStringLiteral(":/images/images/icon_warning_yellow_tr_48x48.png");
    case 2:
        return QStringLiteral(":/images/images/icon_error_red_tr_48x48.png");
    default:
        return QString();
    }
}
} // namespace

void FS::updateStatusBar(quint8 level, const QString& text)
{
    const QString icon = levelIcon(level);
    const QPixmap picture = icon.isEmpty() ? QPixmap() : QPixmap(icon);
    statusBarIconLabel->setPixmap(picture.isNull() ? picture
                                                   : picture.scaled(16, 16, Qt::KeepAspectRatio, Qt::FastTransformation));
    statusBarTextLabel->setText(text);
    statusBarTextLabel->show();
    statusBarIconLabel->show();
    // A start while running restarts the countdown: the last message stays
    // its full time.
    statusBarTimer->start(seams.statusBarMs);
}

void FS::onStatusBarTimerTimeout()
{
    statusBarTextLabel->hide();
    statusBarIconLabel->hide();
    statusBarTimer->stop();
}
