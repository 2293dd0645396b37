#pragma once

#include "devicedb/catalog/dccategories.h"
#include "devicedb/catalog/dccore.h"
#include "devicedb/catalog/dcpart.h"
#include "devicedb/views/studioprofiles.h"
#include "devicedb/views/studioviewdata.h"
#include "devicedb/views/virtualresources.h"
#include "foundation/resultorerror.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace norda::config_toolkit::devicedb {

class ZvDcDeviceWithVirtualData;
class ZvPinPackage;

namespace viewstudio {
class ZvHwMpcLocations;
class ZvIpConnectivityMap;
class ZvStudioView;
struct ZvIpConnectivity;
struct ZvProductLinks;
struct ZvUddWoundingResourceMap;
} // namespace viewstudio
namespace viewhobto {
class ZvHobtoView;
struct ZvHobtoCore;
struct ZvHwAmuxBus;
struct ZvHwClocks;
struct ZvHwConnections;
struct ZvHwFeatures;
struct ZvHwInterrupts;
struct ZvHwIpBlocks;
struct ZvHwPins;
struct ZvHwTriggers;
struct ZvHwUdbArray;
namespace memory {
class ZvHwMemories;
struct ZvHwMpcs;
} // namespace memory
} // namespace viewhobto
namespace viewmodule {
class ZvModuleComponent;
}

// A part file's model as a device hands it out: owned by a view, by the
// device, by a module component or shared empty, never null on success.
template<typename Model>
using ZvDcPartResult = ZvResultOrError<const Model *>;

// A microcontroller device of the catalog. It answers from its studio and
// hobto view chains, which the catalog owns, computing each property on the
// first call and keeping it for its lifetime. A device that stands for a
// module component shares the views of the device the component names.
class ZvDcDevice : public ZvDcPart
{
public:
    using ToolIds = QMap<QString, QStringList>;
    using TypesMap = QMap<QString, QStringList>;
    using DefinesMap = QMap<QString, viewstudio::ZvDeviceDefine>;
    using PadTypes = QMap<QString, viewstudio::ZvPadType>;
    // The caches a copy with virtual data takes over from its source.
    struct TakenCaches;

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
    // A copy that applies the groups to its IP blocks, IP connectivity and
    // profiles; what this device has computed so far is taken over.
    std::unique_ptr<ZvDcDeviceWithVirtualData> makeWithVirtualData(viewstudio::ZvResourceDefinitionGroups groups) const;
    // The taken-over caches as they are now.
    TakenCaches takenCaches() const;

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

    // Part files: the first view of the chain that lists the file decides,
    // whether or not it loads. Without a hobto view the hobto parts fail
    // with "Missing hobto support for %1."; a file no view lists gives the
    // shared empty model, or for the MPC files and the woundings a failure.
    const ZvDcPartResult<viewhobto::ZvHwAmuxBus> &amuxBus() const;
    const ZvDcPartResult<viewhobto::ZvHwClocks> &clocks() const;
    const ZvDcPartResult<viewhobto::ZvHwFeatures> &features() const;
    const ZvDcPartResult<viewhobto::ZvHwInterrupts> &interrupts() const;
    // With virtual data: the device's own copy, changed by the groups.
    const ZvDcPartResult<viewhobto::ZvHwIpBlocks> &ipBlocks() const;
    const ZvDcPartResult<viewhobto::ZvHwPins> &pins() const;
    const ZvDcPartResult<viewhobto::ZvHwTriggers> &triggers() const;
    const ZvDcPartResult<viewhobto::ZvHwUdbArray> &udbArray() const;
    const ZvResultOrError<viewhobto::memory::ZvHwMpcs> &mpcs() const;
    const ZvDcPartResult<viewhobto::ZvHwConnections> &connections() const;
    const ZvDcPartResult<viewstudio::ZvProductLinks> &productLinks() const;
    // With virtual data: the device's own copy, changed by the groups.
    const ZvDcPartResult<viewstudio::ZvIpConnectivityMap> &ipConnectivityMap() const;
    const ZvResultOrError<viewstudio::ZvHwMpcLocations> &mpcLocations() const;
    const ZvDcPartResult<viewstudio::ZvUddWoundingResourceMap> &woundingResourceMap() const;
    // The package the Package parameter names (a module package when Module
    // is true), for a component device its module's package.
    const ZvDcPartResult<ZvPinPackage> &pinPackage() const;
    // The Memories record of the hobto chain, wounded for this device; an
    // empty record when no view names one.
    const ZvResultOrError<viewhobto::memory::ZvHwMemories> &memoryData() const;

    // Not cached.
    ZvDcPartResult<viewstudio::ZvIpConnectivity> ipConnectivity(const QString &name, quint32 version) const;

    // Studio sections: the first view that has one decides.
    const QString &codeGenPrefix() const;
    const QString &deviceCategory() const;
    // The types section, else derived from HasUserControllableMcu.
    const ZvDcCategories &categories() const;
    // Merged by name, the most specific view winning, then the component's.
    const TypesMap &deviceCapabilities() const;
    const TypesMap &deviceComponents() const;
    const DefinesMap &deviceDefines() const;
    const TypesMap &deviceFeatures() const;
    // deviceFeatures, then the hobto Features part's names it lacks.
    TypesMap mergedFeatures() const;
    // The visual file of the schematic key, merged along the studio chain.
    QString diagramVisPath(const QString &key) const;
    // The component's part number, or the device's name.
    QString basePartName() const;

    const ZvResultOrError<QList<viewhobto::ZvHobtoCore>> &hobtoCores() const;
    const ZvResultOrError<QList<ZvDcCore>> &cores() const;
    // The first default core of the sorted list, or an empty core.
    const ZvResultOrError<ZvDcCore> &defaultCore() const;
    const ZvResultOrError<QList<ZvCoreInfo>> &secureCores() const;

    // The first view's table, else the built-in one.
    const viewstudio::ZvPadFunctionTypes &padFunctionTypes() const;
    // The first view's table, else the built-in one; always with "MODULE".
    const PadTypes &padTypes() const;

    // The custom data of both chains, hobto values winning; computed on the
    // first call of either getter.
    const QMap<QString, QString> &customDataValues() const;
    const QMap<QString, QStringList> &customDataLists() const;
    void customData() const;

protected:
    // A device whose taken-over caches start as given and whose other
    // caches start empty.
    ZvDcDevice(QString name, const QDir &dir, viewstudio::ZvStudioView *studioView, viewhobto::ZvHobtoView *hobtoView,
               const viewmodule::ZvModuleComponent *component, const TakenCaches &caches);

    // Set by a copy with virtual data; empty for every other device.
    viewstudio::ZvResourceDefinitionGroups m_virtualGroups;

private:
    struct Caches;

    ZvStatus missingHobtoSupport() const;
    // Whether any view of the hobto chain names a Memories file.
    bool anyHobtoMemories() const;
    ZvDcPartResult<viewhobto::ZvHwIpBlocks> computeIpBlocks() const;
    ZvDcPartResult<viewstudio::ZvIpConnectivityMap> computeIpConnectivityMap() const;
    ZvDcPartResult<ZvPinPackage> computePinPackage() const;
    ZvResultOrError<viewhobto::memory::ZvHwMemories> computeMemoryData() const;

    viewstudio::ZvStudioView *m_studioView;
    viewhobto::ZvHobtoView *m_hobtoView;
    const viewmodule::ZvModuleComponent *m_moduleComponent = nullptr;
    // Filled by the getters, which are const to their callers.
    std::unique_ptr<Caches> m_caches;
};

} // namespace norda::config_toolkit::devicedb
