#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <utility>

namespace norda::config_toolkit::devicedb {

namespace viewhobto {
struct ZvHobtoCore;
}

// One processor core of a device.
struct ZvDcCore
{
    // Upper case, such as "CORTEXM4".
    QString type;
    QString name;
    // "CORE_NAME_<define>_<instance>".
    QString define;
    bool isDefault = false;

    friend bool operator==(const ZvDcCore &, const ZvDcCore &) = default;
};

// A core as memory regions and the configurator's core lists name it: the
// plain core, or its secure twin. The id is also the sort key.
struct ZvCoreInfo
{
    QString define;
    // The define, with "_S" for the secure twin.
    QString id;
    QString displayName;
    QString type;
    // The instance number at the end of the define, or -1.
    int index = -1;
    bool secure = false;

    static ZvCoreInfo fromDeviceCore(const ZvDcCore &core);

    const QString &sortKey() const { return id; }
    const QString &typeName() const { return type; }
    // Natural order of the sort keys.
    int compare(const ZvCoreInfo &other) const;
    // The sort key without a leading "CORE_NAME_".
    QString shortId() const;

    friend bool operator==(const ZvCoreInfo &, const ZvCoreInfo &) = default;
};

// The configurator's name for the same record.
using ZvDeviceCoreInfo = ZvCoreInfo;

ZvCoreInfo coreInfoFromDeviceCore(const ZvDcCore &core);

// The core type a die defaults to (die upper-cased by the caller), or empty.
QString defaultCoreTypeForDie(const QString &die);
// The number after the last "_" of a "CORE_NAME_..._<digits>" define, or -1.
int coreIndexFromDefine(const QString &define);
// (name without, name with its instance number) of such a define; both
// empty when it is not one.
std::pair<QString, QString> splitCoreDefine(const QString &define);

// Instances a Core record may make; library data asking for more adds no
// core rather than exhausting memory.
constexpr int maxCoreInstances = 1024;
// Cores all the Core records of a device may make together: records are
// library data too, and many records each under the instance limit must
// not add up to an unbounded list. Real devices have a handful of cores, so
// the one-record limit serves for the whole device; a record that would go
// past it adds no core.
constexpr int maxDeviceCores = maxCoreInstances;

// The cores of the hobto Core records: one per instance left after the
// removals (";"-separated types, matched exactly), the default marked by
// default-index or else by the die, sorted naturally by name.
QList<ZvDcCore> makeDeviceCores(const QList<viewhobto::ZvHobtoCore> &records, const QString &coresRemoved,
                                const QString &deviceDie);

// Each core as a plain entry, preceded by its secure twin when the features
// give "<name>_<instance>_CMSE_PRESENT" the type "mcu".
QList<ZvCoreInfo> makeSecureCores(const QList<ZvDcCore> &cores, const QMap<QString, QStringList> &features);

} // namespace norda::config_toolkit::devicedb
