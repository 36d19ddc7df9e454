/*
 * Defines the logging category that every server log line goes to.
 */
#include "serverlog.h"

Q_LOGGING_CATEGORY(lcServer, "quendrix.orvigilserver")
