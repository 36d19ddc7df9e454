#pragma once

#include <QString>

// The characters an XML 1.0 document can hold: every character but the
// control characters other than tab, line feed and carriage return, lone
// surrogates, U+FFFE and U+FFFF. The project file and the station files are
// XML, so design texts must keep to them.
namespace XmlText {

// Whether the document can hold every character of the text.
bool holds(const QString& text);

// The text without the characters the document cannot hold.
QString safe(const QString& text);

}  // namespace XmlText
