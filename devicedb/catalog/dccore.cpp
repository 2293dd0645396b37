/*
 * Expands hobto Core records into a device's core list, then turns those cores into the entries
 * that memory regions and core lists use. makeDeviceCores counts the removed types, adds the
 * instances left within the limits, marks a default and only then sorts; makeSecureCores takes
 * such a list with the device's features. The define text built in makeDeviceCores is taken apart
 * again by splitCoreDefine and shortId, so its form must change in all of them together.
 */
#include "devicedb/catalog/dccore.h"

#include "devicedb/readers/memoryrecords.h"
#include "devicedb/views/hobtoview.h"
#include "foundation/naturalcompare.h"
#include "toolkit/logcategories.h"

#include <QCoreApplication>
#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace norda::config_toolkit::devicedb {

namespace {

// Repeating a type removes more instances: "CORTEXM4;CORTEXM4;CORTEXM33;" gives 2 and 1, and the
// empty part at the end counts nothing. Parts are not trimmed, so a blank beside a semicolon makes
// a different type.
QHash<QString, int> countedRemovals(const QString &coresRemoved)
{
    QHash<QString, int> removals;
    for (const QString &type : coresRemoved.split(u';', Qt::SkipEmptyParts))
        ++removals[type];
    return removals;
}

// Marks the first core of the die's default type, else the first core.
void markDieDefault(QList<ZvDcCore> &cores, const QString &deviceDie)
{
    // An unknown die gives an empty type, which matches no core that has a type, so the first core
    // is taken below.
    const QString defaultType = defaultCoreTypeForDie(deviceDie.toUpper());
    for (ZvDcCore &core : cores) {
        if (core.type == defaultType) {
            core.isDefault = true;
            return;
        }
    }
    QStringList names;
    for (const ZvDcCore &core : cores)
        names.append(core.name);
    qCDebug(varentek::lvx::shared_toolkit::loggingCategoryDevelopment()).noquote()
        << QCoreApplication::translate("ZvDcDevice", "No default core set. First one will be selected from: ")
               + names.join(QStringLiteral(", "));
    if (!cores.isEmpty())
        cores.first().isDefault = true;
}

} // namespace

ZvCoreInfo ZvCoreInfo::fromDeviceCore(const ZvDcCore &core)
{
    return ZvCoreInfo{core.define, core.define, core.name, core.type, coreIndexFromDefine(core.define), false};
}

int ZvCoreInfo::compare(const ZvCoreInfo &other) const
{
    return naturalCompare(sortKey(), other.sortKey());
}

QString ZvCoreInfo::shortId() const
{
    static const QString prefix = QStringLiteral("CORE_NAME_");
    return sortKey().startsWith(prefix) ? sortKey().mid(prefix.size()) : sortKey();
}

ZvCoreInfo coreInfoFromDeviceCore(const ZvDcCore &core)
{
    return ZvCoreInfo::fromDeviceCore(core);
}

QString defaultCoreTypeForDie(const QString &die)
{
    static const QHash<QString, QString> types{
        {QStringLiteral("QUILLONA"), QStringLiteral("CORTEXM7")}, {QStringLiteral("QUILLONB"), QStringLiteral("CORTEXM7")},
        {QStringLiteral("SOLSTICE"), QStringLiteral("CORTEXM33")}, {QStringLiteral("VESPERA1"), QStringLiteral("CORTEXM4")},
        {QStringLiteral("VESPERA2"), QStringLiteral("CORTEXM4")}, {QStringLiteral("VESPERA3"), QStringLiteral("CORTEXM4")},
        {QStringLiteral("VESPERA4"), QStringLiteral("CORTEXM4")}, {QStringLiteral("TALLOW"), QStringLiteral("CORTEXM4")},
    };
    return types.value(die);
}

int coreIndexFromDefine(const QString &define)
{
    return viewhobto::memory::ZvHwCoreKey::coreIndexFromName(QString(), define).index;
}

std::pair<QString, QString> splitCoreDefine(const QString &define)
{
    // The greedy inner group runs to the last number: "CORE_NAME_A_1_2" gives "A_1" and "A_1_2".
    // The id of a secure twin ends in "_S" and does not match, so callers must pass the define.
    static const QRegularExpression pattern(QStringLiteral("^CORE_NAME_((.*)_\\d+)$"));
    const QRegularExpressionMatch match = pattern.match(define);
    if (!match.hasMatch())
        return {};
    return {match.captured(2), match.captured(1)};
}

QList<ZvDcCore> makeDeviceCores(const QList<viewhobto::ZvHobtoCore> &records, const QString &coresRemoved,
                                const QString &deviceDie)
{
    const QHash<QString, int> removals = countedRemovals(coresRemoved);
    QList<ZvDcCore> cores;
    bool anyDefaultIndex = false;
    for (const viewhobto::ZvHobtoCore &record : records) {
        // Noted before the limits are checked: a record with a default index keeps the die from
        // choosing, even if it adds no core itself.
        anyDefaultIndex = anyDefaultIndex || record.defaultIndex.has_value();
        // The removed type is matched as the record spells it, before upper-casing. More removals
        // than instances give a negative number, which passes both limits and adds nothing in the
        // loop.
        const int instances = record.count - removals.value(record.type);
        if (instances > maxCoreInstances) {
            qCDebug(varentek::lvx::shared_toolkit::loggingCategoryDevelopment()).noquote()
                << QStringLiteral("Core %1 asks for %2 instances, more than %3; no core added.")
                       .arg(record.define, QString::number(instances), QString::number(maxCoreInstances));
            continue;
        }
        // A record is taken whole or not at all: with 1000 cores present, one asking for 30 is
        // skipped, while a later one asking for 24 still fits.
        if (instances > maxDeviceCores - cores.size()) {
            qCDebug(varentek::lvx::shared_toolkit::loggingCategoryDevelopment()).noquote()
                << QStringLiteral("Core %1 asks for %2 instances, more than the %3 left of %4 cores a device may have; "
                                  "no core added.")
                       .arg(record.define, QString::number(instances), QString::number(maxDeviceCores - cores.size()),
                            QString::number(maxDeviceCores));
            continue;
        }
        for (int i = 0; i < instances; ++i) {
            // Two instances are named with "_0" and "_1"; a single one keeps the plain display
            // name, though its define still ends in "_0".
            const QString name = instances > 1 ? QStringLiteral("%1_%2").arg(record.displayName, QString::number(i)) : record.displayName;
            cores.append(ZvDcCore{record.type.toUpper(), name, QStringLiteral("CORE_NAME_%1_%2").arg(record.define, QString::number(i)),
                                  record.defaultIndex == i});
        }
    }
    // Chosen in creation order, before sorting moves the cores.
    if (!anyDefaultIndex)
        markDieDefault(cores, deviceDie);
    std::sort(cores.begin(), cores.end(),
              [](const ZvDcCore &a, const ZvDcCore &b) { return naturalSortLess(a.name, b.name); });
    return cores;
}

QList<ZvCoreInfo> makeSecureCores(const QList<ZvDcCore> &cores, const QMap<QString, QStringList> &features)
{
    QList<ZvCoreInfo> infos;
    for (const ZvDcCore &core : cores) {
        const ZvCoreInfo plain = ZvCoreInfo::fromDeviceCore(core);
        const QString base = splitCoreDefine(core.define).second;
        const auto feature = features.constFind(base + QStringLiteral("_CMSE_PRESENT"));
        if (feature != features.cend() && feature->contains(QStringLiteral("mcu"))) {
            // The twin keeps the define of its plain core, so the define alone cannot tell the two
            // apart; the id and the secure flag can.
            ZvCoreInfo twin = plain;
            twin.id += QStringLiteral("_S");
            twin.displayName += QStringLiteral(" (secure)");
            twin.secure = true;
            infos.append(twin);
        }
        infos.append(plain);
    }
    return infos;
}

} // namespace norda::config_toolkit::devicedb
