// The catalog's questions over all of its parts.

#include "devicedb/catalog/dccatalog.h"

#include "devicedb/catalog/dccategories.h"
#include "devicedb/catalog/dcdevice.h"
#include "devicedb/catalog/dcmodule.h"
#include "devicedb/views/dcmemory.h"
#include "devicedb/views/productlinks.h"
#include "foundation/naturalcompare.h"

#include <algorithm>
#include <set>

namespace norda::config_toolkit::devicedb {

namespace {

const QString &mcuType()
{
    static const QString type = QStringLiteral("mcu");
    return type;
}

const QString &companionType()
{
    static const QString type = QStringLiteral("companion-connectivity");
    return type;
}

// Sorts its own copy, so the caller's list keeps its order. The queries need this because they
// gather names from a QHash, whose iteration order is unspecified.
QStringList naturallySorted(QStringList names)
{
    std::sort(names.begin(), names.end(), naturalSortLess);
    return names;
}

// The first occurrence of each name stays.
QStringList withoutDuplicates(const QStringList &names)
{
    // The set only answers whether a name was met before, while the list keeps the input order. A
    // sorted input therefore comes out still sorted, which the companion queries rely on.
    QStringList unique;
    std::set<QString> seen;
    for (const QString &name : names) {
        if (seen.insert(name).second)
            unique.append(name);
    }
    return unique;
}

// The dynamic_cast picks the kind of part, so classes derived from Part match too, and with
// ZvDcPart itself only visibility filters.
template<typename Part>
QStringList visibleNamesOf(const ZvDcCatalog::Parts &parts)
{
    QStringList names;
    for (const std::shared_ptr<ZvDcPart> &part : parts) {
        if (dynamic_cast<const Part *>(part.get()) && part->isVisible())
            names.append(part->name());
    }
    return naturallySorted(names);
}

// The MCUs whose companions a part asks for.
QList<const ZvDcDevice *> mcusOfPart(ZvDcCatalog &catalog, const ZvDcPart *part)
{
    // A device is taken without asking whether it is an MCU: isCompanionOf() turns down any other
    // device later, so its companion lists come out empty. A null part fails both casts and gives
    // an empty list.
    QList<const ZvDcDevice *> mcus;
    if (const auto *device = dynamic_cast<const ZvDcDevice *>(part)) {
        mcus.append(device);
    } else if (const auto *module = dynamic_cast<const ZvDcModule *>(part)) {
        for (const viewmodule::ZvModuleComponent &component : module->referencedDevices()) {
            // This lookup may load parts, so callers run this function before they take their copy
            // of the table. A component with no device found is left out.
            const ZvDcDevice *device = catalog.findDevice(component.name);
            if (device && device->categories().isMcu())
                mcus.append(device);
        }
    }
    return mcus;
}

} // namespace

bool ZvDcCategories::isMcu() const
{
    return hasType(mcuType());
}

bool ZvDcCategories::isCompanion() const
{
    return hasType(companionType());
}

// Every required key must be among the keys the MCU provides, and so must at least one key of each
// group. With required {a} and groups {b, c} and {d}, an MCU providing {a, c, d} matches, and one
// providing {a, c} fails on the second group. No required keys and no groups match any MCU, but an
// empty group matches none.
bool ZvDcCategories::isCompanionOf(const ZvDcCategories &mcu) const
{
    if (!isCompanion() || !mcu.isMcu())
        return false;
    const auto provided = [&mcu](const QString &key) { return mcu.provides.count(key) > 0; };
    if (!std::all_of(requiredKeys.begin(), requiredKeys.end(), provided))
        return false;
    return std::all_of(oneOfGroups.begin(), oneOfGroups.end(),
                       [&](const std::set<QString> &group) { return std::any_of(group.begin(), group.end(), provided); });
}

QStringList ZvDcCatalog::mcuDeviceNames()
{
    QStringList names;
    for (const std::shared_ptr<ZvDcPart> &part : allParts()) {
        const auto *device = dynamic_cast<const ZvDcDevice *>(part.get());
        if (device && device->isVisible() && device->categories().isMcu())
            names.append(device->name());
    }
    return naturallySorted(names);
}

QStringList ZvDcCatalog::mcuModuleNames()
{
    QStringList names;
    // A copy: looking components up may add parts to the table.
    const Parts parts = allParts();
    // QHash shares its data until written, so the copy is cheap. If findDevice() below inserts a
    // part, the catalog's table detaches and this iteration stays valid.
    for (const std::shared_ptr<ZvDcPart> &part : parts) {
        const auto *module = dynamic_cast<const ZvDcModule *>(part.get());
        if (!module || !module->isVisible())
            continue;
        for (const viewmodule::ZvModuleComponent &component : module->referencedDevices()) {
            const ZvDcDevice *device = findDevice(component.partNumber);
            if (device && device->categories().isMcu()) {
                names.append(module->name());
                // One MCU component is enough; stopping here lists the module once however many it
                // has.
                break;
            }
        }
    }
    return naturallySorted(names);
}

QStringList ZvDcCatalog::companionPartNames(const ZvDcPart *part)
{
    // Both lists arrive sorted, but joining them puts all devices before all modules, so the whole
    // is sorted again.
    return naturallySorted(companionDeviceNames(part) + companionModuleNames(part));
}

QStringList ZvDcCatalog::companionDeviceNames(const ZvDcPart *part)
{
    QStringList names;
    const QList<const ZvDcDevice *> mcus = mcusOfPart(*this, part);
    const Parts parts = allParts();
    // The result is the union over the MCUs: a device that suits two of them is appended twice
    // here and reduced to one name at the end.
    for (const ZvDcDevice *mcu : mcus) {
        for (const std::shared_ptr<ZvDcPart> &candidate : parts) {
            const auto *device = dynamic_cast<const ZvDcDevice *>(candidate.get());
            if (device && device->isVisible() && device->categories().isCompanion()
                && device->categories().isCompanionOf(mcu->categories()))
                names.append(device->name());
        }
    }
    return withoutDuplicates(naturallySorted(names));
}

QStringList ZvDcCatalog::companionModuleNames(const ZvDcPart *part)
{
    QStringList names;
    const QList<const ZvDcDevice *> mcus = mcusOfPart(*this, part);
    const Parts parts = allParts();
    for (const ZvDcDevice *mcu : mcus) {
        for (const std::shared_ptr<ZvDcPart> &candidate : parts) {
            const auto *module = dynamic_cast<const ZvDcModule *>(candidate.get());
            if (!module || !module->isVisible())
                continue;
            const QList<viewmodule::ZvModuleComponent> components = module->referencedDevices();
            const bool companion =
                !components.isEmpty()
                && std::all_of(components.begin(), components.end(), [&](const viewmodule::ZvModuleComponent &c) {
                       const ZvDcDevice *device = findDevice(c.partNumber);
                       return device && device->categories().isCompanion()
                           && device->categories().isCompanionOf(mcu->categories());
                   });
            if (companion)
                names.append(module->name());
        }
    }
    return withoutDuplicates(naturallySorted(names));
}

QStringList ZvDcCatalog::visibleMemoryNames()
{
    return visibleNamesOf<ZvDcMemory>(allParts());
}

QStringList ZvDcCatalog::visibleModuleNames()
{
    return visibleNamesOf<ZvDcModule>(allParts());
}

QStringList ZvDcCatalog::visiblePartNames()
{
    return visibleNamesOf<ZvDcPart>(allParts());
}

QStringList ZvDcCatalog::partNames()
{
    QStringList names;
    for (const std::shared_ptr<ZvDcPart> &part : allParts())
        names.append(part->name());
    return names;
}

QStringList ZvDcCatalog::expandModules(const QStringList &names)
{
    QStringList expanded;
    for (const QString &name : names) {
        // Expansion goes one level deep: a component that itself names a module is added as it
        // stands. With M made of A and B, the list M, A becomes A, B, A. A module without
        // components adds nothing, and a name that is no module is kept.
        if (const ZvDcModule *module = findModule(name)) {
            for (const viewmodule::ZvModuleComponent &component : module->referencedDevices())
                expanded.append(component.name);
        } else {
            expanded.append(name);
        }
    }
    return expanded;
}

QStringList ZvDcCatalog::topLevelPartNames(const QStringList &names)
{
    QStringList topLevel;
    for (const QString &name : names) {
        const QString prefix = modulePrefix(name);
        // For "X/Y", "X", "Z" this gives X, X, Z, and the duplicate is dropped below. A name with
        // nothing before its first slash has an empty prefix and stays whole.
        topLevel.append(prefix.isEmpty() ? name : prefix);
    }
    return withoutDuplicates(topLevel);
}

const std::set<std::pair<QString, QUrl>> &ZvDcCatalog::productLinks()
{
    // The optional tells a set already computed but empty from one not yet computed, so a library
    // without links is not walked again.
    if (m_productLinks)
        return *m_productLinks;
    m_productLinks.emplace();
    for (const std::shared_ptr<ZvDcPart> &part : allParts()) {
        const auto *device = dynamic_cast<const ZvDcDevice *>(part.get());
        if (!device || !device->isVisible())
            continue;
        const ZvDcPartResult<viewstudio::ZvProductLinks> &links = device->productLinks();
        // A nonzero status means the links are not to be used, so value() is dereferenced only
        // past this check.
        if (links.status().code() != 0)
            continue;
        for (const viewstudio::ZvProductLink &link : links.value()->links)
            m_productLinks->emplace(link.displayText, link.url);
    }
    return *m_productLinks;
}

} // namespace norda::config_toolkit::devicedb
