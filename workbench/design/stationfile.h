#pragma once

#include <QString>

// The name of a station's configuration file, made from its numeric address,
// so that the file the export writes is the one the station runner loads.
namespace StationFile {

// "Station" + address in decimal + ".xml".
QString fileName(quint8 address);
// directory + "/" + fileName(address).
QString filePath(const QString& directory, quint8 address);

}  // namespace StationFile
