/*
 * Installs one filter object on each widget that carries a "startUrl" property. On a widget's
 * first Show, it copies that property into the widget's "url" property.
 */
#include "webviewstarter.h"

#include <QEvent>
#include <QUrl>
#include <QVariant>
#include <QWidget>

namespace {
const char *const kStartUrl = "startUrl";
}

WebViewStarter::WebViewStarter(QObject *parent) : QObject(parent) {}

void WebViewStarter::install(QWidget *root)
{
    // Parented to root, so the filter is deleted along with the form.
    auto *starter = new WebViewStarter(root);
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    for (QWidget *widget : widgets)
        if (widget->property(kStartUrl).isValid())
            widget->installEventFilter(starter);
}

bool WebViewStarter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show) {
        // Once only: the view keeps whatever page it was sent to afterwards.
        watched->removeEventFilter(this);
        watched->setProperty("url", watched->property(kStartUrl).toUrl());
    }
    // The event is passed on, so the show itself goes ahead.
    return QObject::eventFilter(watched, event);
}
