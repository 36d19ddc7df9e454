// The example projects made by the build: each opens as a saved, unbound
// design at the speed its name gives, and the network core's reader takes
// the station files exported from it.
#include "designfixture.h"
#include "tovrenfile.h"

#include "BusKernMemMng.h"
#include "ParseConfFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <cstring>
#include <memory>

namespace {

struct ConfDeleter {
    void operator()(FIP_USERCONF* conf) const { freeFipUserConf(conf); }
};
using Conf = std::unique_ptr<FIP_USERCONF, ConfDeleter>;

QString examplePath(const QString& name)
{
    return QDir(QStringLiteral(FERROSCOPE_EXAMPLES_DIR)).filePath(name);
}

// What the network core reads of one station file, in a form QCOMPARE
// prints: name, address, speed code, arbiter instructions (or "-"), then
// each variable (identifier, P produced / C consumed) and each message
// (source to destination, E emitted / R received, F file transfer).
QString summary(const FIP_USERCONF& conf)
{
    QString text = QString::asprintf("%.*s @%u speed %u", int(strnlen(conf.this_station->subscriber_name,
                                                                     sizeof conf.this_station->subscriber_name)),
                                     conf.this_station->subscriber_name, unsigned(conf.this_station->subscriber_number),
                                     unsigned(conf.speed));
    text += conf.is_arbiter ? QString::asprintf(" ba %u |", unsigned(conf.arbiter->nb_ba_1_instructions))
                            : QStringLiteral(" - |");
    for (int i = 0; i < conf.nb_variables; ++i)
        text += QString::asprintf(" %04x%c", unsigned(conf.variables[i].identifier),
                                  conf.variables[i].type == 0 ? 'P' : 'C');
    text += QStringLiteral(" |");
    for (int i = 0; i < conf.nb_messages; ++i) {
        const FIP_USERMSG& m = conf.messages[i];
        text += QString::asprintf(" %04x>%04x%c%s", unsigned(m.source_identifier), unsigned(m.destination_identifier),
                                  (m.type & MSG_TYPE_EMITTED) ? 'E' : 'R',
                                  (m.type & MSG_TYPE_FILE_TRANSFER) ? "F" : "");
    }
    return text;
}

// The arbiter's first instruction list as the network core reads it, each
// instruction's name and its number (an identifier or a count of slots) in
// decimal.
QStringList instructions(const FIP_USERCONF& conf)
{
    QStringList list;
    for (int i = 0; conf.is_arbiter && i < conf.arbiter->nb_ba_1_instructions; ++i) {
        const QString text = QString::fromLatin1(conf.arbiter->ba_1_instructions[i]);
        const int open = text.indexOf(QLatin1Char('('));
        const QString argument = text.mid(open + 1, text.size() - open - 2);
        bool ok = false;
        const uint number = argument.toUInt(&ok, 0);
        list << (ok ? QStringLiteral("%1 %2").arg(text.left(open)).arg(number) : text.left(open));
    }
    return list;
}

// The cells of a project file as written, without the reader's checks and
// repairs: each item's attributes, in document order.
QList<QMap<QString, QString>> writtenItems(const QString& path)
{
    QList<QMap<QString, QString>> items;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return items;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("maindtitem"))
            continue;
        QMap<QString, QString> cells;
        for (const QXmlStreamAttribute& attribute : xml.attributes())
            cells.insert(attribute.name().toString(), attribute.value().toString());
        items << cells;
    }
    return items;
}

}  // namespace

class TestExampleProjects : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        initDesignTestResources();
    }

    void opensAndExports_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("speed");
        QTest::addColumn<QStringList>("stations");
        QTest::addColumn<QStringList>("program");
        // Speed codes: 0 31.25 kbit/s, 1 1 Mbit/s, 2 2.5 Mbit/s, 3 5 Mbit/s.
        const auto twoStations = [](int code) {
            return QStringList{
                QStringLiteral("sta0 @0 speed %1 ba 6 | 0100P 0101C | 0100>0101E").arg(code),
                QStringLiteral("sta1 @1 speed %1 - | 0100C 0101P | 0100>0101R").arg(code)};
        };
        const auto fileTransfer = [](int code) {
            return QStringList{QStringLiteral("sta0 @0 speed %1 ba 5 | 8426P | 8426>8427EF").arg(code),
                               QStringLiteral("sta1 @1 speed %1 - | 8427P | 8426>8427RF").arg(code)};
        };
        // The programs' times, shown in milliseconds, are held and exported
        // as multiples of the slot time (TSlot code 0: 62.5 us at 1 Mbit/s,
        // 50 us at 2.5 and 5 Mbit/s, 100 us at 31.25 kbit/s): an aperiodic
        // window of 0.5 ms, a message window of 2 ms, a 10 ms cycle, and
        // the microcycle's 5 ms synchronisation waits.
        const auto twoStationsProgram = [](int aper, int msg, int wait) {
            return QStringList{QStringLiteral("SEND_ID_DAT 256"), QStringLiteral("SEND_ID_DAT 257"),
                               QStringLiteral("SEND_APER %1").arg(aper), QStringLiteral("SEND_MSG %1").arg(msg),
                               QStringLiteral("WAIT_TIME %1").arg(wait), QStringLiteral("NEXT_MACRO")};
        };
        const auto fileTransferProgram = [](int msg, int wait) {
            return QStringList{QStringLiteral("SEND_ID_DAT 33830"), QStringLiteral("SEND_ID_DAT 33831"),
                               QStringLiteral("SEND_MSG %1").arg(msg), QStringLiteral("WAIT_TIME %1").arg(wait),
                               QStringLiteral("NEXT_MACRO")};
        };
        QTest::newRow("2sta 1M") << "2sta_worldfip_1M.tovren" << "1 Mbits/s" << twoStations(1)
                                 << twoStationsProgram(8, 32, 160);
        QTest::newRow("2sta 2M5") << "2sta_worldfip_2M5.tovren" << "2.5 Mbits/s" << twoStations(2)
                                  << twoStationsProgram(10, 40, 200);
        QTest::newRow("2sta 5M") << "2sta_worldfip_5M.tovren" << "5 Mbits/s" << twoStations(3)
                                 << twoStationsProgram(10, 40, 200);
        QTest::newRow("2sta 31K25") << "2sta_worldfip_31K25.tovren" << "31.25 kbits/s" << twoStations(0)
                                    << twoStationsProgram(5, 20, 100);
        QTest::newRow("file 1M") << "file_transfer_1M.tovren" << "1 Mbits/s" << fileTransfer(1)
                                 << fileTransferProgram(32, 160);
        QTest::newRow("file 2M5") << "file_transfer_2M5.tovren" << "2.5 Mbits/s" << fileTransfer(2)
                                  << fileTransferProgram(40, 200);
        QTest::newRow("file 5M") << "file_transfer_5M.tovren" << "5 Mbits/s" << fileTransfer(3)
                                 << fileTransferProgram(40, 200);
        QTest::newRow("file 31K25") << "file_transfer_31K25.tovren" << "31.25 kbits/s" << fileTransfer(0)
                                    << fileTransferProgram(20, 100);
        QTest::newRow("microcycle 2M5")
            << "microcycle_test_2M5.tovren" << "2.5 Mbits/s"
            << QStringList{QStringLiteral("sta0 @0 speed 2 ba 10 | 0200P 0201P 0202C |"),
                           QStringLiteral("sta1 @1 speed 2 - | 0200C 0201C 0202P |")}
            << QStringList{QStringLiteral("SEND_ID_DAT 512"), QStringLiteral("SEND_ID_DAT 513"),
                           QStringLiteral("WAIT_SYNC 100"),   QStringLiteral("SEND_ID_DAT 512"),
                           QStringLiteral("SEND_ID_DAT 514"), QStringLiteral("WAIT_SYNC 100"),
                           QStringLiteral("SEND_ID_DAT 512"), QStringLiteral("SEND_APER 10"),
                           QStringLiteral("WAIT_SYNC 100"),   QStringLiteral("NEXT_MACRO")};
    }

    // What the files hold as delivered, before any reader raises or derives
    // a cell: the Network's highest station address is sta1's, the bus
    // arbiter's election and start parameters are those of station 0 at
    // priority 0 in mode 0 (2 x (256 x 1 + 0 + 3) = 518 and
    // 2 x (256 x 16 + 260) = 8712 silences), and each instruction holds the
    // identifier or the number of slots its station file carries.
    void deliveredBytesHoldWhatTheyExport_data() { opensAndExports_data(); }

    void deliveredBytesHoldWhatTheyExport()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, program);
        const QList<QMap<QString, QString>> items = writtenItems(examplePath(file));
        QVERIFY(!items.isEmpty());
        QCOMPARE(items.first().value(QStringLiteral("col2")), QStringLiteral("0"));
        QCOMPARE(items.first().value(QStringLiteral("col5")), QStringLiteral("1"));
        QStringList written;
        for (const auto& cells : items) {
            const QString itemClass = cells.value(QStringLiteral("col2"));
            if (itemClass == QLatin1String("3")) {
                QCOMPARE(cells.value(QStringLiteral("col20")), QStringLiteral("518"));
                QCOMPARE(cells.value(QStringLiteral("col21")), QStringLiteral("8712"));
            }
            if (itemClass != QLatin1String("5"))
                continue;
            const QString type = cells.value(QStringLiteral("col23"));
            const QString argument = cells.value(type.startsWith(QLatin1String("SEND_ID_")) ? QStringLiteral("col24")
                                                                                           : QStringLiteral("col26"));
            bool ok = false;
            const uint number = argument.toUInt(&ok, 16);
            written << (ok ? QStringLiteral("%1 %2").arg(type).arg(number) : type);
        }
        QCOMPARE(written, program);
    }

    void opensAndExports()
    {
        QFETCH(QString, file);
        QFETCH(QString, speed);
        QFETCH(QStringList, stations);
        QFETCH(QStringList, program);
        FakeHost host;
        MainDTModel model(nullptr, &host);
        TovrenFile project(&model);
        QVERIFY2(project.load(examplePath(file)), qPrintable(project.errorString()));
        QCOMPARE(model.getNetworkSpeed(), speed);
        const QList<QModelIndex> stationIndexes = model.getStationIndexes();
        QCOMPARE(stationIndexes.size(), stations.size());
        // Bound to no board: the board's type, index and file are live
        // columns, never saved.
        for (const QModelIndex& station : stationIndexes)
            for (int column : {72, 73, 79})
                QCOMPARE(cell(station, column).data(), QVariant());

        QTemporaryDir dir;
        QVERIFY(model.generateStationXML(dir.path()));
        for (int i = 0; i < stations.size(); ++i) {
            QDX_ERROR_CODE error = 1;
            const QString path = dir.filePath(QStringLiteral("Station%1.xml").arg(i));
            Conf conf(xml_to_fipuserconf(QFile::encodeName(path).constData(), &error));
            QVERIFY2(conf, qPrintable(QStringLiteral("%1: reader error 0x%2").arg(path).arg(error, 8, 16)));
            QCOMPARE(summary(*conf), stations.at(i));
            if (i == 0) {  // the station holding the bus arbiter
                QCOMPARE(instructions(*conf), program);
                // It polls the stations up to the highest address, sta1's.
                QVERIFY(conf->is_arbiter);
                QCOMPARE(int(conf->arbiter->ba_max_subscriber_number), 1);
            }
        }
    }
};

QTEST_MAIN(TestExampleProjects)
#include "tst_exampleprojects.moc"
