// Text handed to the chart pages' JavaScript. Everything that reaches a
// script goes through a JSON writer, so quotes and backslashes in names are
// escaped; U+2028 and U+2029 are escaped as well, because the JavaScript of
// the web view ends a line at them and a name holding one would cut the
// script.
#ifndef QUENDRIX_CHARTSCRIPT_H
#define QUENDRIX_CHARTSCRIPT_H

#include <QJsonObject>
#include <QString>

namespace ChartScript {

// Compact JSON text of `object`, safe inside a script.
QString json(const QJsonObject& object);
// `pattern` with its %1 replaced by json(object).
QString call(const QString& pattern, const QJsonObject& object);

} // namespace ChartScript

#endif
