// Logging category of the watcher server: accepted, refused and cut clients,
// listening failures.
#ifndef QUENDRIX_SERVERLOG_H
#define QUENDRIX_SERVERLOG_H

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcServer)

#endif
