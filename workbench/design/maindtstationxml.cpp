#include "maindtmodel.h"

#include "stationfile.h"
#include "stationxmldocument.h"
#include "stationxmlsources.h"
#include "wholefile.h"

#include <QCoreApplication>
#include <QDir>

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
    QDir().mkpath(directory);  // a directory that cannot be made fails at the first file
    emit generateProgress(0);

    const StationXmlSources sources = StationXmlSources::collect(*this);
    StationXmlDocument document(*this, sources);
    QList<QPair<QString, QByteArray>> files;
    for (const QModelIndex& station : sources.stations) {
        QByteArray content;
        QString error;
        if (!document.build(station, &content, &error)) {
            emit statusBarMessage(2, error);
            return false;
        }
        files.append({document.fileName(station), content});
    }

    const float step = files.isEmpty() ? 100.0f : 100.0f / float(files.size());
    float progress = 0.0f;
    QCoreApplication::processEvents();
    QStringList written;
    for (const auto& file : files) {
        const QString path = directory + QLatin1Char('/') + file.first;
        QString reason;
        if (!WholeFile::write(path, file.second, &reason)) {
            emit statusBarMessage(2, tr("Cannot write %1: %2").arg(path, reason));
            return false;
        }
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
