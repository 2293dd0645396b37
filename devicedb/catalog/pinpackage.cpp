/*
 * Answers questions about a package's pins by joining the pad names each pin lists to the device's
 * pad records. The object owns the pad map but only points to the package record. The per-pin
 * queries share one lookup by pad name, and the display name search goes through the virtual
 * pins(), so a subclass with pins of its own gets names for those.
 */
#include "devicedb/catalog/pinpackage.h"

#include "foundation/naturalcompare.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>

namespace norda::config_toolkit::devicedb {

namespace {

using namespace viewhobto;

QStringList naturallySorted(const std::set<QString> &names)
{
    // The set is in plain string order, which puts P10 before P2, so the names need a second sort.
    QStringList sorted(names.begin(), names.end());
    std::sort(sorted.begin(), sorted.end(), naturalSortLess);
    return sorted;
}

} // namespace

ZvPinPackage::ZvPinPackage(const ZvHwPinPackage *package, QMap<QString, ZvHwPad> pads)
    : m_package(package)
    , m_pads(std::move(pads))
{}

ZvPinPackage::~ZvPinPackage() = default;

const QList<ZvHwPackagePin> &ZvPinPackage::pins() const
{
    return m_package->pins;
}

QString ZvPinPackage::name() const
{
    return m_package->name;
}

ZvHwPinPackage::LayoutType ZvPinPackage::layoutType() const
{
    return m_package->layout;
}

std::pair<qint32, qint32> ZvPinPackage::dimensions() const
{
    return {m_package->x, m_package->y};
}

const ZvHwPad *ZvPinPackage::pad(const QString &padName) const
{
    const auto found = m_pads.constFind(padName);
    // The pointer leads into m_pads, which nothing changes after construction, so it stays valid
    // as long as this object.
    return found == m_pads.cend() ? nullptr : &found.value();
}

QList<ZvHwPadFunction> ZvPinPackage::padFunctionsOf(const ZvHwPackagePin &pin) const
{
    QList<ZvHwPadFunction> functions;
    for (const QString &padName : pin.pads) {
        if (const ZvHwPad *found = pad(padName))
            functions.append(found->fixedFunctions);
    }
    return functions;
}

ZvPadTypeSet ZvPinPackage::padTypesOf(const ZvHwPackagePin &pin) const
{
    ZvPadTypeSet types;
    for (const QString &padName : pin.pads) {
        if (const ZvHwPad *found = pad(padName))
            types.insert(found->type);
    }
    return types;
}

QList<std::pair<qint32, qint32>> ZvPinPackage::portPinsOf(const ZvHwPackagePin &pin) const
{
    QList<std::pair<qint32, qint32>> portPins;
    for (const QString &padName : pin.pads) {
        const ZvHwPad *found = pad(padName);
        // Port -1 marks a pad that is on no port. A default pad record has port 0 and would be
        // kept.
        if (found && found->port != -1)
            portPins.append({found->port, found->portPin});
    }
    return portPins;
}

QString ZvPinPackage::pinDisplayName(qint32 port, qint32 portPin) const
{
    // Sets, so a name shared by several matching pins or pads appears once in the result.
    std::set<QString> pinNames;
    std::set<QString> padNames;
    bool shared = false;
    for (const ZvHwPackagePin &pin : pins()) {
        int portPadCount = 0;
        bool matched = false;
        for (const QString &padName : pin.pads) {
            const ZvHwPad *found = pad(padName);
            if (!found)
                continue;
            // Counts each port pad of the pin, not just the one asked for, since that tells
            // whether the pin name alone is ambiguous.
            if (found->port != -1)
                ++portPadCount;
            if (found->port == port && found->portPin == portPin) {
                matched = true;
                pinNames.insert(pin.name);
                padNames.insert(found->name);
            }
        }
        // One shared pin is enough to add the pad names for all matches. If pin A5 carries pads
        // P0.1 and P0.2 and no other pin has port 0, pin 1, asking for that gives "A5 (pad:
        // P0.1)".
        if (matched && portPadCount > 1)
            shared = true;
    }
    const QString separator = QCoreApplication::translate("devicedb", "/");
    const QString pinText = naturallySorted(pinNames).join(separator);
    if (!shared)
        return pinText;
    // Passing both texts to one arg call fills the places in a single pass, so a "%2" inside a pin
    // name is not taken for a place.
    return QCoreApplication::translate("devicedb", "%1 (pad: %2)")
        .arg(pinText, naturallySorted(padNames).join(separator));
}

} // namespace norda::config_toolkit::devicedb
