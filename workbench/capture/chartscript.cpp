/*
 * Turns a JSON object into compact text with U+2028 and U+2029 escaped, then splices that text
 * into a script pattern in place of its first %1.
 */
#include "chartscript.h"

#include <QJsonDocument>

QString ChartScript::json(const QJsonObject& object)
{
    QString text = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    text.replace(QChar(0x2028), QLatin1String("\\u2028"));
    text.replace(QChar(0x2029), QLatin1String("\\u2029"));
    return text;
}

QString ChartScript::call(const QString& pattern, const QJsonObject& object)
{
    // arg() would also replace a "%1" inside the JSON text itself.
    QString script = pattern;
    // Only the first %1 is replaced. A pattern without one comes back unchanged.
    const int at = script.indexOf(QLatin1String("%1"));
    if (at >= 0)
        script.replace(at, 2, json(object));
    return script;
}
