#pragma once

#include <QList>
#include <QMetaEnum>
#include <QObject>
#include <QString>
#include <QStringList>

#include "devicedb/readers/outsidexmlreaderfwd.h"
class QXmlStreamWriter;

namespace norda::config_toolkit::devicedb::viewhobto::memory {

Q_NAMESPACE

// What a memory, or a window of it, can do. A set of them is held as a
// 32-bit integer.
enum class ZvHwMemoryCapability : qint32 {
    None = 0,
    Executable = 1,
    Writable = 2,
    Readable = 4,
    Programmable = 8,
    Nonvolatile = 16,
    Secure = 32,
    ICache = 64,
};
Q_FLAG_NS(ZvHwMemoryCapability)

using ZvHwMemoryCapabilities = quint32;

const QMetaEnum &capabilityMetaEnum();

// Names matched exactly; several joined by "|" combine. 0 when any name is
// unknown.
ZvHwMemoryCapabilities capabilityFromName(const QString &text);
// The single flags of the set in declaration order ("None" alone for 0);
// bits of no flag are dropped.
QStringList capabilityNames(ZvHwMemoryCapabilities capabilities);
QList<ZvHwMemoryCapability> capabilityValues(ZvHwMemoryCapabilities capabilities);
// The value's text as the meta-type system gives it.
QString capabilityName(ZvHwMemoryCapability capability);

// The flags of the Capability children of the element the reader stands on.
ZvHwMemoryCapabilities readCapabilityList(OutsideXmlReader &reader);
// One Capability element per name of capabilityNames().
void writeCapabilityList(QXmlStreamWriter &writer, ZvHwMemoryCapabilities capabilities);

} // namespace norda::config_toolkit::devicedb::viewhobto::memory
