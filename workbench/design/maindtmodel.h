#pragma once

#include "designindex.h"
#include "freenumbercache.h"
#include "maindteditrule.h"
#include "treeitemmodel.h"

#include <QPersistentModelIndex>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QVector>

#include <initializer_list>

class MainDTHost;
class QUndoStack;

// The design document: a tree of design items under one Network row, every
// row with the same 108 numbered columns. Columns 0 to 66 are design data,
// changed through the validated, undoable setData; columns 67 to 107 are the
// live state of a running network, written raw and never saved.
class MainDTModel : public TreeItemModel
{
    Q_OBJECT

public:
    enum ClassT : quint8 {
        Network = 0,
        Segment = 1,
        Station = 2,
        BusArbiter = 3,
        ScanTable = 4,
        Instruction = 5,
        OutputVariable = 6,
        InputVariable = 7,
        ReferenceVariable = 8,
        OutputMessage = 9,
        InputMessage = 10,
        AperiodicList = 11,
        DataRendering = 12,
        Mnemonic = 13
    };

    static constexpr int ColumnCount = 108;
    static constexpr int FirstLiveColumn = 67;

    // A new row's initial cells: (column, value) pairs in writing order.
    using RowValues = QList<QPair<int, QVariant>>;

    explicit MainDTModel(QObject* parent = nullptr, MainDTHost* host = nullptr);
    ~MainDTModel() override;

    // --- tree and model interface ---
    // The navigation (getItem, parent, rowCount, columnCount) is the tree's;
    // index alone has rules of its own (maindtmodel.cpp).
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;
    Qt::DropActions supportedDropActions() const override;
    bool insertRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void clear();
    // Row insertion and removal as the undo commands carry them out, each
    // announced to the views; false (and nothing announced) for rows that
    // cannot be inserted or do not exist.
    bool insertChildRows(const QModelIndex& parent, int row, int count);
    bool removeChildRows(const QModelIndex& parent, int row, int count);
    QUndoStack* undoStack() const { return m_undoStack; }
    MainDTHost* host() const { return m_host; }
    void emitDataChanged(const QModelIndex& index);
    // Announces every cell of rows first to last under parent as changed.
    void emitRowsChanged(const QModelIndex& parent, int first, int last);
    void emitIndexFocused(const QModelIndex& index);

    // --- columns and classes ---
    static QVector<QVariant> getColumnPropertyData();
    static QMap<quint8, QString> getClassTypeToStr();
    static QList<quint8> indexesRangeForClass(quint8 itemClass, const QString& argument);
    quint8 classOf(const QModelIndex& index) const;
    // Mnemonic data type name to its size in bits.
    const QMap<QString, quint16>& dataTypeSizes() const { return m_dataTypeSizes; }

    // --- raw writes, device binding and caches ---
    bool setDataWithoutControl(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole);
    void clearInternalData();
    void updateInternalData();
    QString createDefaultName(const QString& candidate, const QString& base, int depth,
                              const TreeItem* parent, const QStringList& taken) const;
    FreeNumberCache& identifierCache();
    FreeNumberCache& segmentNumberCache();
    FreeNumberCache& stationAddressCache();
    FreeNumberCache& priorityLevelCache();
    // Where the design's identifiers, numbers, classes and message addresses
    // are held, following every write and every row that comes or goes.
    const DesignIndex& lookupIndex() const { return m_index; }

    // setData called from another thread than the model's accepts live
    // columns only: it hands them to postLiveData and returns true.

    // Writes live columns (67 to 107) from any thread. On the model's own
    // thread this is setData; from another thread the write is queued and
    // applied on the model's thread, in the order of the calls. A write whose
    // item has gone or moved by the time it is applied is dropped.
    void postLiveData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole);
    // The same for a thread that must not walk the tree at all: the row is
    // named by the path of its column-0 index and its item, both taken on the
    // model's thread beforehand.
    void postLiveData(const TreeItem::Path& rowPath, const void* item, int column, const QVariant& value,
                      int role = Qt::EditRole);

    // --- edit validation ---
    // Adds a rule to a design column; the rules of a column run in the order added.
    void addEditRule(int column, const MainDTEditRule& rule);

    // --- insertion and removal ---
    // Inserts rows.size() new rows at `position` under `parent` and fills them
    // (an addition and an initialisation command). The caller wraps this in
    // the undo macro of the user's action.
    void insertNewRows(const QModelIndex& parent, int position, const QList<RowValues>& rows);
    bool removeIdxChilds(const QModelIndex& item);
    bool removeVariableIdxDependancies(const QModelIndex& variable);
    bool removeChannelEmissionDependancies(const QModelIndex& station, quint8 channel);
    void removeInputMessages(const QModelIndex& outputMessage);
    void addInputMessages(const QModelIndex& outputMessage);
    void updateInputMessages(const QModelIndex& newMessage, const QModelIndex& oldMessage);

    // --- derived timing ---
    void updateSilenceTurnAroundTimes();
    void updateAllTSlotTimes();
    void updateAllTSlotMultipleForNetwork();
    void updateAllTSlotMultipleForStation(const QModelIndex& station);
    void updateAllStartElectionTimes();

    // --- design queries ---
    QModelIndex getArbiter(const QModelIndex& station);
    bool hasArbiter(const QModelIndex& station);
    QModelIndex getSegmentIdx(unsigned char number);
    QModelIndex getStationIdx(unsigned char address);
    QList<QModelIndex> getAllIndexes() const;
    QList<QModelIndex> getStationIndexes();
    QList<QModelIndex> getStationIndexes(const QModelIndex& segment);
    QList<QModelIndex> getScanTableIndexes(const QModelIndex& arbiter);
    QList<QModelIndex> getVariableIndexes(const QModelIndex& station);
    QList<QModelIndex> getVariableIndexesUsingAperiodicChannel(const QModelIndex& station);
    QList<QModelIndex> getMessageIndexes(const QModelIndex& station);
    QList<QModelIndex> getOutputMessageIndexes(const QModelIndex& station, unsigned char channel);
    QList<QModelIndex> getVariableIndexes(unsigned short identifier, MainDTModel::ClassT itemClass);
    QList<QModelIndex> getMessageIndexes(unsigned short identifier, bool destination,
                                         MainDTModel::ClassT itemClass);
    QList<QModelIndex> getMessageIndexes(unsigned char segment, bool destination);
    QList<QModelIndex> getInstructionIndexes(unsigned short identifier);
    // The Input Messages whose four address texts are those of an Output
    // Message: its mirrors.
    QList<QModelIndex> getMirrorIndexes(const QModelIndex& outputMessage);
    // The items whose cell of a column holds an identifier (and, for
    // messages, whose direction is the one given), for several columns in
    // one walk of the design: one list per cell, ordered as the queries
    // above order theirs.
    struct IdentifierCell {
        int column;
        QString direction;
    };
    QList<QList<QModelIndex>> itemsWithIdentifier(const QList<IdentifierCell>& cells, unsigned short identifier);
    QList<QModelIndex> getClassTypeIndexes(MainDTModel::ClassT itemClass, const QModelIndex& start);
    QList<unsigned char> getPriorityLevelsUsed();
    QList<unsigned char> getSegmentNumbersUsed();
    QList<unsigned char> getStationAddressesUsed();
    QList<unsigned char> getPeriodicChannelsUsedInStation(unsigned char address);
    QList<QString> getVariableOutIDsUsed();
    QList<QString> getVariableOutIDsUsedInSegment(unsigned char segment);
    QList<QString> getVariableIDsUsedInSegment(unsigned char segment, bool withoutDuplicates);
    void showModel();
    // The order of the index lists above: highest row first, then higher
    // column; items that share both (under different parents) keep the order
    // of the design walk they were taken in, so that a design gives the same
    // lists, and the same station files, whatever memory its items occupy.
    static void sortDescending(QList<QModelIndex>& indexes);

    // --- free numbers and identifier checks ---
    quint8 getFirstFreeSegmentNumber(bool* found = nullptr);
    quint8 getFirstFreeStationAddress(bool* found = nullptr);
    quint16 getFirstFreeVariableOutID(bool* found = nullptr);
    quint8 getFirstFreePriorityLevel(bool* found = nullptr);
    QString getNetworkSpeed();
    quint8 getMaxStationAddress();
    quint8 getMaxPriorityLevel();
    QString getBaStatusCodeToStr(quint16 code) const;
    quint16 getOutId(const QModelIndex& index, bool* ok = nullptr);
    bool variableOutIDIsUsed(quint16 id);
    bool variableOutIDIsUsed(const QString& id);
    bool aperiodicChannelIsUsedInStation(quint8 address);
    static bool compareIDs(const QString& a, const QString& b);

    // --- station configuration files ---
    // Writes one station configuration file per Station into the directory
    // (made when missing), replacing files of the same names. False, with a
    // level-2 status message, when a file could not be built or written;
    // nothing is written when a station holds a value its file cannot carry
    // or when two stations would share one file.
    bool generateStationXML(const QString& directory);
    // Why the last generateStationXML failed, in words for the user.
    QString stationFilesError() const { return m_stationFilesError; }

signals:
    void statusBarMessage(quint8 level, QString text);
    void indexFocused(QModelIndex index);
    void generateProgress(int percent);
    void devicesBindingChanged();

private:
    // Visits every item below `item` (itself excluded) in pre-order, each with
    // its column-0 index; the visitor returns false to stop the walk.
    template <typename Visit>
    bool walk(TreeItem* item, Visit& visit) const
    {
        for (int row = 0; row < item->childCount(); ++row) {
            TreeItem* child = item->child(row);
            if (!visit(child, createIndex(row, 0, child)) || !walk(child, visit))
                return false;
        }
        return true;
    }
    template <typename Visit>
    void walkDesign(Visit visit) const { walk(rootItem(), visit); }
    QModelIndex indexOfItem(TreeItem* item) const;
    // The column-0 indexes of items, in the order a walk of the design
    // visits them; the first of them in that order.
    QList<QModelIndex> inWalkOrder(const DesignIndex::Items& items) const;
    TreeItem* firstInWalkOrder(const DesignIndex::Items& items) const;
    QModelIndex firstItemNumbered(int column, unsigned char number) const;
    QString cellText(const TreeItem* item, int column) const;
    TreeItem* argumentItem(const QModelIndex& argument, ClassT wantedClass) const;
    QList<QModelIndex> descendantsOfClass(const QModelIndex& argument, ClassT argumentClass, int depth,
                                          std::initializer_list<ClassT> classes) const;
    QList<QModelIndex> itemsWithIdentifier(int column, unsigned short identifier,
                                           const QString& direction = QString());
    DesignIndex::Items itemsReading(int column, unsigned short identifier) const;
    QList<QString> identifiersInSegment(const QModelIndex& segment, ClassT variableClass, int column);
    QList<unsigned char> numbersUsedIn(int column);
    int identifierTextHolders(unsigned char segment, const QString& text, quint16 identifier) const;
    bool identifierHeld(quint16 id) const;

    QVariant decoration(const QModelIndex& index, const TreeItem* item) const;
    QIcon resourceIcon(const QString& path) const;
    QVariant flagIcon(bool value) const;
    QColor deviceColor(const TreeItem* item) const;
    QString instructionText(const QModelIndex& index, const TreeItem* item) const;
    void renumberInstructions(const QModelIndex& parent, int first, int oldCount);

    void applyDeviceBinding(const QModelIndex& index, const QVariant& value);
    void unbindDevice(const QModelIndex& station);
    void bindDevice(const QModelIndex& station, const QStringList& parts);
    void writeLive(const QModelIndex& station, int column, const QVariant& value);

    struct HeldNumber {
        FreeNumberCache* cache = nullptr;
        uint key = 0;
    };
    HeldNumber heldNumber(const TreeItem* item);
    bool countsFollowTheTree() const;
    // Stores a cell, the free-number counts and the lookup index following it.
    bool storeCell(TreeItem* item, int column, const QVariant& value);
    bool storeCounted(TreeItem* item, int column, const QVariant& value);
    // The numbers held by an item and its subtree, given up as they go.
    void releaseNumbers(TreeItem* item);
    void refreshCaches();
    void applyPostedLiveData(const TreeItem::Path& path, const void* item, const QVariant& value, int role);
    void repairAfterRemoval(quint8 itemClass, const QModelIndex& parent, bool channelEnabled,
                            bool channelRead, uint channel);
    bool runEditRulesBefore(MainDTEdit& edit);
    void runEditRulesAfter(const MainDTEdit& edit);
    void installEditRules();
    static QList<QPersistentModelIndex> persistentList(const QList<QModelIndex>& indexes);
    // Removes each item still in the design through removeRows.
    void removeEach(const QList<QPersistentModelIndex>& items);

    QUndoStack* m_undoStack;
    QString m_stationFilesError;
    MainDTHost* m_host;
    QMap<quint8, QString> m_classIcons;
    QMap<quint16, QString> m_baStatusIcons;
    QMap<quint16, QString> m_baStatusTexts;
    QMap<bool, QString> m_flagIcons;
    QMap<QString, quint16> m_dataTypeSizes;
    DesignIndex m_index;
    mutable QHash<QString, QIcon> m_icons;  // the resource icons made so far, by path
    // Free-number caches: counts of the numbers the design holds, following
    // every write and removal (maindtrawwrite.cpp).
    FreeNumberCache m_identifiers;
    FreeNumberCache m_segmentNumbers;
    FreeNumberCache m_stationAddresses;
    FreeNumberCache m_priorityLevels;
    bool m_countsStale = false;  // cleared counts, not yet brought up to date with the tree
    bool m_cachesDirty = false;  // counts to be taken again from the tree when next read
    // Rows coming or going under one parent: between the change of the tree
    // and the end of its announcement the instructions there keep the numbers
    // they showed before, so that what a view read before the change reads the
    // same inside it. Their new numbers are announced right after.
    struct RowShift {
        const TreeItem* parent = nullptr;
        int first = 0;
        int delta = 0;  // rows added (positive) or removed (negative)
        int oldCount = 0;
    } m_rowShift;
    QVector<QList<MainDTEditRule>> m_editRules;

    friend class MainDTEditCommand;
};
