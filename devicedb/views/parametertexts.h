#pragma once

#include <QList>
#include <QString>

namespace norda::config_toolkit::devicedb {

// What kind of value a device parameter's text is. Key words compare
// ignoring case; integers are Qt's base-10 32-bit conversion. These differ
// from the toolkit's functions of the same names.

// "Y", "YES", "TRUE", or an integer of at least 1.
bool isTrueText(const QString &text);
// One of "Y", "YES", "TRUE", "N", "NO", "FALSE", or any integer.
bool isBoolText(const QString &text);
// "NA".
bool isNotApplicableText(const QString &text);
bool isIntegerText(const QString &text);
// Decimal or "0x" hexadecimal numbers separated by ";", nothing else.
bool isNumberListText(const QString &text);
// The numbers of a number list, each 0 when it does not fit a signed 32-bit
// integer; empty for any other text.
QList<quint32> parseNumberList(const QString &text);

} // namespace norda::config_toolkit::devicedb
