#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QModelIndex>
#include <QPair>
#include <QString>

class MainDTModel;
class QXmlStreamWriter;
struct StationXmlSources;

// One station's configuration file, as the network core's station-file
// reader takes it: the network parameters, the station's bus arbiter program,
// its variables with what their producers give them, its messages and the
// tags of its variables.
class StationXmlDocument
{
    Q_DECLARE_TR_FUNCTIONS(StationXmlDocument)

public:
    StationXmlDocument(MainDTModel& model, const StationXmlSources& sources);

    // "Station" + address + ".xml".
    QString fileName(const QModelIndex& station) const;
    // The whole file; false with the reason in *error when the station holds
    // something the file cannot carry faithfully.
    bool build(const QModelIndex& station, QByteArray* content, QString* error);

private:
    using Tag = QPair<QModelIndex, bool>;  // a Mnemonic, and whether it was collected for a consumer

    QString ownCellRefusal(const QModelIndex& item) const;
    QString cellRefusal(const QModelIndex& item) const;
    QString scanTableRefusal(const QModelIndex& arbiter) const;
    QString destinationRefusal(const QList<QModelIndex>& messages) const;
    QString controllerIdentifierRefusal(const QList<QModelIndex>& variables) const;
    QString listRefusal(int variables, int messages, const QList<Tag>& tags) const;
    bool writeArbiter(QXmlStreamWriter& xml, const QModelIndex& station, const QModelIndex& network,
                      QString* error);
    bool writeInstruction(QXmlStreamWriter& xml, const QModelIndex& instruction);
    QString productionPeriod(const QModelIndex& producer) const;
    void writeVariable(QXmlStreamWriter& xml, const QModelIndex& variable, QList<Tag>& tags);
    void writeMessage(QXmlStreamWriter& xml, const QModelIndex& message);
    void writeTag(QXmlStreamWriter& xml, const Tag& tag, int position);

    const QVariant& cell(const QModelIndex& item, int column) const;
    QString text(const QModelIndex& item, int column) const;
    uint number(const QModelIndex& item, int column) const;
    bool flag(const QModelIndex& item, int column) const;

    MainDTModel& m_model;
    const StationXmlSources& m_sources;
};
