#pragma once

#include "devicedb/catalog/hwrecords.h"

#include <QList>
#include <QMap>
#include <QString>

#include <set>
#include <utility>

namespace norda::config_toolkit::devicedb {

// Pad types ordered case-sensitively.
using ZvPadTypeSet = std::set<QString>;

// One package of a device with the device's pads: what sits on each pin and
// how a port pin is named. A pad name a pin lists but the pads lack is
// skipped everywhere.
class ZvPinPackage
{
public:
    // The package record must outlive the pin package (its Pins model does).
    ZvPinPackage(const viewhobto::ZvHwPinPackage *package, QMap<QString, viewhobto::ZvHwPad> pads);
    ZvPinPackage(const ZvPinPackage &) = delete;
    ZvPinPackage &operator=(const ZvPinPackage &) = delete;
    virtual ~ZvPinPackage();

    virtual const QList<viewhobto::ZvHwPackagePin> &pins() const;
    virtual QString name() const;
    virtual viewhobto::ZvHwPinPackage::LayoutType layoutType() const;
    virtual std::pair<qint32, qint32> dimensions() const;
    // The fixed functions of the pin's pads in pad order, duplicates kept.
    virtual QList<viewhobto::ZvHwPadFunction> padFunctionsOf(const viewhobto::ZvHwPackagePin &pin) const;
    virtual ZvPadTypeSet padTypesOf(const viewhobto::ZvHwPackagePin &pin) const;
    // (port, port pin) of each pad on a port, in pad order.
    virtual QList<std::pair<qint32, qint32>> portPinsOf(const viewhobto::ZvHwPackagePin &pin) const;
    // The names of the pins carrying the port pin, in natural order and
    // joined by "/"; with the pad names as "%1 (pad: %2)" when such a pin
    // carries more than one port pin. Empty when no pin carries it.
    virtual QString pinDisplayName(qint32 port, qint32 portPin) const;

protected:
    const viewhobto::ZvHwPinPackage &package() const { return *m_package; }
    // The pad of that name, or null.
    const viewhobto::ZvHwPad *pad(const QString &padName) const;

private:
    const viewhobto::ZvHwPinPackage *m_package;
    QMap<QString, viewhobto::ZvHwPad> m_pads;
};

} // namespace norda::config_toolkit::devicedb
