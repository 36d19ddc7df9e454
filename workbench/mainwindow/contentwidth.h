#pragma once

#include <QObject>

class QScrollArea;

// A shown scroll area that scrolls its content up and down only: it asks the
// layout around it for its content's least width (its frame and a vertical
// scroll bar added), so that its neighbours give way rather than its content
// scrolling sideways. The least width follows the content's texts as they
// change; a hidden area asks for nothing, so that its neighbours keep their
// room while another page shows.
class ContentWidth : public QObject
{
    Q_OBJECT
public:
    explicit ContentWidth(QScrollArea* area);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();

    QScrollArea* m_area;
};
