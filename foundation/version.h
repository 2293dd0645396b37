#pragma once

#include "foundation/resultorerror.h"

#include <QString>
#include <QtGlobal>

#include <compare>

class QTextStream;

namespace norda::config_toolkit {

// Up to four dotted parts; -1 marks an absent part. The all-absent version
// stands both for "not found" and, as a limit, for "no limit". Absent parts
// order before 0.
struct ZvVersion
{
    qint32 major = -1;
    qint32 minor = -1;
    qint32 patch = -1;
    qint32 build = -1;

    friend bool operator==(const ZvVersion &, const ZvVersion &) = default;
    // Part by part, as signed numbers.
    friend std::strong_ordering operator<=>(const ZvVersion &, const ZvVersion &) = default;
};

// One-part text gives minor 0; patch and build stay absent unless given.
ZvResultOrError<ZvVersion> parseVersion(const QString &text);

// The version with every part absent where the pattern's part is absent.
ZvVersion maskToPattern(const ZvVersion &pattern, const ZvVersion &version);

// The short form stops after minor; nothing follows an absent part.
QString versionToString(const ZvVersion &version, bool full);
void writeVersion(const ZvVersion &version, QTextStream &stream, bool full);
QTextStream &operator<<(QTextStream &stream, const ZvVersion &version);

} // namespace norda::config_toolkit
