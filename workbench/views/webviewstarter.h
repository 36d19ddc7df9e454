#pragma once

#include <QObject>

class QWidget;

// The web views of the main window's form load nothing while the form is
// built: each names the page it starts on in its "startUrl" property, and the
// page is loaded when the view is first shown. Most pages of the window are
// never opened in a session, and a web page costs a WebKit process' worth of
// work for nothing until it is seen.
class WebViewStarter : public QObject
{
    Q_OBJECT

public:
    // Watches every widget under root (root included) that carries a start URL.
    static void install(QWidget *root);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit WebViewStarter(QObject *parent);
};
