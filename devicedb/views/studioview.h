#pragma once

#include "devicedb/views/modulepinpackagestore.h"
#include "devicedb/views/partslot.h"
#include "devicedb/views/studioviewdata.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace norda::config_toolkit::devicedb {

class ZvModulePinPackage;

namespace viewhobto {
struct ZvHwConnections;
struct ZvHwPins;
} // namespace viewhobto

namespace viewstudio {

class ZvHwMpcLocations;
class ZvIpConnectivityMap;
struct ZvHwModulePinPackage;
struct ZvProductLinks;
struct ZvUddWoundingResourceMap;

// The configurator's description of a part from one studio view folder:
// the data of its view.xml, read once on the first request for any of it,
// and the studio-level part files, each loaded on its first request. A
// view.xml that cannot be read or holds no start element makes that first
// request throw XmlParseException; the view then stays read and empty.
class ZvStudioView
{
public:
    ZvStudioView(QString viewFolder, ZvStudioView *parent, QString baseFolder, bool validate);
    ZvStudioView(const ZvStudioView &) = delete;
    ZvStudioView &operator=(const ZvStudioView &) = delete;
    ~ZvStudioView();

    const QString &viewFolder() const { return m_viewFolder; }
    ZvStudioView *parentView() const { return m_parent; }
    const QString &baseFolder() const { return m_baseFolder; }
    bool validate() const { return m_validate; }

    // Reads view.xml on the first call.
    void load();

    const std::optional<QMap<QString, QString>> &parametersSection();
    const std::optional<QMap<QString, QString>> &exposedParameterKeys();
    const std::optional<QMap<QString, QStringList>> &deviceComponents();
    const std::optional<QMap<QString, ZvDeviceDefine>> &deviceDefines();
    const std::optional<QMap<QString, QStringList>> &deviceCapabilities();
    const std::optional<QMap<QString, QStringList>> &deviceFeatures();
    const std::optional<QMap<QString, QStringList>> &toolIds();
    const std::optional<QStringList> &customDataFiles();
    const std::optional<QMap<QString, ZvSchematicPaths>> &schematicFiles();
    const std::optional<QMap<QString, QString>> &moduleFiles();
    const std::optional<QString> &svdPath();
    const std::optional<bool> &hasUserControllableMcu();
    const std::optional<qint32> &pclkPerPeriGroup();
    const std::optional<qint32> &hsiomPerPin();
    const std::optional<qint32> &padsPerPort();
    const std::optional<QString> &padFunctionTypesIpBlock();
    const std::optional<ZvPadFunctionTypes> &padFunctionTypes();
    const std::optional<QMap<QString, ZvPadType>> &padTypes();
    const std::optional<QString> &connectivityPath();
    const std::optional<QString> &woundingPath();
    const std::optional<QString> &mpcLocationsPath();
    const std::optional<QString> &pinResourceType();
    const std::optional<QString> &portResourceType();
    const std::optional<QString> &trigMuxConnectTemplate();
    const std::optional<QString> &trigMuxSelectTemplate();
    const std::optional<QString> &codeGenPrefix();
    const std::optional<ZvStudioProfiles> &profiles();
    const std::optional<ZvDcCategories> &categories();
    const std::optional<QString> &deviceCategory();
    const std::optional<QString> &templateAssetTag();
    const std::optional<QString> &templateAssetId();
    const std::optional<QString> &migrationGroup();
    const std::optional<QStringList> &migrationTargets();

    // The lines of the presentation file, read once on their own.
    const std::optional<QStringList> &presentationLines();

    ZvPartFileState<viewhobto::ZvHwConnections> connections();
    ZvPartFileState<ZvIpConnectivityMap> ipConnectivityMap();
    ZvPartFileState<ZvProductLinks> productLinks();
    ZvPartFileState<ZvUddWoundingResourceMap> woundingResourceMap();
    ZvPartFileState<ZvHwMpcLocations> mpcLocations();

    // The connectivity folder read anew on every call, for a caller that
    // changes it; the slot is left alone. No value when view.xml names none.
    ZvPartFileResult<ZvIpConnectivityMap> freshIpConnectivityMap();

    // The module pin package of a module file that view.xml lists, over the
    // device's pins. Kept once made or failed; when the inner package is not
    // among the pins' packages nothing is kept, so the next request reads
    // the file again.
    ZvPartFileState<ZvModulePinPackage> modulePinPackage(const QString &packageName, const viewhobto::ZvHwPins &pins);

    // "<folder>/qspi.xml" when it exists, else empty.
    static QString qspiXmlPath(const QString &viewFolder);

private:
    template<typename Model>
    ZvPartFileState<Model> requestViewXml(ZvPartSlot<Model> &slot, const std::optional<QString> &path)
    {
        return requestViewXmlSlot(slot, [this] { load(); }, path, m_validate);
    }

    QString m_viewFolder;
    ZvStudioView *m_parent;
    QString m_baseFolder;
    bool m_validate;
    bool m_loaded = false;
    bool m_presentationLoaded = false;

    ZvStudioViewData m_data;
    std::optional<QStringList> m_presentationLines;

    ZvPartSlot<viewhobto::ZvHwConnections> m_connections;
    ZvPartSlot<ZvIpConnectivityMap> m_ipConnectivityMap;
    ZvPartSlot<ZvProductLinks> m_productLinks;
    ZvPartSlot<ZvUddWoundingResourceMap> m_woundingResourceMap;
    ZvPartSlot<ZvHwMpcLocations> m_mpcLocations;

    ZvModulePinPackageStore m_modulePinPackages;
};

// The part's studio view (the newest "studio" or "studio_<version>" folder
// up to version 5 that holds a view.xml), or null.
std::unique_ptr<ZvStudioView> makeStudioView(const QString &partFolder, ZvStudioView *parent,
                                             const QString &baseFolder, bool validate);

} // namespace viewstudio

} // namespace norda::config_toolkit::devicedb
