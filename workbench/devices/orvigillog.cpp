/*
 * Defines the watcher source's logging category, "quendrix.orvigil", for filter rules.
 */
#include "orvigillog.h"

Q_LOGGING_CATEGORY(lcOrvigil, "quendrix.orvigil")
