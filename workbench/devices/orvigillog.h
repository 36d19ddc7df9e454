// The watcher source's debug output: every line starts with "[OVC] ".
// Programs that need silence (benchmarks, fuzzing) turn the category off.
#ifndef QUENDRIX_ORVIGILLOG_H
#define QUENDRIX_ORVIGILLOG_H

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcOrvigil)

#endif
