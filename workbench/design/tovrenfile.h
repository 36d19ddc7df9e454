#pragma once

#include "designfields.h"
#include "designlimits.h"

#include <QMap>
#include <QModelIndex>
#include <QObject>
#include <QString>

#include <memory>
#include <tuple>

class MainDTModel;
struct ArbiterTiming;
class FipCalculator;
class QIODevice;
class QXmlStreamWriter;

// The project file: the whole design (columns 0 to 66 of every item) as one
// XML document, and the reading of such a document back into the design.
// A file is read and checked completely before the open design is touched,
// so a file that is refused leaves the design as it was. The check holds
// numbers and identifiers to the ranges the editor keeps them in and refuses
// a number that names two items (two stations at one address, two scan tables
// of one number under one arbiter, two Output Variables of one identifier),
// an instruction the bus arbiter does not know, a cell the editor never
// leaves empty left out, a Mnemonic of no known data type or whose field ends
// past bit 65535 or past its Output Variable's length, a reference to an
// identifier no Output Variable produces and a message to a segment the
// design does not have, a class word, direction or suspend event that
// disagrees with the cell the editor derives it from, and a cell by which the
// design finds stations, producers or messages on an item of another class
// (tovrenfilederived.cpp), naming the line, the item and the cell. Cells the
// editor derives from others that earlier versions wrote otherwise are
// derived again as the file is taken in: the multiples of the slot time from
// the times shown, a Mnemonic's stop bit from its field, a Network's highest
// station address below its stations' raised to theirs (and the arbiters'
// times with it), an item's missing class word from its class.
class TovrenFile : public QObject
{
    Q_OBJECT

public:
    explicit TovrenFile(MainDTModel* model, QObject* parent = nullptr);
    ~TovrenFile() override;

    bool save(const QString& path);
    // Reads and checks a file and, when it is sound, replaces the design with it.
    bool load(const QString& path);
    // The two halves of load, for a caller that has to settle something
    // between them (the open project's unsaved edits): read reads and checks
    // a file without touching the design and keeps a sound one; replaceDesign
    // replaces the design with the file that read kept from path, and is
    // false, the design untouched, when read kept none from it.
    bool read(const QString& path);
    bool replaceDesign(const QString& path);
    // What went wrong in the last save or load that failed.
    QString errorString() const { return m_error; }

    // Deepest nesting of elements a project file may have; a design tree
    // is never deeper than a dozen levels.
    static constexpr int MaxDepth = 32;

signals:
    void generateProgress(int percent);

private:
    struct Item;
    // A number that names one item: the parent whose children it tells apart
    // (null for the whole design), the column and the number.
    using TakenKey = std::tuple<const Item*, int, uint>;
    using TakenNumbers = QMap<TakenKey, qint64>;  // the line of the item that holds it

    bool generateTovrenFile(const QString& path);
    QModelIndex firstClasslessItem(const QModelIndex& index) const;
    void exportIdxToDomDocument(const QModelIndex& index, QXmlStreamWriter& writer) const;
    bool readItems(QIODevice& file, Item& root);
    void importDomDocumentToMainDTModel(const Item& item, const QModelIndex& parent);
    static void raiseMaxStationAddress(Item& root);
    static void retimeArbiters(Item& parent, const ArbiterTiming& timing, const FipCalculator& calculator,
                               const Item* station);
    static void setCell(Item& item, int column, const QString& text);
    void deriveCells(Item& parent, const Item* network, const Item* station);
    void deriveStopBit(Item& mnemonic);
    static void deriveSlotMultiple(Item& item, const Item& network, const Item& station);
    static void completeClassWords(Item& parent);
    static uint highestStationAddress(const Item& parent, bool* any);
    bool checkItems(const Item& parent, TakenNumbers& taken);
    bool checkUnique(const Item& parent, const Item& item, TakenNumbers& taken);
    bool checkRequired(const Item& item, const DesignLimits::Length& length);
    bool checkReferences(const Item& parent, const TakenNumbers& taken);
    bool checkDerivedCells(const Item& parent);
    bool checkIdentityCells(const Item& item);
    bool checkSuspendEvent(const Item& item);
    bool checkInstruction(const Item& item);
    bool checkField(const Item& item);
    bool checkBitRanges(const Item& variable);
    static DesignFields::Field fieldOf(const Item& mnemonic);
    static QString cellText(const Item& item, int column);
    bool failAt(const Item& item, int column, const QString& why);
    quint64 estimateDomDocumentItemsNumber(const Item& item) const;
    bool fail(const QString& message);

    MainDTModel* m_model;
    float m_progress = 0.0f;
    float m_progressStep = 0.0f;
    int m_lastPercent = 0;
    quint64 m_itemCount = 0;
    bool m_busy = false;
    QString m_error;
    std::unique_ptr<Item> m_read;  // the file read last, checked
    QString m_readPath;
};
