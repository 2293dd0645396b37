#pragma once

#include <QRegularExpression>
#include <QString>

#include <string_view>

namespace varentek::lvx::shared_toolkit {

// "true" or "false".
const QString &boolToText(bool value);
// "true" in any letter case.
bool isTrueText(const QString &text);

// A C-style identifier made from any text: runs of other characters become
// one "_", a leading digit gets "_" in front; letters of any script stay.
QString toIdentifier(const QString &text);

// "*" and every character from U+0080 on become numeric character
// references ("&#x2A;", "&#xFC;", "&#x1F600;"): one per character, even
// outside the basic plane; a lone surrogate half becomes "&#xFFFD;".
// Markup characters stay as they are.
void escapeNonAscii(QString &text);

// The whole file as UTF-8 text; empty when it cannot be read or is refused
// as an outside file (lvxqueryapi::readTextFile).
QString readTextFile(const QString &path);

bool isIntegerText(const QString &text);
bool isDecimalText(const QString &text);
bool isHexText(const QString &text);

// True when the pattern is empty or, compiled case-insensitive, matches
// anywhere in the text.
bool matchesPattern(const QString &pattern, const QString &text);
// The filter boxes' name for matchesPattern: an invalid pattern matches nothing.
bool matchesFilter(const QString &pattern, const QString &text);
// The pattern compiled once for matching many texts (case-insensitive).
QRegularExpression filterExpression(const QString &pattern);
bool matchesFilter(const QRegularExpression &filter, const QString &text);

// The value's upper-case digits in the base, filled on the left with "0" to
// the width; a base outside 2..36 means decimal.
QString zeroFilledDigits(quint64 value, int base, int width);

// Upper-case digits filled with "0" to the width; "0" in front for base 8
// and "0x" for base 16.
QString formatUnsigned(quint32 value, int base, int width);

// Replaces every "${ZvMark<name>}" in the text by the value.
void replaceMarker(std::string_view markerName, const QString &value, QString &text);

} // namespace varentek::lvx::shared_toolkit
