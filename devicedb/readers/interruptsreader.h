#pragma once

#include "devicedb/readers/hwsignal.h"
#include "devicedb/readers/partfilereading.h"

#include <QMap>
#include <QString>

#include "devicedb/readers/outsidexmlreaderfwd.h"

namespace norda::config_toolkit::devicedb {

namespace viewhobto {

// One interrupt line: the signal that drives it.
struct ZvHwInterrupt
{
    ZvHwSignal signal;
    bool deepSleep = false;

    friend bool operator==(const ZvHwInterrupt &, const ZvHwInterrupt &) = default;
};

struct ZvHwInterrupts
{
    // Interrupt number -> line.
    QMap<qint32, ZvHwInterrupt> interrupts;
};

} // namespace viewhobto

// ":/dtd/zvdatainterrupts_v1.xsd".
const QString &interruptLayoutSchemaPath();

// An interrupt layout file (root InterruptLayout, xml_version at most 1).
ZvPartFileResult<viewhobto::ZvHwInterrupts> readInterruptLayoutFile(const QString &path, bool validate);

// With the stream on the root; errors are raised on the stream.
QMap<qint32, viewhobto::ZvHwInterrupt> readInterruptLayoutElement(OutsideXmlReader &reader);

} // namespace norda::config_toolkit::devicedb
