// The program's real message boxes, shown modal and answered from the event
// loop: each is wide enough for its whole title in a title bar (bold, beside
// the window icon and three title buttons), however short its text.
#include "dialogprovider.h"
#include "messageboxes.h"
#include "programfont.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QtTest>


namespace {

const QString kTitle = QStringLiteral("Connection to Network");

// Answers the next modal message box with its first button, once it shows,
// after noting its width; the poll stops with the test object.
class BoxAnswerer : public QObject
{
public:
    BoxAnswerer()
    {
        timer.setInterval(10);
        connect(&timer, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            width = box->width();
            titleNeeds = neededFor(*box);
            timer.stop();
            box->buttons().first()->click();
        });
        timer.start();
    }
    int width = -1;
    int titleNeeds = 0;

private:
    static int neededFor(const QMessageBox& box)
    {
        QFont bold = box.font();
        bold.setBold(true);
        const int button = box.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &box);
        return QFontMetrics(bold).horizontalAdvance(box.windowTitle()) + 4 * button;
    }
    QTimer timer;
};

} // namespace

class TestMessageBoxTitles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setFont(workbenchFont()); }

    void aQuestionKeepsRoomForItsTitle()
    {
        BoxAnswerer answerer;
        DialogProvider::Question question;
        question.title = kTitle;
        question.text = QStringLiteral("No station is linked to a device.");
        DialogProvider::standard()->ask(question);
        QVERIFY(answerer.width > 0);
        QVERIFY2(answerer.width >= answerer.titleNeeds,
                 qPrintable(QStringLiteral("%1 < %2").arg(answerer.width).arg(answerer.titleNeeds)));
    }

    void aWarningKeepsRoomForItsTitle()
    {
        BoxAnswerer answerer;
        MessageBoxes::standard()->warning(nullptr, kTitle, QStringLiteral("Stopped."));
        QVERIFY(answerer.width > 0);
        QVERIFY2(answerer.width >= answerer.titleNeeds,
                 qPrintable(QStringLiteral("%1 < %2").arg(answerer.width).arg(answerer.titleNeeds)));
    }
};

QTEST_MAIN(TestMessageBoxTitles)
#include "tst_messageboxtitles.moc"
