/*
 * Builds a station's configuration file name and path from its address: address 12 gives
 * Station12.xml.
 */
#include "stationfile.h"

namespace StationFile {

QString fileName(quint8 address)
{
    return QStringLiteral("Station") + QString::number(address) + QStringLiteral(".xml");
}

QString filePath(const QString& directory, quint8 address)
{
    return directory + QLatin1Char('/') + fileName(address);
}

}  // namespace StationFile
