// The modifier's device-wide reads: routes, diagrams and memory regions.
#include "design/devicemodifier.h"

#include "design/designfilemanager.h"
#include "design/designfileuserprompts.h"
#include "design/modifierreads.h"
#include "devicedb/catalog/dccatalog.h"
#include "devicedb/catalog/dcdevice.h"
#include "protocol/configurator_server_types.h"

namespace norda::config_toolkit {

namespace rpc = ::norda::config_hw::rpcapi;

// Fetches the routes and converts them from the RPC types. A closed file is written into the reply
// as an error, so it passes through the same conversion below as an error answered by the server.
ZvRouteData ZvDesignFileDeviceModifier::getRouteData()
{
    rpc::RouteResult reply;
    reply.response.type = rpc::ResponseType::OK;
    if (!m_manager->isConnected()) {
        reply.response.type = rpc::ResponseType::ERROR;
        reply.response.message = modifierText("getRouteData: file not open").toStdString();
    } else {
        try {
            const std::string deviceId = m_device.deviceId.toStdString();
            m_manager->callServer(
                [&](rpc::ConfiguratorServerThriftIf &server) { server.getRouteData(reply, deviceId); });
        } catch (const apache::thrift::TApplicationException &exception) {
            prompts()->showError(QString::fromUtf8(exception.what()));
        } catch (const apache::thrift::TException &exception) {
            m_manager->onFatalServerException(exception);
        }
    }
    ZvRouteData data;
    if (reply.response.type != rpc::ResponseType::OK) {
        // Marks the failure for callers, with the reason in message. On success code keeps its
        // default and message takes the standard success text.
        data.code = -1;
        data.message = QString::fromStdString(reply.response.message);
    } else {
        data.message = successStatus().message();
    }
    for (const rpc::Route &route : reply.routes) {
        ZvRoute converted;
        converted.id = route.id;
        converted.displayName = route.displayName;
        converted.terminals = route.terminals;
        converted.locked = fromRpcRouteResources(route.locked);
        converted.unlocked = fromRpcRouteResources(route.unlocked);
        converted.reserved = route.reserved;
        converted.reservedReason = route.reservedReason;
        for (const rpc::DynamicSwitchGroupInfo &group : route.lockedDynamicSwitches)
            converted.lockedDynamicSwitches.push_back(fromRpcDynamicSwitchGroup(group));
        data.routes.push_back(std::move(converted));
    }
    return data;
}

// One server reply carries both the JSON and the shape maps, so both caches are filled under the
// same key. After getDiagramShapeData has fetched a diagram, getDiagramJSON with the same
// arguments is answered without another call, and the other way round.
void ZvDesignFileDeviceModifier::storeDiagramData(const ZvDiagramKey &key, const rpc::DiagramShapesAndText &reply)
{
    m_diagramJsonCache[key] = ZvDiagramJson{QByteArray::fromStdString(reply.jsonShapes),
                                            QByteArray::fromStdString(reply.jsonMotifs)};
    auto shapes = std::make_shared<ZvDiagramShapeData>();
    for (const auto &[name, value] : reply.shapeMap)
        shapes->shapeMap.insert(QString::fromStdString(name), QString::fromStdString(value));
    for (const auto &[name, value] : reply.textMap)
        shapes->textMap.insert(QString::fromStdString(name), QString::fromStdString(value));
    for (const auto &[name, value] : reply.tooltipMap)
        shapes->tooltipMap.insert(QString::fromStdString(name), QString::fromStdString(value));
    for (const std::string &hidden : reply.hiddenShapes)
        shapes->hiddenShapes.insert(QString::fromStdString(hidden));
    for (const auto &[name, value] : reply.parameterMap)
        shapes->parameterMap[QString::fromStdString(name)] = QString::fromStdString(value);
    // Stored once fully built. Callers share this object with the cache, so altering it would
    // alter what later callers receive; replacing the entry leaves the earlier object alive for
    // those who hold it.
    m_diagramShapeCache[key] = std::move(shapes);
}

// Answers from the cache when it can. A read that does not complete gives nullptr and stores
// nothing, so the next request asks the server again.
std::shared_ptr<ZvDiagramShapeData> ZvDesignFileDeviceModifier::getDiagramShapeData(const QString &resourceId,
                                                                                   const QString &diagramType,
                                                                                   bool requiresRoutingData)
{
    // The routing flag is part of the key: the same diagram requested with and without routing
    // data takes two entries and two server calls.
    const ZvDiagramKey key{resourceId, diagramType, requiresRoutingData};
    if (const auto cached = m_diagramShapeCache.find(key); cached != m_diagramShapeCache.end())
        return cached->second;
    rpc::DiagramShapesAndText reply;
    const ReadEnd end = readThroughServer(*m_manager, "getDiagramShapeData",
                                          [&](rpc::ConfiguratorServerThriftIf &client) {
        client.getDiagramShapesAndText(reply, m_device.deviceId.toStdString(), resourceId.toStdString(),
                                       diagramType.toStdString(), requiresRoutingData);
    });
    if (!readCompleted(end))
        return nullptr;
    storeDiagramData(key, reply);
    return m_diagramShapeCache.at(key);
}

// Counterpart of getDiagramShapeData over the same server call. It returns a copy of the cached
// JSON, and an empty value when the read does not complete; that empty value is not cached.
ZvDiagramJson ZvDesignFileDeviceModifier::getDiagramJSON(const QString &resourceId, const QString &diagramType,
                                                         bool requiresRoutingData)
{
    const ZvDiagramKey key{resourceId, diagramType, requiresRoutingData};
    if (const auto cached = m_diagramJsonCache.find(key); cached != m_diagramJsonCache.end())
        return cached->second;
    rpc::DiagramShapesAndText reply;
    const ReadEnd end = readThroughServer(*m_manager, "getDiagramJSON", [&](rpc::ConfiguratorServerThriftIf &client) {
        client.getDiagramShapesAndText(reply, m_device.deviceId.toStdString(), resourceId.toStdString(),
                                       diagramType.toStdString(), requiresRoutingData);
    });
    if (!readCompleted(end))
        return {};
    storeDiagramData(key, reply);
    return m_diagramJsonCache.at(key);
}

// Combines two sources: the server supplies the regions and the device catalog supplies the cores
// used to convert them. The catalog is consulted first, so an unknown part or unreadable cores
// fail before any server call is made.
ZvResultOrError<QList<ZvMemoryRegion>> ZvDesignFileDeviceModifier::getMemoryRegions()
{
    if (!m_manager->isConnected())
        return failureStatus(modifierText("getMemoryRegions: file is not open"));
    // A part the catalog does not know has no cores to name.
    devicedb::ZvDcCatalog *deviceCatalog = catalog();
    // An absent catalog and an unknown part number both end as a null device, and so share one
    // error.
    devicedb::ZvDcDevice *catalogDevice = deviceCatalog ? deviceCatalog->findDevice(m_device.partNumber) : nullptr;
    if (!catalogDevice) {
        return failureStatus(
            modifierText("getMemoryRegions: %1 is not in the device catalog.").arg(m_device.partNumber));
    }
    const ZvResultOrError<QList<ZvCoreInfo>> &cores = catalogDevice->secureCores();
    if (!cores.hasValue())
        return failureStatus(modifierText("getMemoryRegions: %1").arg(cores.status().message()));
    QList<ZvMemoryRegion> regions;
    // Filled by the handlers below. A text here turns the result into a failure, so a failed read
    // is not mistaken for a device without regions, which returns an empty list.
    QString error;
    try {
        std::vector<rpc::MemoryRegion> reply;
        const std::string deviceId = m_device.deviceId.toStdString();
        m_manager->callServer(
            [&](rpc::ConfiguratorServerThriftIf &server) { server.getMemoryRegions(reply, deviceId); });
        for (const rpc::MemoryRegion &region : reply)
            regions.append(ZvMemoryRegion::fromRpc(region, cores.value()));
    } catch (const apache::thrift::TApplicationException &exception) {
        error = QString::fromUtf8(exception.what());
        // A refused call is shown to the user as well as returned, so a caller that also displays
        // the status would show it twice.
        prompts()->showError(error);
    } catch (const apache::thrift::TException &exception) {
        error = QString::fromUtf8(exception.what());
        // A fatal exception is reported to the manager instead of being prompted here; its text
        // still reaches the caller through the returned status.
        m_manager->onFatalServerException(exception);
    }
    if (!error.isEmpty())
        return failureStatus(error);
    return regions;
}

} // namespace norda::config_toolkit
