#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <functional>

// Answers Qt's own message boxes from their event loop: each box that shows
// is noted (title, text) and answered with the next queued button, or
// closed with its escape button when none is queued. A box whose title is
// in holdMs stays open that long first, as a user slow to answer leaves it,
// and whileHeld runs at each look at it meanwhile.
class BoxAnswers : public QObject
{
public:
    struct Box {
        QString title;
        QString text;
    };
    QList<QMessageBox::StandardButton> answers;
    QList<Box> shown;
    QHash<QString, int> holdMs;
    std::function<void()> whileHeld;

    BoxAnswers()
    {
        m_poll.setInterval(10);
        connect(&m_poll, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            if (box != m_held) {
                m_held = box;
                m_open.start();
            }
            if (m_open.elapsed() < holdMs.value(box->windowTitle())) {
                if (whileHeld)
                    whileHeld();
                return;
            }
            m_held = nullptr;
            shown.append({box->windowTitle(), box->text()});
            QAbstractButton* button = answers.isEmpty() ? nullptr : box->button(answers.takeFirst());
            if (!button)
                button = box->escapeButton() ? box->escapeButton() : box->buttons().value(0);
            button->click();
        });
        m_poll.start();
    }

private:
    QTimer m_poll;
    QPointer<QMessageBox> m_held;
    QElapsedTimer m_open;
};
