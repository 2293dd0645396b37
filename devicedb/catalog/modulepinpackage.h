#pragma once

#include "devicedb/catalog/modulepinpackagerecords.h"
#include "devicedb/catalog/pinpackage.h"

#include <QList>
#include <QMap>
#include <QString>

#include <utility>

namespace norda::config_toolkit::devicedb {

// The package of a module: its pins are the module's own, each carrying the
// pads of the inner device's pins it is wired to. External pins come first,
// then the internal ones, each group in its hash's order.
class ZvModulePinPackage : public ZvPinPackage
{
public:
    // The inner package record and the module package must outlive this.
    ZvModulePinPackage(const viewhobto::ZvHwPinPackage *innerPackage, QMap<QString, viewhobto::ZvHwPad> pads,
                       const viewstudio::ZvHwModulePinPackage *modulePackage);

    const QList<viewhobto::ZvHwPackagePin> &pins() const override;
    QString name() const override;
    viewhobto::ZvHwPinPackage::LayoutType layoutType() const override;
    std::pair<qint32, qint32> dimensions() const override;
    // The pads' types, plus the module connection of an external pin.
    ZvPadTypeSet padTypesOf(const viewhobto::ZvHwPackagePin &pin) const override;

private:
    const viewstudio::ZvHwModulePinPackage *m_modulePackage;
    QList<viewhobto::ZvHwPackagePin> m_modulePins;
};

} // namespace norda::config_toolkit::devicedb
