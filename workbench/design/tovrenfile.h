#pragma once

#include <QModelIndex>
#include <QObject>
#include <QString>

class MainDTModel;
class QIODevice;
class QXmlStreamWriter;

// The project file: the whole design (columns 0 to 66 of every item) as one
// XML document, and the reading of such a document back into the design.
// A file is read and checked completely before the open design is touched,
// so a file that is refused leaves the design as it was.
class TovrenFile : public QObject
{
    Q_OBJECT

public:
    explicit TovrenFile(MainDTModel* model, QObject* parent = nullptr);
    ~TovrenFile() override;

    bool save(const QString& path);
    bool load(const QString& path);
    // What went wrong in the last save or load that failed.
    QString errorString() const { return m_error; }

    // Deepest nesting of elements a project file may have; a design tree
    // is never deeper than a dozen levels.
    static constexpr int MaxDepth = 32;

signals:
    void generateProgress(int percent);

private:
    struct Item;

    bool generateTovrenFile(const QString& path);
    void exportIdxToDomDocument(const QModelIndex& index, QXmlStreamWriter& writer) const;
    bool generateMainDTModel(const QString& path);
    bool readItems(QIODevice& file, Item& root);
    void importDomDocumentToMainDTModel(const Item& item, const QModelIndex& parent);
    quint64 estimateDomDocumentItemsNumber(const Item& item) const;
    bool fail(const QString& message);

    MainDTModel* m_model;
    float m_progress = 0.0f;
    float m_progressStep = 0.0f;
    int m_lastPercent = 0;
    quint64 m_itemCount = 0;
    bool m_busy = false;
    QString m_error;
};
