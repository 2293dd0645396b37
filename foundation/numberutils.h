#pragma once

#include "foundation/resultorerror.h"
#include "toolkit/texthelpers.h"

#include <QString>
#include <QtGlobal>

namespace norda::config_toolkit {

// A byte count written in decimal (fraction allowed) or hexadecimal, with
// an optional unit from B to YB in powers of 1024 ("10 kb", "0x10 KB",
// "1.5 K"). Fails when the text has another form or the size does not fit
// in 64 bits.
ZvResultOrError<quint64> parseSizeWithUnits(const QString &text);

// "0 Bytes", "1.5 KB", "976.56 KB": at most two decimals, no trailing zeros.
QString formatByteSize(quint64 byteCount);

// Prefix "0b", "0" or "0x" for bases 2, 8 and 16, then the upper-case digits
// zero-filled to the width (the prefix does not count).
QString formatNumber(quint64 value, int base, int width);

// Whole-text checks: digits; digits with an optional fraction or a leading
// point; "0x" and hexadecimal digits.
inline bool isDecimalInteger(const QString &text) { return varentek::lvx::shared_toolkit::isIntegerText(text); }
inline bool isDecimalNumber(const QString &text) { return varentek::lvx::shared_toolkit::isDecimalText(text); }
inline bool isHexNumber(const QString &text) { return varentek::lvx::shared_toolkit::isHexText(text); }

} // namespace norda::config_toolkit
