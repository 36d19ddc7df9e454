// A web page that keeps what its scripts report on the console, errors
// included, so that a test can require a page to run without any.
#pragma once

#include <QStringList>
#include <QWebPage>

class RecordingPage : public QWebPage
{
public:
    using QWebPage::QWebPage;
    QStringList messages;

protected:
    void javaScriptConsoleMessage(const QString &message, int line, const QString &source) override
    {
        messages << QStringLiteral("%1:%2: %3").arg(source).arg(line).arg(message);
    }
};
