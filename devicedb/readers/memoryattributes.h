#pragma once

#include <QString>
#include <QStringView>

#include <optional>

#include "devicedb/readers/outsidexmlreaderfwd.h"

namespace norda::config_toolkit::devicedb::viewhobto::memory {

// Attribute helpers for the element the reader stands on. They never move
// the reader; a failure is raised on it, and reading goes on.

// Empty, with "<element> missing required attribute <name>" raised, when
// the attribute is absent.
QString requiredAttribute(OutsideXmlReader &reader, QStringView name);
// The required attribute as an unsigned number with the base taken from its
// prefix; 0, with "Unable to convert "<text>" to an integer" raised, when it
// does not convert.
quint64 requiredUnsignedAttribute(OutsideXmlReader &reader, QStringView name);
// The attribute's text when present, even empty; else the default.
QString attributeOr(OutsideXmlReader &reader, QStringView name, const QString &defaultText);

// "0x"/"0X" hexadecimal, a leading "0" octal, otherwise decimal; digits
// only, no sign or blanks. Nothing when the text is not such a number or
// does not fit in 64 bits.
std::optional<quint64> parsePrefixedUnsigned(QStringView text);
// The same, for numbers that must fit in 32 bits.
std::optional<quint32> parsePrefixedUnsigned32(QStringView text);

// Raises "Unable to convert "<text>" to an integer".
void raiseConversionError(OutsideXmlReader &reader, const QString &text);

} // namespace norda::config_toolkit::devicedb::viewhobto::memory
