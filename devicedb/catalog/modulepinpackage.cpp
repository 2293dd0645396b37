/*
 * Presents a module's package in terms of the pads of the device inside it. The constructor joins
 * the two records once: it indexes the inner pins by position, resolves the inner positions of
 * each module pin to pad names, and keeps the resulting list for pins(). Name, layout and
 * dimensions are read from the module's record at each call, while pad lookups stay with the base
 * class and work on the resolved names.
 */
#include "devicedb/catalog/modulepinpackage.h"

#include "toolkit/logcategories.h"

#include <QCoreApplication>
#include <QHash>
#include <QStringList>

#include <set>

namespace norda::config_toolkit::devicedb {

namespace {

using namespace viewhobto;
using viewstudio::ZvHwModulePinPackage;

// The pads of the inner pins at the positions, sorted and without repeats.
// A position the inner package lacks is logged and gives no pads.
QStringList innerPadsAt(const QStringList &positions, const QHash<QString, const ZvHwPackagePin *> &innerPins,
                        const ZvHwModulePinPackage &modulePackage, const ZvHwPinPackage &innerPackage)
{
    // Inner pins A1 with pads P1, P0 and A2 with P1, P2 give P0, P1, P2. The order is plain string
    // order, so P10 comes before P2.
    std::set<QString> pads;
    for (const QString &position : positions) {
        const ZvHwPackagePin *innerPin = innerPins.value(position);
        if (!innerPin) {
            qCDebug(varentek::lvx::shared_toolkit::loggingCategoryDevelopment()).noquote().nospace()
                << "Module package " << modulePackage.name << ": inner pin package " << innerPackage.name
                << "does not contains pin position " << position;
            continue;
        }
        pads.insert(innerPin->pads.cbegin(), innerPin->pads.cend());
    }
    return QStringList(pads.begin(), pads.end());
}

QList<ZvHwPackagePin> buildModulePins(const ZvHwPinPackage &innerPackage, const ZvHwModulePinPackage &modulePackage)
{
    // A later inner pin of a position replaces an earlier one.
    QHash<QString, const ZvHwPackagePin *> innerPins;
    for (const ZvHwPackagePin &pin : innerPackage.pins) {
        // A pin without a position can't be named by a module pin, so it stays out of the index.
        // The index holds pointers into innerPackage.pins, which must not change while it is in
        // use.
        if (!pin.position.isEmpty())
            innerPins.insert(pin.position, &pin);
    }
    QList<ZvHwPackagePin> pins;
    for (auto external = modulePackage.externalPins.cbegin(); external != modulePackage.externalPins.cend();
         ++external) {
        // The position comes from the hash key, not from the pin record's own field; padTypesOf
        // relies on this to find the external pin again.
        pins.append(ZvHwPackagePin{external.key(), external->pin.name,
                                   innerPadsAt(external->innerPositions, innerPins, modulePackage, innerPackage),
                                   external->pin.displayPosition});
    }
    for (auto internal = modulePackage.internalPins.cbegin(); internal != modulePackage.internalPins.cend();
         ++internal) {
        // An internal pin has no place on the outline, so both positions stay empty. A key
        // "cpu[0].tx[0]" becomes the name "cpu[0].tx[0] (internal)" in an untranslated run.
        pins.append(ZvHwPackagePin{QString(),
                                   QCoreApplication::translate("devicedb", "%1 (internal)").arg(internal.key()),
                                   innerPadsAt(internal.value(), innerPins, modulePackage, innerPackage), QString()});
    }
    return pins;
}

} // namespace

// Both pointers are dereferenced here and must not be null. The pin list is built from the
// arguments, so it doesn't depend on the order of the members.
ZvModulePinPackage::ZvModulePinPackage(const ZvHwPinPackage *innerPackage, QMap<QString, ZvHwPad> pads,
                                       const ZvHwModulePinPackage *modulePackage)
    : ZvPinPackage(innerPackage, std::move(pads))
    , m_modulePackage(modulePackage)
    , m_modulePins(buildModulePins(*innerPackage, *modulePackage))
{}

const QList<ZvHwPackagePin> &ZvModulePinPackage::pins() const
{
    return m_modulePins;
}

QString ZvModulePinPackage::name() const
{
    return m_modulePackage->name;
}

ZvHwPinPackage::LayoutType ZvModulePinPackage::layoutType() const
{
    return m_modulePackage->layout;
}

std::pair<qint32, qint32> ZvModulePinPackage::dimensions() const
{
    return {m_modulePackage->x, m_modulePackage->y};
}

ZvPadTypeSet ZvModulePinPackage::padTypesOf(const ZvHwPackagePin &pin) const
{
    ZvPadTypeSet types = ZvPinPackage::padTypesOf(pin);
    // The pins of the internal group have an empty position, so they match nothing here unless the
    // hash holds an empty key. As the result is a set, a connection type the pads already have
    // changes nothing.
    const auto external = m_modulePackage->externalPins.constFind(pin.position);
    if (external != m_modulePackage->externalPins.cend() && external->hasModuleConnection)
        types.insert(external->moduleConnection);
    return types;
}

} // namespace norda::config_toolkit::devicedb
