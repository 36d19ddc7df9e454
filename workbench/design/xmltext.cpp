#include "xmltext.h"

namespace XmlText {
namespace {

bool allowed(uint code)
{
    if (code < 0x20)
        return code == 0x09 || code == 0x0A || code == 0x0D;
    if (code >= 0xD800 && code <= 0xDFFF)
        return false;  // a surrogate that is not part of a pair
    return code != 0xFFFE && code != 0xFFFF;
}

// Calls `keep` with each piece of the text the document can hold: a whole
// surrogate pair or a single allowed character. False when a character
// had to be left out.
template <typename Keep>
bool walk(const QString& text, Keep keep)
{
    bool whole = true;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            keep(text.midRef(i, 2));
            ++i;
        } else if (allowed(c.unicode())) {
            keep(text.midRef(i, 1));
        } else {
            whole = false;
        }
    }
    return whole;
}

}  // namespace

bool holds(const QString& text)
{
    return walk(text, [](const QStringRef&) {});
}

QString safe(const QString& text)
{
    QString kept;
    kept.reserve(text.size());
    walk(text, [&kept](const QStringRef& piece) { kept += piece; });
    return kept;
}

}  // namespace XmlText
