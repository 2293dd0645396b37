#pragma once

#include "devicedb/catalog/dcpart.h"
#include "devicedb/views/studioprofiles.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace norda::config_toolkit::devicedb {

namespace viewstudio {
class ZvStudioView;
}
namespace viewhobto {
class ZvHobtoView;
}
namespace viewmodule {
class ZvModuleComponent;
}

// A microcontroller device of the catalog. It answers from its studio and
// hobto view chains, which the catalog owns, computing each property on the
// first call and keeping it for its lifetime. A device that stands for a
// module component shares the views of the device the component names.
class ZvDcDevice : public ZvDcPart
{
public:
    using ToolIds = QMap<QString, QStringList>;

    // The views belong to the catalog and must outlive the device.
    ZvDcDevice(QString name, const QDir &dir, viewstudio::ZvStudioView *studioView,
               viewhobto::ZvHobtoView *hobtoView);
    ~ZvDcDevice() override;

    viewstudio::ZvStudioView *studioView() const { return m_studioView; }
    viewhobto::ZvHobtoView *hobtoView() const { return m_hobtoView; }
    const viewmodule::ZvModuleComponent *moduleComponent() const { return m_moduleComponent; }

    // A device named after the component, over this device's folder and
    // views; the component record belongs to its module view.
    std::unique_ptr<ZvDcDevice> makeComponentDevice(const viewmodule::ZvModuleComponent &component) const;

    // Both a studio and a hobto view.
    bool isSupported() const;
    // No module component, and the parameters make the part visible.
    bool isStandaloneVisible() const;

    bool isVisible() const override;
    bool isObsolete() const override;
    QString nextBestAlternativePart() const override;

    // Merged along the studio chain, the most specific view naming a
    // parameter winning; a component device takes availability, replacement
    // and datasheet from its module.
    const ZvDcParameters &parameters() const;

    // The first studio view that gives the value decides; the defaults
    // stand when none does.
    qint32 hsiomPerPin() const;
    qint32 padsPerPort() const;
    qint32 pclkPerPeriGroup() const;
    const QString &padFunctionTypesIpBlock() const;
    const QString &pinResourceType() const;
    const QString &portResourceType() const;
    const QString &trigMuxConnectTemplate() const;
    const QString &trigMuxSelectTemplate() const;
    const QString &svdPath() const;
    const QString &connectivityPath() const;
    const QString &templateAssetId() const;
    const QString &templateAssetTag() const;
    const QString &migrationGroup() const;
    // The first view folder holding a "qspi.xml".
    const QString &qspiXmlPath() const;
    const QStringList &presentationLines() const;
    const viewstudio::ZvStudioProfiles &profiles() const;

    // Every view's targets, most specific first, duplicates kept.
    const QStringList &migrationTargets() const;
    // Merged by tool name; a tool keeps the most specific view's list.
    const ToolIds &toolIds() const;

private:
    struct Caches;

    viewstudio::ZvStudioView *m_studioView;
    viewhobto::ZvHobtoView *m_hobtoView;
    const viewmodule::ZvModuleComponent *m_moduleComponent = nullptr;
    // Filled by the getters, which are const to their callers.
    std::unique_ptr<Caches> m_caches;
};

} // namespace norda::config_toolkit::devicedb
