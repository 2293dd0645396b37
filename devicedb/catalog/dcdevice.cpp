/*
 * Answers a device's properties from its chain of studio views, walking from the most specific
 * view through parentView(). Depending on the property, the first view with a value decides, the
 * views are merged by key, or their lists are joined. computedOnce keeps each cached result in
 * m_caches, so the references handed out stay valid while the device lives and later changes in
 * the views are not seen. The const getters write to these caches, so threads sharing a device
 * must order the first calls themselves.
 */
#include "devicedb/catalog/dcdevice.h"
#include "devicedb/catalog/dcdevicecaches.h"

#include "devicedb/views/moduleview.h"
#include "devicedb/views/studioview.h"

#include <array>
#include <utility>

namespace norda::config_toolkit::devicedb {

using viewstudio::ZvStudioView;

namespace {

using dcdevicedetail::computedOnce;
using dcdevicedetail::firstViewValue;

// The parameters a module component overrides on its device, in order.
const std::array<QString, 3> &componentOverrideNames()
{
    static const std::array<QString, 3> names{QStringLiteral("PartAvailability"), QStringLiteral("Next_Best_Alt_Part"),
                                              QStringLiteral("DATASHEET")};
    return names;
}

// The id of the first exposed key, in id order, naming the parameter.
std::optional<QString> exposedKeyFor(const QMap<QString, QString> &exposedKeys, const QString &parameterName)
{
    for (auto it = exposedKeys.cbegin(); it != exposedKeys.cend(); ++it) {
        if (it.value() == parameterName)
            return it.key();
    }
    return std::nullopt;
}

// Lets the module's value replace the device's, and moves the exposed id with it: if the device
// exposes DATASHEET as "a" and the component as "b", "b" takes the place of "a". A parameter the
// component lacks stays untouched, and a value without an exposed id leaves the device's id in
// place.
void applyComponentOverrides(ZvDcParameters &parameters, const ZvDcParameters &component)
{
    for (const QString &name : componentOverrideNames()) {
        const auto value = component.values.find(name);
        if (value == component.values.end())
            continue;
        // Keeps the device's spelling of a name it already has.
        parameters.values[name] = value->second;
        const std::optional<QString> componentKey = exposedKeyFor(component.exposedKeys, name);
        if (!componentKey)
            continue;
        // Looked up and removed before the component's id goes in; afterwards the lookup could
        // find the new entry itself.
        if (const std::optional<QString> deviceKey = exposedKeyFor(parameters.exposedKeys, name))
            parameters.exposedKeys.remove(*deviceKey);
        parameters.setExposedKey(*componentKey, name);
    }
}

// Relies on emplace leaving present names alone: with Package=A in a view and Package=B, Speed=C
// in its parent, the result is Package=A, Speed=C. A null view gives empty parameters.
ZvDcParameters mergeStudioParameters(ZvStudioView *view)
{
    ZvDcParameters parameters;
    for (; view; view = view->parentView()) {
        if (const auto &section = view->parametersSection()) {
            for (auto it = section->cbegin(); it != section->cend(); ++it)
                parameters.values.emplace(it.key(), it.value());
        }
        if (const auto &keys = view->exposedParameterKeys()) {
            for (auto it = keys->cbegin(); it != keys->cend(); ++it) {
                // QMap::insert overwrites, unlike emplace above, so without this check a parent
                // view would win.
                if (!parameters.exposedKeys.contains(it.key()))
                    parameters.exposedKeys.insert(it.key(), it.value());
            }
        }
    }
    return parameters;
}

} // namespace

ZvDcDevice::ZvDcDevice(QString name, const QDir &dir, ZvStudioView *studioView, viewhobto::ZvHobtoView *hobtoView)
    : ZvDcPart(std::move(name), dir)
    , m_studioView(studioView)
    , m_hobtoView(hobtoView)
    , m_caches(std::make_unique<Caches>())
{}

// A value already in the given caches is not computed again. In particular, profiles taken over
// filled are returned as they are, without applying m_virtualGroups, unless the entry is cleared
// first.
ZvDcDevice::ZvDcDevice(QString name, const QDir &dir, ZvStudioView *studioView, viewhobto::ZvHobtoView *hobtoView,
                       const viewmodule::ZvModuleComponent *component, const TakenCaches &caches)
    : ZvDcPart(std::move(name), dir)
    , m_studioView(studioView)
    , m_hobtoView(hobtoView)
    , m_moduleComponent(component)
    , m_caches(std::make_unique<Caches>(caches))
{}

// Defined here because destroying m_caches needs the complete Caches type, which the class header
// only declares.
ZvDcDevice::~ZvDcDevice() = default;

ZvDcDevice::TakenCaches ZvDcDevice::takenCaches() const
{
    // Copies just the TakenCaches part of the caches, including the shared pointers that keep the
    // device's own models alive.
    return *m_caches;
}

// Starts with empty caches on purpose: parameters taken from this device would lack the module's
// overrides. The component is kept by address and must outlive the new device.
std::unique_ptr<ZvDcDevice> ZvDcDevice::makeComponentDevice(const viewmodule::ZvModuleComponent &component) const
{
    auto device = std::make_unique<ZvDcDevice>(component.name, dir(), m_studioView, m_hobtoView);
    device->m_moduleComponent = &component;
    return device;
}

bool ZvDcDevice::isSupported() const
{
    return m_studioView && m_hobtoView;
}

bool ZvDcDevice::isStandaloneVisible() const
{
    // A component device is answered by the first test, without merging its parameters.
    return !m_moduleComponent && partIsVisible(parameters().values);
}

bool ZvDcDevice::isVisible() const
{
    return isSupported() && isStandaloneVisible();
}

bool ZvDcDevice::isObsolete() const
{
    return partIsObsolete(parameters().values);
}

QString ZvDcDevice::nextBestAlternativePart() const
{
    return partNextBestAlternative(parameters().values);
}

const ZvDcParameters &ZvDcDevice::parameters() const
{
    return computedOnce(m_caches->parameters, [this] {
        ZvDcParameters parameters = mergeStudioParameters(m_studioView);
        // Applied after the merge, because the overrides assign and must win over every view.
        if (m_moduleComponent)
            applyComponentOverrides(parameters, m_moduleComponent->parameters);
        return parameters;
    });
}

qint32 ZvDcDevice::hsiomPerPin() const
{
    // Presence decides, not the number: a view that gives 0 ends the search, and 32 stands only
    // when no view gives a value.
    return computedOnce(m_caches->hsiomPerPin, [this] { return firstViewValue(m_studioView, &ZvStudioView::hsiomPerPin, 32); });
}

qint32 ZvDcDevice::padsPerPort() const
{
    return computedOnce(m_caches->padsPerPort, [this] { return firstViewValue(m_studioView, &ZvStudioView::padsPerPort, 8); });
}

qint32 ZvDcDevice::pclkPerPeriGroup() const
{
    // The fallback of -1 lets a caller tell a missing value from zero.
    return computedOnce(m_caches->pclkPerPeriGroup,
                  [this] { return firstViewValue(m_studioView, &ZvStudioView::pclkPerPeriGroup, -1); });
}

const QString &ZvDcDevice::padFunctionTypesIpBlock() const
{
    return computedOnce(m_caches->padFunctionTypesIpBlock, [this] {
        // The fallback must have exactly the member's value type, as both take part in deducing
        // the template argument; a bare "ioss" would not compile.
        return firstViewValue(m_studioView, &ZvStudioView::padFunctionTypesIpBlock, QStringLiteral("ioss"));
    });
}

const QString &ZvDcDevice::pinResourceType() const
{
    return computedOnce(m_caches->pinResourceType,
                  [this] { return firstViewValue(m_studioView, &ZvStudioView::pinResourceType, QString()); });
}

const QString &ZvDcDevice::portResourceType() const
{
    return computedOnce(m_caches->portResourceType,
                  [this] { return firstViewValue(m_studioView, &ZvStudioView::portResourceType, QString()); });
}

const QString &ZvDcDevice::trigMuxConnectTemplate() const
{
    return computedOnce(m_caches->trigMuxConnectTemplate, [this] {
        // The "${...}" marks are returned unexpanded; filling them in is left to the caller.
        return firstViewValue(m_studioView, &ZvStudioView::trigMuxConnectTemplate,
                              QStringLiteral("Zv_TrigMux_Connect(${ZvMarkIn}, ${ZvMarkOut}, false, ${ZvMarkType});"));
    });
}

const QString &ZvDcDevice::trigMuxSelectTemplate() const
{
    return computedOnce(m_caches->trigMuxSelectTemplate, [this] {
        return firstViewValue(m_studioView, &ZvStudioView::trigMuxSelectTemplate,
                              QStringLiteral("Zv_TrigMux_Select(${ZvMarkOut}, false, ${ZvMarkType});"));
    });
}

const QString &ZvDcDevice::svdPath() const
{
    return computedOnce(m_caches->svdPath, [this] { return firstViewValue(m_studioView, &ZvStudioView::svdPath, QString()); });
}

const QString &ZvDcDevice::connectivityPath() const
{
    // Not among the taken-over caches, so a copy with virtual data walks the chain again.
    return computedOnce(m_caches->connectivityPath,
                  [this] { return firstViewValue(m_studioView, &ZvStudioView::connectivityPath, QString()); });
}

const QString &ZvDcDevice::templateAssetId() const
{
    return computedOnce(m_caches->templateAssetId,
                  [this] { return firstViewValue(m_studioView, &ZvStudioView::templateAssetId, QString()); });
}

const QString &ZvDcDevice::templateAssetTag() const
{
    return computedOnce(m_caches->templateAssetTag,
                  [this] { return firstViewValue(m_studioView, &ZvStudioView::templateAssetTag, QString()); });
}

const QString &ZvDcDevice::migrationGroup() const
{
    return computedOnce(m_caches->migrationGroup,
                  [this] { return firstViewValue(m_studioView, &ZvStudioView::migrationGroup, QString()); });
}

const QString &ZvDcDevice::qspiXmlPath() const
{
    // Here an empty path, not an empty optional, means that a view has none, so firstViewValue
    // does not fit. A miss is cached too: a file added later is not noticed.
    return computedOnce(m_caches->qspiXmlPath, [this] {
        for (ZvStudioView *view = m_studioView; view; view = view->parentView()) {
            QString path = ZvStudioView::qspiXmlPath(view->viewFolder());
            if (!path.isEmpty())
                return path;
        }
        return QString();
    });
}

const QStringList &ZvDcDevice::presentationLines() const
{
    return computedOnce(m_caches->presentationLines,
                  [this] { return firstViewValue(m_studioView, &ZvStudioView::presentationLines, QStringList()); });
}

const viewstudio::ZvStudioProfiles &ZvDcDevice::profiles() const
{
    return computedOnce(m_caches->profiles, [this] {
        viewstudio::ZvStudioProfiles profiles =
            firstViewValue(m_studioView, &ZvStudioView::profiles, viewstudio::ZvStudioProfiles());
        // Devices without virtual groups stop here and do not load the connectivity map for their
        // profiles.
        if (m_virtualGroups.isEmpty())
            return profiles;
        // Computed while the profiles cache is still empty, so the map's computation must not call
        // profiles(), which would recurse. If the map failed, the plain profiles are kept as the
        // result.
        const ZvDcPartResult<viewstudio::ZvIpConnectivityMap> &map = ipConnectivityMap();
        if (!map.hasValue())
            return profiles;
        for (const viewstudio::ZvResourceDefinitionGroup &group : m_virtualGroups) {
            QStringList names;
            for (const auto &definition : group) {
                // Names build up along the group: definitions named a, b and c are applied with
                // [a], [a, b] and [a, b, c]. An empty name ends this group, since later lists
                // would lack a step; what was applied before stays, and the next group goes on.
                const QString name = definition->resourceName(*map.value());
                if (name.isEmpty())
                    break;
                names.append(name);
                definition->applyToProfiles(names, profiles);
            }
        }
        return profiles;
    });
}

const QStringList &ZvDcDevice::migrationTargets() const
{
    return computedOnce(m_caches->migrationTargets, [this] {
        QStringList targets;
        for (ZvStudioView *view = m_studioView; view; view = view->parentView()) {
            // A view's own list does not hide its parents' lists: [A, B] followed by [B, C] gives
            // A, B, B, C.
            if (const auto &list = view->migrationTargets())
                targets.append(*list);
        }
        return targets;
    });
}

const ZvDcDevice::ToolIds &ZvDcDevice::toolIds() const
{
    return computedOnce(m_caches->toolIds, [this] {
        ToolIds merged;
        for (ZvStudioView *view = m_studioView; view; view = view->parentView()) {
            if (const auto &ids = view->toolIds()) {
                for (auto it = ids->cbegin(); it != ids->cend(); ++it) {
                    // Lists of one tool are not joined: x=[1] in a view and x=[2], y=[3] in its
                    // parent give x=[1], y=[3]. An empty list also blocks the parent's.
                    if (!merged.contains(it.key()))
                        merged.insert(it.key(), it.value());
                }
            }
        }
        return merged;
    });
}

} // namespace norda::config_toolkit::devicedb
