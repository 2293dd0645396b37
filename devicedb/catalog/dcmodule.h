#pragma once

#include "devicedb/catalog/dcpart.h"
#include "devicedb/views/moduleview.h"

#include <QList>

#include <memory>
#include <optional>

namespace norda::config_toolkit::devicedb {

// A module of the catalog: one or more devices in one package. It reads
// only its most specific module view; parent views are never consulted.
class ZvDcModule : public ZvDcPart
{
public:
    // The view belongs to the catalog and must outlive the module.
    ZvDcModule(QString name, const QDir &dir, viewmodule::ZvModuleView *moduleView);
    ~ZvDcModule() override;

    viewmodule::ZvModuleView *moduleView() const { return m_moduleView; }

    // The view's components in view order, the main device first.
    QList<viewmodule::ZvModuleComponent> referencedDevices() const;
    // The view's Param entries; no exposed keys.
    const ZvDcParameters &parameters() const;

    bool isVisible() const override;
    bool isObsolete() const override;
    QString nextBestAlternativePart() const override;

private:
    viewmodule::ZvModuleView *m_moduleView;
    mutable std::unique_ptr<QList<viewmodule::ZvModuleComponent>> m_referencedDevices;
    mutable std::optional<ZvDcParameters> m_parameters;
};

} // namespace norda::config_toolkit::devicedb
