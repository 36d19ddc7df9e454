#include "maindtmodel.h"

#include "stationfile.h"
#include "stationxmldocument.h"
#include "stationxmlsources.h"
#include "wholefile.h"

#include <QCoreApplication>
#include <QDir>
#include <QMap>

#include <cmath>

// The station configuration files of the whole design, one per Station, for
// the network core of each board the network runs on. The design is read in
// one walk and every file is built before the first is written, so that the
// events processed between the writes (which keep the progress bar alive)
// cannot change what is written. A file that cannot be written stops the
// export with an error message: the caller must not run the network on the
// files of an earlier export.
bool MainDTModel::generateStationXML(const QString& directory)
{
    m_stationFilesError.clear();
    const auto failed = [this](const QString& reason) {
        m_stationFilesError = reason;
        emit statusBarMessage(2, reason);
        return false;
    };
    QDir().mkpath(directory);  // a directory that cannot be made fails at the first file
    emit generateProgress(0);

    const StationXmlSources sources = StationXmlSources::collect(*this);
    StationXmlDocument document(*this, sources);
    QList<QPair<QString, QByteArray>> files;
    QMap<QString, QModelIndex> owners;  // file name to the station it belongs to
    for (const QModelIndex& station : sources.stations) {
        QByteArray content;
        QString error;
        if (!document.build(station, &content, &error))
            return failed(error);
        const QString name = document.fileName(station);
        // The network core finds a station's file by its address alone. The
        // stations come last first: the one found now is the earlier one.
        if (owners.contains(name))
            return failed(tr("\"%1\" and \"%2\" have the same address: they cannot both be written to %3.")
                              .arg(station.data().toString(), owners.value(name).data().toString(), name));
        owners.insert(name, station);
        files.append({name, content});
    }

    const float step = files.isEmpty() ? 100.0f : 100.0f / float(files.size());
    float progress = 0.0f;
    QCoreApplication::processEvents();
    QStringList written;
    for (const auto& file : files) {
        const QString path = directory + QLatin1Char('/') + file.first;
        QString reason;
        if (!WholeFile::write(path, file.second, &reason))
            return failed(tr("Cannot write %1: %2").arg(path, reason));
        written << file.first;
        progress += step;
        emit generateProgress(int(std::lround(progress)));
        QCoreApplication::processEvents();
    }

    emit generateProgress(files.isEmpty() ? 0 : 100);
    const QString where = QLatin1Char('"') + directory + QLatin1Char('"') + tr(" directory.");
    if (written.size() == 1)
        emit statusBarMessage(0, tr("The ") + written.first() + tr(" file has been saved in ") + where);
    else if (written.size() >= 2 && written.size() <= 4)
        emit statusBarMessage(0, tr("The ") + written.join(QStringLiteral(", ")) + tr(" files have been saved in ") +
                                     where);
    else
        emit statusBarMessage(0, tr("All the station files have been saved in ") + where);
    return true;
}
