/*
 * Drives MainDTDelegate against a MainDTModel that holds the one station built in init, with a
 * FakeHost whose boards, freeBoards and locked fields each test sets before it makes the delegate.
 * Column 107 of the station's row is the binding cell. Its editor is a combo box: the unbinding
 * entry comes first, then the host's free boards, then the board the station is bound to. Any
 * other cell falls back to the base delegate's line edit. Committing through setModelData writes
 * the chosen entry and sets or clears the station's other binding cells, and a locked host stops
 * both editing and committing.
 */
#include "designfixture.h"
#include "maindtdelegate.h"

#include <QComboBox>
#include <QLineEdit>
#include <QStyleOptionViewItem>
#include <QtTest>

#include <memory>

// The design tree's delegate: the board binding editor of a station.
namespace {

// Gives the combo's texts in order, so a test checks both the entries and where each one sits.
QStringList entries(const QComboBox* combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

}  // namespace

class TestMainDTDelegate : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void unboundStationOffersOnlyUnbinding();
    void boundStationOffersFreeBoardsThenItsOwn();
    void unknownPciBoardKind();
    void otherColumnsUseTheBaseEditor();
    void choosingUnbindingClearsTheStation();
    void lockedBindingsOfferNoEditorAndCommitNothing();

private:
    // Made fresh in init and deleted in cleanup, after the model that was given it.
    FakeHost* m_host = nullptr;
    MainDTModel* m_model = nullptr;
    QPersistentModelIndex m_station;
};

void TestMainDTDelegate::init()
{
    m_host = new FakeHost;
    m_model = new MainDTModel(nullptr, m_host);
    DesignBuilder build(*m_model);
    // One station, number 1 on segment 1, and every test works on this row.
    m_station = build.station(build.segment(build.network(), 1), 1);
}

void TestMainDTDelegate::cleanup()
{
    // The model goes first so it never outlives the host it was built with.
    delete m_model;
    delete m_host;
}

void TestMainDTDelegate::unboundStationOffersOnlyUnbinding()
{
    MainDTDelegate delegate(nullptr, m_host);
    QWidget parent;
    // Declared after parent so it is destroyed first; in the other order the parent would delete
    // the editor and the pointer would delete it again.
    std::unique_ptr<QWidget> editor(delegate.createEditor(&parent, QStyleOptionViewItem(), cell(m_station, 107)));
    auto* combo = qobject_cast<QComboBox*>(editor.get());
    QVERIFY(combo);
    // With no bound board and no free boards, the unbinding entry is all there is.
    QCOMPARE(entries(combo), QStringList{"<Bind a device>"});
    QVERIFY(combo->autoFillBackground());
}

void TestMainDTDelegate::boundStationOffersFreeBoardsThenItsOwn()
{
    m_host->boards = {makeBoard(1, 3, 0x42, 1, 5)};
    m_host->freeBoards = {makeBoard(2, 0, 0x10, 1, 4), makeBoard(1, 1, 0x11, 1, 3, 0x9050)};
    // Binds the station to the one board in boards, and that board's text then ends the combo
    // list.
    QVERIFY(m_model->setData(cell(m_station, 107), "3 - PCIe - 1 Mbits/s - 0x00000042"));
    MainDTDelegate delegate(nullptr, m_host);
    QWidget parent;
    const QModelIndex binding = cell(m_station, 107);
    std::unique_ptr<QWidget> editor(delegate.createEditor(&parent, QStyleOptionViewItem(), binding));
    auto* combo = qobject_cast<QComboBox*>(editor.get());
    QVERIFY(combo);
    QCOMPARE(entries(combo), (QStringList{"<Bind a device>", "0 - USB - 1 Mbits/s - 0x00000010",
                                          "1 - PCI - 1 Mbits/s - 0x00000011", "3 - PCIe - 1 Mbits/s - 0x00000042"}));
    delegate.setEditorData(combo, binding);
    // Index 3 is the station's own board, the last entry after the two free ones.
    QCOMPARE(combo->currentIndex(), 3);
    // Swatches: the free board's LED colour, and the bound board's from column 78.
    QCOMPARE(combo->itemIcon(1).pixmap(60, 60).toImage().pixelColor(30, 30), QColor(255, 0, 0, 210));
    QCOMPARE(combo->itemIcon(3).pixmap(60, 60).toImage().pixelColor(30, 30), QColor(255, 0, 255, 210));
}

void TestMainDTDelegate::unknownPciBoardKind()
{
    m_host->freeBoards = {makeBoard(1, 2, 0x5, 9, 0, 0x1111)};
    MainDTDelegate delegate(nullptr, m_host);
    QWidget parent;
    std::unique_ptr<QWidget> editor(delegate.createEditor(&parent, QStyleOptionViewItem(), cell(m_station, 107)));
    // Row 1 follows the unbinding entry, and a board kind the delegate does not know reads as
    // Unknown for both kind and speed.
    QCOMPARE(qobject_cast<QComboBox*>(editor.get())->itemText(1), QStringLiteral("2 - Unknown - Unknown - 0x00000005"));
}

void TestMainDTDelegate::otherColumnsUseTheBaseEditor()
{
    MainDTDelegate delegate(nullptr, m_host);
    QWidget parent;
    // A plain station index is not the binding column, so the base delegate's QLineEdit is made
    // and then placed exactly on option.rect.
    std::unique_ptr<QWidget> editor(delegate.createEditor(&parent, QStyleOptionViewItem(), QModelIndex(m_station)));
    QVERIFY(qobject_cast<QLineEdit*>(editor.get()));
    QStyleOptionViewItem option;
    option.rect = QRect(3, 4, 50, 20);
    delegate.updateEditorGeometry(editor.get(), option, m_station);
    QCOMPARE(editor->geometry(), QRect(3, 4, 50, 20));
}

void TestMainDTDelegate::choosingUnbindingClearsTheStation()
{
    m_host->boards = {makeBoard(2, 0, 1)};
    QVERIFY(m_model->setData(cell(m_station, 107), "0 - USB - 1 Mbits/s - 0x00000001"));
    // Column 70 turns true once the station is bound, so the test can see the unbinding reset it.
    QVERIFY(cell(m_station, 70).data().toBool());
    MainDTDelegate delegate(nullptr, m_host);
    QWidget parent;
    const QModelIndex binding = cell(m_station, 107);
    std::unique_ptr<QWidget> editor(delegate.createEditor(&parent, QStyleOptionViewItem(), binding));
    auto* combo = qobject_cast<QComboBox*>(editor.get());
    // Index 0 is the unbinding entry.
    combo->setCurrentIndex(0);
    delegate.setModelData(combo, m_model, binding);
    QCOMPARE(binding.data().toString(), QStringLiteral("<Bind a device>"));
    QCOMPARE(cell(m_station, 70).data(), QVariant(false));
    // Unbinding also empties column 72 as well as resetting column 70.
    QCOMPARE(cell(m_station, 72).data(), QVariant(QString()));
}

// While the host locks the bindings (network connected or a road under way)
// no editor opens, and one opened before commits nothing.
void TestMainDTDelegate::lockedBindingsOfferNoEditorAndCommitNothing()
{
    m_host->boards = {makeBoard(2, 0, 1)};
    m_host->freeBoards = m_host->boards;
    m_host->locked = true;
    MainDTDelegate delegate(nullptr, m_host);
    QWidget parent;
    const QModelIndex binding = cell(m_station, 107);
    // createEditor gives null while the host is locked, so the view opens nothing.
    QCOMPARE(delegate.createEditor(&parent, QStyleOptionViewItem(), binding), static_cast<QWidget*>(nullptr));
    // An editor still open, as one opened before the lock would be.
    QComboBox chosen;
    chosen.addItem(QStringLiteral("0 - USB - 1 Mbits/s - 0x00000001"));
    // Committed while locked, the binding and column 70 both stay unbound.
    delegate.setModelData(&chosen, m_model, binding);
    QCOMPARE(binding.data().toString(), QStringLiteral("<Bind a device>"));
    QCOMPARE(cell(m_station, 70).data().toBool(), false);
    // Other cells keep their editor.
    std::unique_ptr<QWidget> name(delegate.createEditor(&parent, QStyleOptionViewItem(), QModelIndex(m_station)));
    QVERIFY(qobject_cast<QLineEdit*>(name.get()));

    m_host->locked = false;
    // The same editor commits once the lock lifts, which shows the earlier refusal came from the
    // lock alone.
    delegate.setModelData(&chosen, m_model, binding);
    QCOMPARE(binding.data().toString(), chosen.currentText());
    QCOMPARE(cell(m_station, 70).data().toBool(), true);
}

QTEST_MAIN(TestMainDTDelegate)
#include "tst_maindtdelegate.moc"
