#pragma once

#include "devicedb/readers/hwsignal.h"
#include "devicedb/readers/partfilereading.h"

#include <QList>
#include <QMap>
#include <QString>

namespace norda::config_toolkit::devicedb {

namespace viewhobto {

struct ZvHwClockDividerType
{
    qint32 intSize = 0;
    qint32 fractSize = 0;
    qint32 count = 0;

    friend bool operator==(const ZvHwClockDividerType &, const ZvHwClockDividerType &) = default;
};

// One divider group while a Peri element is read.
struct ZvHwClockGroup
{
    QList<ZvHwClockDividerType> dividers;
    // Output number -> signal.
    QMap<qint32, ZvHwSignal> outputs;
};

struct ZvHwClocks
{
    // Root (block srss, inst 0, the root's signal and wire) -> the signals it
    // reaches.
    QMap<ZvHwSignal, QList<ZvHwSignal>> roots;
    // Peripheral instance -> group number (-1 in version 1) -> divider types.
    QMap<qint32, QMap<qint32, QList<ZvHwClockDividerType>>> dividers;
    // Peripheral instance -> group number -> output number -> signal.
    QMap<qint32, QMap<qint32, QMap<qint32, ZvHwSignal>>> outputs;
};

} // namespace viewhobto

// ":/dtd/zvdataclocks_v1.xsd" for 1, version 2 for 2, version 3 for any
// other.
const QString &clocksSchemaPath(int version);

// A clock layout file (root ClockLayout, xml_version 1 to 3, which steers
// how dividers are grouped). The opened file is validated when asked.
ZvPartFileResult<viewhobto::ZvHwClocks> readClockLayoutFile(const QString &path, bool validate);

} // namespace norda::config_toolkit::devicedb
