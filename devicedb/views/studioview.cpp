/*
 * Gives lazy access to what one studio view folder describes. The accessors generated by the macro
 * go through load(), which fills m_data from view.xml once, and return references into it. The
 * part files sit in slots that are given a reader function at construction and a path on request:
 * connections and product links have fixed names in the folder, while connectivity, woundings and
 * mpc locations take their path from view.xml and therefore need load() first. The presentation
 * lines are kept apart and do not touch view.xml.
 */
#include "devicedb/views/studioview.h"

#include "devicedb/catalog/modulepinpackage.h"
#include "devicedb/readers/connectionsreader.h"
#include "devicedb/readers/ipconnectivityreader.h"
#include "devicedb/readers/mpclocationsreader.h"
#include "devicedb/readers/pinsreader.h"
#include "devicedb/readers/woundingsreader.h"
#include "devicedb/views/ipconnectivity.h"
#include "devicedb/views/productlinks.h"
#include "devicedb/views/studioviewfile.h"
#include "devicedb/views/viewkinds.h"

#include <QDir>
#include <QFileInfo>

#include <utility>

namespace norda::config_toolkit::devicedb::viewstudio {

ZvStudioView::ZvStudioView(QString viewFolder, ZvStudioView *parent, QString baseFolder, bool validate)
    : m_viewFolder(std::move(viewFolder))
    , m_parent(parent)
    , m_baseFolder(std::move(baseFolder))
    , m_validate(validate)
    , m_connections(readConnectionsFile)
    , m_ipConnectivityMap(readIpConnectivityFolder)
    , m_productLinks(readProductLinksFile)
    , m_woundingResourceMap(readChipResourceWoundingsFile)
    , m_mpcLocations(readMpcLocationsFile)
{}

ZvStudioView::~ZvStudioView() = default;

void ZvStudioView::load()
{
    if (m_loaded)
        return;
    // Before anything can fail: view.xml is read once, whatever comes of it.
    m_loaded = true;
    // If this throws, m_data stays empty and later calls return at once, so the exception reaches
    // the first caller only; a parse error further in is just logged and leaves what was read.
    readStudioViewFile(m_viewFolder, m_baseFolder, m_data);
}

// decltype takes the return type from the ZvStudioViewData member, so a type changed there must be
// changed in the class declaration too.
#define LVX_STUDIO_MEMBER(member)                                                                                      \
    const decltype(ZvStudioViewData::member) &ZvStudioView::member()                                                   \
    {                                                                                                                  \
        load();                                                                                                        \
        return m_data.member;                                                                                          \
    }

// A new value needs a member in ZvStudioViewData, a declaration in the class and a line in this
// list.
LVX_STUDIO_MEMBER(parametersSection)
LVX_STUDIO_MEMBER(exposedParameterKeys)
LVX_STUDIO_MEMBER(deviceComponents)
LVX_STUDIO_MEMBER(deviceDefines)
LVX_STUDIO_MEMBER(deviceCapabilities)
LVX_STUDIO_MEMBER(deviceFeatures)
LVX_STUDIO_MEMBER(toolIds)
LVX_STUDIO_MEMBER(customDataFiles)
LVX_STUDIO_MEMBER(schematicFiles)
LVX_STUDIO_MEMBER(moduleFiles)
LVX_STUDIO_MEMBER(svdPath)
LVX_STUDIO_MEMBER(hasUserControllableMcu)
LVX_STUDIO_MEMBER(pclkPerPeriGroup)
LVX_STUDIO_MEMBER(hsiomPerPin)
LVX_STUDIO_MEMBER(padsPerPort)
LVX_STUDIO_MEMBER(padFunctionTypesIpBlock)
LVX_STUDIO_MEMBER(padFunctionTypes)
LVX_STUDIO_MEMBER(padTypes)
LVX_STUDIO_MEMBER(connectivityPath)
LVX_STUDIO_MEMBER(woundingPath)
LVX_STUDIO_MEMBER(mpcLocationsPath)
LVX_STUDIO_MEMBER(pinResourceType)
LVX_STUDIO_MEMBER(portResourceType)
LVX_STUDIO_MEMBER(trigMuxConnectTemplate)
LVX_STUDIO_MEMBER(trigMuxSelectTemplate)
LVX_STUDIO_MEMBER(codeGenPrefix)
LVX_STUDIO_MEMBER(profiles)
LVX_STUDIO_MEMBER(categories)
LVX_STUDIO_MEMBER(deviceCategory)
LVX_STUDIO_MEMBER(templateAssetTag)
LVX_STUDIO_MEMBER(templateAssetId)
LVX_STUDIO_MEMBER(migrationGroup)
LVX_STUDIO_MEMBER(migrationTargets)

#undef LVX_STUDIO_MEMBER

const std::optional<QStringList> &ZvStudioView::presentationLines()
{
    if (!m_presentationLoaded) {
        // The flag is needed beside the optional, since a file that could not be read also leaves
        // no value and would be tried again on each call.
        m_presentationLoaded = true;
        m_presentationLines = readPresentationFile(m_viewFolder);
    }
    return m_presentationLines;
}

ZvPartFileState<viewhobto::ZvHwConnections> ZvStudioView::connections()
{
    return m_connections.request(
        [&] { return fixedPartFilePath(m_viewFolder, QStringLiteral("connections.zvdata")); }, m_validate);
}

ZvPartFileState<ZvIpConnectivityMap> ZvStudioView::ipConnectivityMap()
{
    // The member is passed directly and may still be unset at this point; requestViewXml hands
    // load() over with it.
    return requestViewXml(m_ipConnectivityMap, m_data.connectivityPath);
}

ZvPartFileState<ZvProductLinks> ZvStudioView::productLinks()
{
    return m_productLinks.request(
        [&] { return fixedPartFilePath(m_viewFolder, QStringLiteral("product_links.list")); }, m_validate);
}

ZvPartFileState<ZvUddWoundingResourceMap> ZvStudioView::woundingResourceMap()
{
    return requestViewXml(m_woundingResourceMap, m_data.woundingPath);
}

ZvPartFileState<ZvHwMpcLocations> ZvStudioView::mpcLocations()
{
    return requestViewXml(m_mpcLocations, m_data.mpcLocationsPath);
}

ZvPartFileResult<ZvIpConnectivityMap> ZvStudioView::freshIpConnectivityMap()
{
    // Here the accessor is used, so view.xml is read first if need be.
    return m_ipConnectivityMap.reload(connectivityPath(), m_validate);
}

ZvPartFileState<ZvModulePinPackage> ZvStudioView::modulePinPackage(const QString &packageName,
                                                                   const viewhobto::ZvHwPins &pins)
{
    // moduleFiles() reads view.xml if that has not happened yet, so this call can throw as well.
    return m_modulePinPackages.request(packageName, moduleFiles(), [&pins] { return &pins; });
}

QString ZvStudioView::qspiXmlPath(const QString &viewFolder)
{
    const QString path = QDir(viewFolder).absoluteFilePath(QStringLiteral("qspi.xml"));
    return QFileInfo::exists(path) ? path : QString();
}

std::unique_ptr<ZvStudioView> makeStudioView(const QString &partFolder, ZvStudioView *parent,
                                             const QString &baseFolder, bool validate)
{
    const std::optional<QString> folder = findKindViewFolder(partFolder, ZvViewKind::Studio);
    if (!folder)
        return nullptr;
    // parent is kept as a plain pointer: the view does not own it.
    return std::make_unique<ZvStudioView>(*folder, parent, baseFolder, validate);
}

} // namespace norda::config_toolkit::devicedb::viewstudio
