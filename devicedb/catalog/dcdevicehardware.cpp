// The device getters that walk the part files, the studio sections, the
// cores, the pad tables, the custom data and the memory data.

#include "devicedb/catalog/dcdevice.h"
#include "devicedb/catalog/dcdevicecaches.h"

#include "devicedb/catalog/customdata.h"
#include "devicedb/catalog/modulepinpackage.h"
#include "devicedb/catalog/padtypes.h"
#include "devicedb/catalog/pinpackage.h"
#include "devicedb/readers/amuxbusreader.h"
#include "devicedb/readers/clocklayoutreader.h"
#include "devicedb/readers/connectionsreader.h"
#include "devicedb/readers/dsilayoutreader.h"
#include "devicedb/readers/featuresreader.h"
#include "devicedb/readers/interruptsreader.h"
#include "devicedb/readers/ipblocksreader.h"
#include "devicedb/readers/pinsreader.h"
#include "devicedb/readers/triggerlayoutreader.h"
#include "devicedb/readers/woundingsreader.h"
#include "devicedb/views/ipconnectivity.h"
#include "devicedb/views/memorywounding.h"
#include "devicedb/views/moduleview.h"
#include "devicedb/views/parametertexts.h"
#include "devicedb/views/productlinks.h"
#include "toolkit/logcategories.h"

#include <QCoreApplication>

#include <limits>
#include <utility>

namespace norda::config_toolkit::devicedb {

using dcdevicedetail::computedOnce;
using dcdevicedetail::firstViewValue;
using viewhobto::ZvHobtoView;
using viewstudio::ZvStudioView;

namespace {

// Looks the text up in the fixed context ZvDcDevice, so these free functions share one translation
// context. Placeholders such as %1 are still in the returned text and are filled by the caller.
QString deviceText(const char *text)
{
    return QCoreApplication::translate("ZvDcDevice", text);
}

// One per model type, alive until the program ends.
template<typename Model>
const Model *sharedEmptyModel()
{
    // The local static is built on the first call for its model type, and later calls return the
    // same address, so results may keep the pointer without owning anything.
    static const Model empty{};
    return &empty;
}

// A pin package is built from a hardware record rather than from nothing, so the general template
// does not fit it.
template<>
const ZvPinPackage *sharedEmptyModel<ZvPinPackage>()
{
    // The record is static as well and is declared first: the package receives its address, and
    // statics are destroyed in reverse order, so the record outlives the package.
    static const viewhobto::ZvHwPinPackage record;
    static const ZvPinPackage empty(&record, {});
    return &empty;
}

// The first view of the chain that lists the file, with its answer; no view
// when none does.
template<typename View, typename Model>
std::pair<View *, ZvPartFileState<Model>> listingView(View *view, ZvPartFileState<Model> (View::*slot)())
{
    for (; view; view = view->parentView()) {
        ZvPartFileState<Model> state = (view->*slot)();
        // Being listed is the only test here. If a child view lists a file that fails to read and
        // its parent lists a good one, the walk still ends at the child and the failure is what
        // the caller sees.
        if (state.listed)
            return {view, state};
    }
    return {nullptr, {}};
}

// Three outcomes are kept apart: no view lists the file (the caller's unlisted result), a listed
// file failed (its status), or it was read (its model). The unlisted argument is built before the
// walk starts, so it must be valid to create even when it goes unused.
template<typename View, typename Model>
ZvDcPartResult<Model> listedPartOr(View *view, ZvPartFileState<Model> (View::*slot)(), ZvDcPartResult<Model> unlisted)
{
    const auto [listing, state] = listingView(view, slot);
    if (!listing)
        return unlisted;
    if (!state.status.isSuccess())
        return ZvDcPartResult<Model>(state.status);
    // The pointer is passed on without copying the model, so the result depends on the model
    // staying alive elsewhere.
    return ZvDcPartResult<Model>(state.value);
}

// For the models a device holds by value.
template<typename View, typename Model>
ZvResultOrError<Model> listedPartCopyOr(View *view, ZvPartFileState<Model> (View::*slot)(), ZvStatus unlisted)
{
    const auto [listing, state] = listingView(view, slot);
    if (!listing)
        return unlisted;
    if (!state.status.isSuccess())
        return state.status;
    // Copies the model out of the state, so the device's result no longer depends on the view's
    // instance.
    return *state.value;
}

template<typename Model>
ZvDcPartResult<Model> sharedEmptyResult()
{
    return ZvDcPartResult<Model>(sharedEmptyModel<Model>());
}

// The entries of every view's section whose names are not yet taken, the
// most specific view first, then the component's.
template<typename Map>
Map mergedSection(ZvStudioView *view, const std::optional<Map> &(ZvStudioView::*member)(), const Map *component)
{
    Map merged;
    // The first section to bring a key keeps it. With A=1 in the child view and A=2, B=3 in its
    // parent, the merge gives A=1, B=3; values under the same key are not combined.
    const auto addMissing = [&merged](const Map &section) {
        for (auto it = section.cbegin(); it != section.cend(); ++it) {
            if (!merged.contains(it.key()))
                merged.insert(it.key(), it.value());
        }
    };
    // Unlike the part file walk, this one does not stop at the first hit: a view without the
    // section is skipped and its parents still contribute.
    for (; view; view = view->parentView()) {
        if (const std::optional<Map> &section = (view->*member)())
            addMissing(*section);
    }
    // The component comes last, so it can only fill keys that no view has set. Null means there is
    // no component to add.
    if (component)
        addMissing(*component);
    return merged;
}

// A missing parameter and one with an empty value both give an empty string, so callers cannot
// tell them apart.
QString parameterTextOrEmpty(const ZvDcParameterMap &parameters, const QString &name)
{
    const auto found = parameters.find(name);
    return found == parameters.end() ? QString() : found->second;
}

void warnLocal(const QString &message)
{
    // Without noquote Qt would print the string in quotation marks and escape its special
    // characters.
    qCWarning(varentek::lvx::shared_toolkit::loggingCategoryLocal()).noquote() << message;
}

// Walks one group over the device's map (for the device with virtual
// data): leading chain links find their entries, the rest find or create
// theirs below the entry reached so far.
class ZvConnectivityGroupWalk
{
public:
    // Both maps are held by reference and must outlive the walk. The view's map serves the checks
    // and the names in warnings, while entries are looked up and created in the device's map. An
    // object is good for one group, because apply does not reset the position it has reached.
    ZvConnectivityGroupWalk(const viewstudio::ZvIpConnectivityMap &viewMap, viewstudio::ZvIpConnectivityMap &deviceMap)
        : m_viewMap(viewMap)
        , m_deviceMap(deviceMap)
    {}

    // Stops at the first definition that cannot be applied. Entries created before that point stay
    // in the device's map; nothing is rolled back.
    void apply(const viewstudio::ZvResourceDefinitionGroup &group)
    {
        if (group.isEmpty())
            return;
        // The first definition is tested before the walk splits in two, since the chain link loop
        // below makes no check call of its own. A first definition that is no chain link meets the
        // same tests again in the second loop.
        const auto &first = group.first();
        if (!hasEnclosingEntry(*first) || !passesCheck(*first))
            return;
        qsizetype next = 0;
        if (first->isChainLink()) {
            // For a group of link A, link B and definition C, this loop reaches A, then B with A
            // as the current entry, and leaves next at 2. C is then handled by the second loop
            // with B as its current entry.
            for (; next < group.size() && group[next]->isChainLink(); ++next) {
                if (!hasEnclosingEntry(*group[next]))
                    return;
                viewstudio::ZvIpConnectivityPointer found = group[next]->findEntry(m_deviceMap, m_current);
                // A link without a matching entry ends the group without a warning, as there is
                // nothing to attach the rest to.
                if (!found)
                    return;
                reach(std::move(found));
            }
        }
        for (; next < group.size(); ++next) {
            const viewstudio::IZvResourceDefinition &definition = *group[next];
            if (!hasEnclosingEntry(definition) || !passesCheck(definition))
                return;
            // Looking before creating lets several groups name the same entry: the first creates
            // it and later ones find it and go on below it.
            viewstudio::ZvIpConnectivityPointer entry = definition.findEntry(m_deviceMap, m_current);
            if (!entry)
                entry = definition.createEntry(m_deviceMap, m_current, m_names, m_paths);
            // Chain links create nothing: the group cannot go on.
            if (!entry)
                return;
            reach(std::move(entry));
        }
    }

private:
    // A definition that reads the current entry needs one to be reached.
    bool hasEnclosingEntry(const viewstudio::IZvResourceDefinition &definition) const
    {
        // Only a definition that needs a current entry can fail here, and only while nothing has
        // been reached, which in practice concerns the start of a group.
        if (m_current || !definition.needsCurrentEntry())
            return true;
        warnLocal(deviceText("The virtual resource %1 has no enclosing resource; its group is skipped.")
                      .arg(definition.resourceName(m_viewMap)));
        return false;
    }

    // The check runs against the view's unmodified map, not the device's copy. A failure is only
    // logged: the group is dropped, but the device's connectivity result still succeeds.
    bool passesCheck(const viewstudio::IZvResourceDefinition &definition)
    {
        const ZvStatus status = definition.check(m_viewMap, m_current);
        if (!status.isSuccess())
            warnLocal(status.message());
        return status.isSuccess();
    }

    void reach(viewstudio::ZvIpConnectivityPointer entry)
    {
        // The name and path must be read before the move below, which leaves entry null. The two
        // lists grow in step, so a created entry gets the names and paths of everything reached
        // before it, outermost first.
        m_names.append(entry->displayName);
        m_paths.append(entry->displayPath);
        m_current = std::move(entry);
    }

    const viewstudio::ZvIpConnectivityMap &m_viewMap;
    viewstudio::ZvIpConnectivityMap &m_deviceMap;
    // Null until the first entry is reached; afterwards the entry that the next definition is
    // resolved against.
    viewstudio::ZvIpConnectivityPointer m_current;
    QStringList m_names;
    QStringList m_paths;
};

} // namespace

ZvStatus ZvDcDevice::missingHobtoSupport() const
{
    return failureStatus(deviceText("Missing hobto support for %1."), name());
}

// The one getter name stands for the device's method, the cache slot and the view's method, so all
// three must be spelled alike. A device without a hobto view gets a failure, while a device whose
// views do not list the file gets a successful result with the shared empty model.
#define LVX_HOBTO_PART_GETTER(getter, Model)                                                                           \
    const ZvDcPartResult<viewhobto::Model> &ZvDcDevice::getter() const                                                \
    {                                                                                                                  \
        return computedOnce(m_caches->getter, [this]() -> ZvDcPartResult<viewhobto::Model> {                          \
            if (!m_hobtoView)                                                                                          \
                return missingHobtoSupport();                                                                          \
            return listedPartOr(m_hobtoView, &ZvHobtoView::getter, sharedEmptyResult<viewhobto::Model>());            \
        });                                                                                                            \
    }

LVX_HOBTO_PART_GETTER(amuxBus, ZvHwAmuxBus)
LVX_HOBTO_PART_GETTER(clocks, ZvHwClocks)
LVX_HOBTO_PART_GETTER(features, ZvHwFeatures)
LVX_HOBTO_PART_GETTER(interrupts, ZvHwInterrupts)
LVX_HOBTO_PART_GETTER(pins, ZvHwPins)
LVX_HOBTO_PART_GETTER(triggers, ZvHwTriggers)
LVX_HOBTO_PART_GETTER(udbArray, ZvHwUdbArray)

#undef LVX_HOBTO_PART_GETTER

const ZvDcPartResult<viewhobto::ZvHwIpBlocks> &ZvDcDevice::ipBlocks() const
{
    return computedOnce(m_caches->ipBlocks, [this] { return computeIpBlocks(); });
}

// Without virtual groups the device shares the view's model. With them it reads a second instance
// of the file and extends that, because adding blocks to the view's model would show up in every
// other device using the view.
ZvDcPartResult<viewhobto::ZvHwIpBlocks> ZvDcDevice::computeIpBlocks() const
{
    if (!m_hobtoView)
        return missingHobtoSupport();
    // The listing view is kept along with its state, because the fresh read further down has to
    // come from the same view.
    const auto [listing, state] = listingView(m_hobtoView, &ZvHobtoView::ipBlocks);
    if (!listing)
        return sharedEmptyResult<viewhobto::ZvHwIpBlocks>();
    if (!state.status.isSuccess())
        return state.status;
    if (m_virtualGroups.isEmpty())
        return state.value;

    // The variable is 1 as soon as one view in the chain names a memories file, otherwise 0. It is
    // handed to each virtual block that is added.
    const QHash<QString, qint32> variables{{QStringLiteral("HAS_MEMORY_DATA"), anyHobtoMemories() ? 1 : 0}};
    ZvPartFileResult<viewhobto::ZvHwIpBlocks> fresh = listing->freshIpBlocks();
    // The view's own read went through, this one need not.
    if (!fresh.hasValue())
        return fresh.status();
    std::shared_ptr<viewhobto::ZvHwIpBlocks> own = std::move(fresh).value();
    for (const viewstudio::ZvResourceDefinitionGroup &group : m_virtualGroups) {
        if (group.isEmpty())
            continue;
        // Only the first definition of a group can be an IP block that is added here. For other
        // kinds the cast gives null and the group leaves the blocks unchanged.
        if (const auto *virtualBlock = dynamic_cast<const viewstudio::ZvVirtualResourceDefinitionIpBlock *>(group.first().get()))
            virtualBlock->addToIpBlocks(*own, variables);
    }
    // The returned result holds just a raw pointer, so the cache has to keep the owner; without
    // this line the model would be destroyed on return.
    m_caches->ownIpBlocks = own;
    return ZvDcPartResult<viewhobto::ZvHwIpBlocks>(own.get());
}

// Asks the views only whether they name a file. The memories are not fetched, so a file that later
// fails to read still counts as present.
bool ZvDcDevice::anyHobtoMemories() const
{
    for (ZvHobtoView *view = m_hobtoView; view; view = view->parentView()) {
        if (view->memoriesFile())
            return true;
    }
    return false;
}

const ZvResultOrError<viewhobto::memory::ZvHwMpcs> &ZvDcDevice::mpcs() const
{
    return computedOnce(m_caches->mpcs, [this] {
        // There is no separate test for a missing hobto view: a null view makes the walk find
        // nothing, so such a device gets this same failure.
        return listedPartCopyOr(m_hobtoView, &ZvHobtoView::mpcs, failureStatus(deviceText("No MPC file for %1."), name()));
    });
}

const ZvDcPartResult<viewhobto::ZvHwConnections> &ZvDcDevice::connections() const
{
    return computedOnce(m_caches->connections, [this] {
        // A device without a studio view, or with views that list no connections, gets the empty
        // model and a success. Callers need not treat a missing file as an error.
        return listedPartOr(m_studioView, &ZvStudioView::connections, sharedEmptyResult<viewhobto::ZvHwConnections>());
    });
}

const ZvDcPartResult<viewstudio::ZvProductLinks> &ZvDcDevice::productLinks() const
{
    return computedOnce(m_caches->productLinks, [this] {
        return listedPartOr(m_studioView, &ZvStudioView::productLinks, sharedEmptyResult<viewstudio::ZvProductLinks>());
    });
}

const ZvDcPartResult<viewstudio::ZvIpConnectivityMap> &ZvDcDevice::ipConnectivityMap() const
{
    return computedOnce(m_caches->ipConnectivityMap, [this] { return computeIpConnectivityMap(); });
}

// Follows the same pattern as computeIpBlocks: the view's map is shared when there are no groups,
// and a freshly read copy is changed when there are.
ZvDcPartResult<viewstudio::ZvIpConnectivityMap> ZvDcDevice::computeIpConnectivityMap() const
{
    const auto [listing, state] = listingView(m_studioView, &ZvStudioView::ipConnectivityMap);
    if (!listing)
        return sharedEmptyResult<viewstudio::ZvIpConnectivityMap>();
    if (!state.status.isSuccess())
        return state.status;
    if (m_virtualGroups.isEmpty())
        return state.value;

    ZvPartFileResult<viewstudio::ZvIpConnectivityMap> fresh = listing->freshIpConnectivityMap();
    if (!fresh.hasValue())
        return fresh.status();
    std::shared_ptr<viewstudio::ZvIpConnectivityMap> own = std::move(fresh).value();
    for (const viewstudio::ZvResourceDefinitionGroup &group : m_virtualGroups)
        ZvConnectivityGroupWalk(*state.value, *own).apply(group);
    // Keeps the copy alive for the raw pointer in the result.
    m_caches->ownIpConnectivity = own;
    return ZvDcPartResult<viewstudio::ZvIpConnectivityMap>(own.get());
}

const ZvResultOrError<viewstudio::ZvHwMpcLocations> &ZvDcDevice::mpcLocations() const
{
    return computedOnce(m_caches->mpcLocations, [this] {
        return listedPartCopyOr(m_studioView, &ZvStudioView::mpcLocations,
                                failureStatus(deviceText("No MPC location file for %1."), name()));
    });
}

const ZvDcPartResult<viewstudio::ZvUddWoundingResourceMap> &ZvDcDevice::woundingResourceMap() const
{
    return computedOnce(m_caches->woundingResourceMap, [this] {
        // An unlisted file is a failure here, not an empty map, and the message names the part's
        // directory rather than the part.
        return listedPartOr(m_studioView, &ZvStudioView::woundingResourceMap,
                            ZvDcPartResult<viewstudio::ZvUddWoundingResourceMap>(
                                failureStatus(deviceText("No WoundingFile specified in studio view.xml file for '%1'."),
                                              dir().absolutePath())));
    });
}

const ZvDcPartResult<ZvPinPackage> &ZvDcDevice::pinPackage() const
{
    return computedOnce(m_caches->pinPackage, [this] { return computePinPackage(); });
}

// Searches the hobto views first, then for modules the studio views, and finally lets a module
// component replace the package found. If nothing lists the package the shared empty one is
// returned as a success, so hasValue alone does not prove that the package exists.
ZvDcPartResult<ZvPinPackage> ZvDcDevice::computePinPackage() const
{
    if (!m_hobtoView)
        return missingHobtoSupport();
    const ZvDcParameterMap &parameters = this->parameters().values;
    const auto package = parameters.find(QStringLiteral("Package"));
    // Without a package name there is nothing to look for.
    if (package == parameters.end())
        return failureStatus(deviceText("Missing Package parameter for %1."), name());
    const QString &packageName = package->second;
    const auto module = parameters.find(QStringLiteral("Module"));
    const bool isModule = module != parameters.end() && isTrueText(module->second);

    // Empty means that no view has listed the package yet. A failed read fills it too, which ends
    // the loops, so a parent or studio view does not hide the error.
    std::optional<ZvDcPartResult<ZvPinPackage>> result;
    for (ZvHobtoView *view = m_hobtoView; view && !result; view = view->parentView()) {
        const ZvPartFileState<ZvPinPackage> state = view->pinPackages(isModule, packageName);
        if (state.listed)
            result = state.status.isSuccess() ? ZvDcPartResult<ZvPinPackage>(state.value) : state.status;
    }
    // Studio module packages are built against the pins model, so pins are fetched only on this
    // path and a failure there becomes the result.
    if (!result && isModule) {
        const ZvDcPartResult<viewhobto::ZvHwPins> &pinsResult = pins();
        if (!pinsResult.hasValue())
            return pinsResult.status();
        for (ZvStudioView *view = m_studioView; view && !result; view = view->parentView()) {
            const ZvPartFileState<ZvModulePinPackage> state = view->modulePinPackage(packageName, *pinsResult.value());
            if (state.listed) {
                result = state.status.isSuccess() ? ZvDcPartResult<ZvPinPackage>(state.value)
                                                  : ZvDcPartResult<ZvPinPackage>(state.status);
            }
        }
    }
    // A successful result may be the shared empty package only after this point, so here it is
    // always one that a view listed.
    if (m_moduleComponent && result && result->hasValue()) {
        const ZvDcPartResult<viewhobto::ZvHwPins> &pinsResult = pins();
        if (!pinsResult.hasValue())
            return pinsResult.status();
        const viewhobto::ZvHwPins &pinsModel = *pinsResult.value();
        // The package just found serves as the inner one: its name picks the entry in the pins
        // model from which the component makes its own package. If the model has no such name, the
        // package found above is returned as it is.
        const auto inner = pinsModel.packages.constFind(result->value()->name());
        // The address of the component's package is stored, so the component must outlive this
        // result.
        if (inner != pinsModel.packages.cend())
            return ZvDcPartResult<ZvPinPackage>(&m_moduleComponent->modulePinPackage(*inner, pinsModel));
    }
    return result ? *result : sharedEmptyResult<ZvPinPackage>();
}

const ZvResultOrError<viewhobto::memory::ZvHwMemories> &ZvDcDevice::memoryData() const
{
    return computedOnce(m_caches->memoryData, [this] { return computeMemoryData(); });
}

// The result is held by value because the wounding step yields a set particular to this device.
// When no view lists memories the set is empty and that step is skipped.
ZvResultOrError<viewhobto::memory::ZvHwMemories> ZvDcDevice::computeMemoryData() const
{
    if (!m_hobtoView)
        return missingHobtoSupport();
    const auto [listing, state] = listingView(m_hobtoView, &ZvHobtoView::memories);
    if (!listing)
        return viewhobto::memory::ZvHwMemories();
    if (!state.status.isSuccess())
        return state.status;
    return viewhobto::memory::applyWoundingToMemories(*state.value, *this);
}

ZvDcPartResult<viewstudio::ZvIpConnectivity> ZvDcDevice::ipConnectivity(const QString &name, quint32 version) const
{
    const ZvDcPartResult<viewstudio::ZvIpConnectivityMap> &map = ipConnectivityMap();
    if (!map.hasValue())
        return map.status();
    const std::shared_ptr<viewstudio::ZvIpConnectivity> found =
        version <= quint32(std::numeric_limits<qint32>::max()) ? map.value()->find(name, qint32(version)) : nullptr;
    if (!found) {
        return failureStatus(deviceText("IP Connectivity with name '%1', version '%2' not found."), name,
                             QString::number(version));
    }
    // The local shared pointer ends here and the result keeps a raw one, so the entry lives on
    // through the cached connectivity map.
    return ZvDcPartResult<viewstudio::ZvIpConnectivity>(found.get());
}

const QString &ZvDcDevice::codeGenPrefix() const
{
    return computedOnce(m_caches->codeGenPrefix, [this] {
        return firstViewValue(m_studioView, &ZvStudioView::codeGenPrefix, QStringLiteral("zvcfg"));
    });
}

const QString &ZvDcDevice::deviceCategory() const
{
    return computedOnce(m_caches->deviceCategory,
                        [this] { return firstViewValue(m_studioView, &ZvStudioView::deviceCategory, QString()); });
}

// The nearest view with a categories section supplies the whole answer; sections of different
// views are not merged. Only when there is none are the categories derived from the controllable
// MCU setting.
const ZvDcCategories &ZvDcDevice::categories() const
{
    return computedOnce(m_caches->categories, [this] {
        for (ZvStudioView *view = m_studioView; view; view = view->parentView()) {
            if (const std::optional<ZvDcCategories> &section = view->categories())
                return *section;
        }
        // The nearest view that states a value decides. True gives just mcu, false gives just
        // companion-connectivity, and when no view says anything both are inserted.
        std::optional<bool> controllable;
        for (ZvStudioView *view = m_studioView; view && !controllable; view = view->parentView())
            controllable = view->hasUserControllableMcu();
        ZvDcCategories categories;
        if (!controllable || *controllable)
            categories.types.insert(QStringLiteral("mcu"));
        if (!controllable || !*controllable)
            categories.types.insert(QStringLiteral("companion-connectivity"));
        return categories;
    });
}

// This and the three getters below use the merge rule of mergedSection, with the module component
// filling the gaps when the device has one.
const ZvDcDevice::TypesMap &ZvDcDevice::deviceCapabilities() const
{
    return computedOnce(m_caches->deviceCapabilities, [this] {
        return mergedSection(m_studioView, &ZvStudioView::deviceCapabilities,
                             m_moduleComponent ? &m_moduleComponent->deviceCapabilities : nullptr);
    });
}

const ZvDcDevice::TypesMap &ZvDcDevice::deviceComponents() const
{
    return computedOnce(m_caches->deviceComponents, [this] {
        return mergedSection(m_studioView, &ZvStudioView::deviceComponents,
                             m_moduleComponent ? &m_moduleComponent->deviceComponents : nullptr);
    });
}

const ZvDcDevice::DefinesMap &ZvDcDevice::deviceDefines() const
{
    return computedOnce(m_caches->deviceDefines, [this] {
        return mergedSection(m_studioView, &ZvStudioView::deviceDefines,
                             m_moduleComponent ? &m_moduleComponent->deviceDefines : nullptr);
    });
}

const ZvDcDevice::TypesMap &ZvDcDevice::deviceFeatures() const
{
    return computedOnce(m_caches->deviceFeatures, [this] {
        return mergedSection(m_studioView, &ZvStudioView::deviceFeatures,
                             m_moduleComponent ? &m_moduleComponent->deviceFeatures : nullptr);
    });
}

// Studio features and those of the module component win over hobto features of the same name. A
// failed hobto read is passed over, leaving only the former. The merge is repeated on each call,
// since it has no cache slot.
ZvDcDevice::TypesMap ZvDcDevice::mergedFeatures() const
{
    TypesMap merged = deviceFeatures();
    const ZvDcPartResult<viewhobto::ZvHwFeatures> &hobtoFeatures = features();
    if (hobtoFeatures.hasValue()) {
        const QMap<QString, QStringList> &entries = hobtoFeatures.value()->features;
        for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
            if (!merged.contains(it.key()))
                merged.insert(it.key(), it.value());
        }
    }
    return merged;
}

QString ZvDcDevice::diagramVisPath(const QString &key) const
{
    // The typed null is needed because the template cannot deduce its map type from a plain
    // nullptr. Schematic files take nothing from the module component.
    const QMap<QString, viewstudio::ZvSchematicPaths> &files = computedOnce(m_caches->schematicFiles, [this] {
        return mergedSection(m_studioView, &ZvStudioView::schematicFiles,
                             static_cast<const QMap<QString, viewstudio::ZvSchematicPaths> *>(nullptr));
    });
    // An unknown key gives the path of a default-constructed entry, not an error.
    return files.value(key).visPath;
}

QString ZvDcDevice::basePartName() const
{
    // For a device built on a module component the base part is the component, not the device's
    // own name.
    return m_moduleComponent ? m_moduleComponent->partNumber : name();
}

const ZvResultOrError<QList<viewhobto::ZvHobtoCore>> &ZvDcDevice::hobtoCores() const
{
    return computedOnce(m_caches->hobtoCores, [this]() -> ZvResultOrError<QList<viewhobto::ZvHobtoCore>> {
        if (!m_hobtoView)
            return missingHobtoSupport();
        return firstViewValue(m_hobtoView, &ZvHobtoView::cores, QList<viewhobto::ZvHobtoCore>());
    });
}

const ZvResultOrError<QList<ZvDcCore>> &ZvDcDevice::cores() const
{
    return computedOnce(m_caches->cores, [this]() -> ZvResultOrError<QList<ZvDcCore>> {
        const ZvResultOrError<QList<viewhobto::ZvHobtoCore>> &records = hobtoCores();
        if (!records.hasValue())
            return records.status();
        const ZvDcParameterMap &parameters = this->parameters().values;
        // The raw core records are adjusted by two parameters. Either may be absent, in which case
        // an empty text is passed.
        return makeDeviceCores(records.value(), parameterTextOrEmpty(parameters, QStringLiteral("Cores_REMOVED")),
                               parameterTextOrEmpty(parameters, QStringLiteral("DeviceDie")));
    });
}

const ZvResultOrError<ZvDcCore> &ZvDcDevice::defaultCore() const
{
    return computedOnce(m_caches->defaultCore, [this]() -> ZvResultOrError<ZvDcCore> {
        const ZvResultOrError<QList<ZvDcCore>> &all = cores();
        if (!all.hasValue())
            return all.status();
        for (const ZvDcCore &core : all.value()) {
            if (core.isDefault)
                return core;
        }
        // No core being marked as default is not an error: the result has a value, a
        // default-constructed core. If several are marked, the first in the list wins.
        return ZvDcCore();
    });
}

const ZvResultOrError<QList<ZvCoreInfo>> &ZvDcDevice::secureCores() const
{
    return computedOnce(m_caches->secureCores, [this]() -> ZvResultOrError<QList<ZvCoreInfo>> {
        const ZvResultOrError<QList<ZvDcCore>> &all = cores();
        const TypesMap features = mergedFeatures();
        if (!all.hasValue())
            return all.status();
        // Works from the merged features, so an entry found only in the hobto features file counts
        // too.
        return makeSecureCores(all.value(), features);
    });
}

const viewstudio::ZvPadFunctionTypes &ZvDcDevice::padFunctionTypes() const
{
    return computedOnce(m_caches->padFunctionTypes, [this] {
        for (ZvStudioView *view = m_studioView; view; view = view->parentView()) {
            if (const auto &types = view->padFunctionTypes())
                return *types;
        }
        // Reached only when no view has a table of its own; the built-in one depends on
        // hsiomPerPin.
        return builtinPadFunctionTypes(hsiomPerPin());
    });
}

const ZvDcDevice::PadTypes &ZvDcDevice::padTypes() const
{
    return computedOnce(m_caches->padTypes, [this] {
        // A local copy, so that setModulePadType below can change it without touching the view's
        // table. The step applies to tables from views and to the built-in one alike.
        std::optional<PadTypes> types;
        for (ZvStudioView *view = m_studioView; view && !types; view = view->parentView())
            types = view->padTypes();
        if (!types)
            types = builtinPadTypes();
        setModulePadType(*types);
        return *types;
    });
}

// Fills both custom data caches in one pass, reading the files of the whole view chain, the most
// specific view first. The two getters below call it when their cache is still empty.
void ZvDcDevice::customData() const
{
    ZvCustomData hobtoSet;
    for (ZvHobtoView *view = m_hobtoView; view; view = view->parentView()) {
        if (const std::optional<QStringList> &files = view->customDataFiles())
            hobtoSet.readCustomDataFiles(*files);
    }
    ZvCustomData studioSet;
    for (ZvStudioView *view = m_studioView; view; view = view->parentView()) {
        if (const std::optional<QStringList> &files = view->customDataFiles())
            studioSet.readCustomDataFiles(*files);
    }
    // Conflicts must be reported while the two sets are still separate. The merge then gathers the
    // result in the hobto set, which is why both caches are moved out of that set and only
    // afterwards.
    reportCustomDataConflicts(hobtoSet, studioSet);
    mergeCustomData(hobtoSet, studioSet);
    m_caches->customDataValues = std::move(hobtoSet.values);
    m_caches->customDataLists = std::move(hobtoSet.lists);
}

const QMap<QString, QString> &ZvDcDevice::customDataValues() const
{
    // Whichever getter runs first also fills the other's cache, so the files are read once for
    // both.
    if (!m_caches->customDataValues)
        customData();
    return *m_caches->customDataValues;
}

const QMap<QString, QStringList> &ZvDcDevice::customDataLists() const
{
    if (!m_caches->customDataLists)
        customData();
    return *m_caches->customDataLists;
}

} // namespace norda::config_toolkit::devicedb
