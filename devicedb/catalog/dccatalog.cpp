/*
 * Loads the parts of device libraries on demand and keeps them with the views they point into. A
 * lookup goes through findPart() and ensurePartLoaded() to loadPart(), which climbs from the
 * part's folder to its library folder, builds the missing views from the top down and stores a
 * device, memory or module. Loading a module looks up its components, so lookups nest and may
 * change m_index and m_parts under their callers. m_loadingPaths ends cycles; m_moduleNesting,
 * m_deepestNesting and m_moduleHeights together bound the depth of modules inside modules.
 */
#include "devicedb/catalog/dccatalog.h"

#include "devicedb/catalog/dcdevice.h"
#include "devicedb/catalog/dcmodule.h"
#include "devicedb/views/dcmemory.h"
#include "devicedb/views/hobtoview.h"
#include "devicedb/views/moduleview.h"
#include "devicedb/views/qspiview.h"
#include "devicedb/views/studioview.h"
#include "devicedb/views/viewkinds.h"
#include "foundation/libraryinfo.h"
#include "foundation/pathutils.h"
#include "toolkit/logcategories.h"

#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace norda::config_toolkit::devicedb {

namespace {

QStringList absolutePaths(const QList<QDir> &folders)
{
    QStringList paths;
    for (const QDir &folder : folders)
        paths.append(folder.absolutePath());
    return paths;
}

template<typename EntryList>
QList<QDir> entryFolders(const EntryList &entries)
{
    QList<QDir> folders;
    for (const auto &entry : entries)
        folders.append(entry.folder);
    return folders;
}

// Collects, for one view type, the folders of a part's chain that have no
// view yet, up to the first folder that has one (or is known to have none).
template<typename View>
class ZvViewChainBuilder
{
public:
    explicit ZvViewChainBuilder(QString partPath)
        : m_partPath(std::move(partPath))
    {}

    bool isAnchored() const { return m_anchored; }

    // Expects folders from the most specific to the most general, so the last pending one is the
    // top-most. A null view in the map anchors the chain too: it records that nothing is to be
    // found from there up.
    void visit(const QString &folder, const std::map<QString, View *> &byFolder)
    {
        if (m_anchored)
            return;
        const auto found = byFolder.find(folder);
        if (found != byFolder.end()) {
            m_anchored = true;
            m_parent = found->second;
        } else {
            m_pending.push_back(folder);
        }
    }

    // Makes the views from the top-most folder down; the part folder maps
    // to the most specific view, which is returned (null for none).
    View *build(std::vector<std::unique_ptr<View>> &views, std::map<QString, View *> &byFolder,
                const ZvViewFactory<View> &factory)
    {
        while (!m_pending.empty()) {
            const QString folder = m_pending.back();
            std::unique_ptr<View> view = factory(folder, m_parent);
            m_pending.pop_back();
            // A folder without a view of its own is passed over: with family, group and part
            // pending and none for group, the part's view gets the family's as parent.
            if (view) {
                View *made = view.get();
                views.push_back(std::move(view));
                byFolder.try_emplace(folder, made);
                m_parent = made;
            }
        }
        // Where the part folder made no view, it is entered with the nearest one above, or null,
        // so that a later visit anchors here at once. try_emplace leaves an entry made in the loop
        // as it is.
        byFolder.try_emplace(m_partPath, m_parent);
        return m_parent;
    }

private:
    QString m_partPath;
    std::vector<QString> m_pending;
    bool m_anchored = false;
    View *m_parent = nullptr;
};

// Marks a part folder as loading for as long as it lives, exceptions
// included.
class LoadingMark
{
public:
    // The path must not be marked already: the inner mark would erase the entry while the outer
    // load still runs. loadPart() checks this before it makes one.
    LoadingMark(std::set<QString> &marks, QString path)
        : m_marks(marks)
        , m_path(std::move(path))
    {
        m_marks.insert(m_path);
    }
    ~LoadingMark() { m_marks.erase(m_path); }
    LoadingMark(const LoadingMark &) = delete;
    LoadingMark &operator=(const LoadingMark &) = delete;

private:
    std::set<QString> &m_marks;
    QString m_path;
};

// Counts a module load as under way for as long as it lives.
class NestingLevel
{
public:
    explicit NestingLevel(int &depth)
        : m_depth(depth)
    {
        ++m_depth;
    }
    ~NestingLevel() { --m_depth; }
    NestingLevel(const NestingLevel &) = delete;
    NestingLevel &operator=(const NestingLevel &) = delete;

private:
    int &m_depth;
};

// Starts the deepest level reached afresh at a module load's own level, and
// hands what the load reached on to the load holding it.
class DeepestLevel
{
public:
    // An example: a module at level 1 has reached level 4 through its first component. The second
    // component, a module at level 2, starts afresh at 2, so its own height comes out as 1 and not
    // 3. When it ends, the outer load gets back max(2, 4) = 4.
    DeepestLevel(int &deepest, int level)
        : m_deepest(deepest)
        , m_above(std::exchange(deepest, level))
    {}
    ~DeepestLevel() { m_deepest = std::max(m_deepest, m_above); }
    DeepestLevel(const DeepestLevel &) = delete;
    DeepestLevel &operator=(const DeepestLevel &) = delete;

private:
    int &m_deepest;
    int m_above;
};

template<typename Part>
Part *visibleOrNull(Part *part)
{
    return part && part->isVisible() ? part : nullptr;
}

} // namespace

ZvDcCatalog::ZvDcCatalog() = default;

// Only notes the folders, as absolute paths, so a later change of the working directory doesn't
// move them. Nothing is loaded here.
ZvDcCatalog::ZvDcCatalog(const QList<QDir> &uddDeviceFolders, const QList<QDir> &deviceFolders,
                         const QList<QDir> &supplementalFolders, const QList<QDir> &moduleFolders)
    : m_uddDeviceFolders(absolutePaths(uddDeviceFolders))
    , m_deviceFolders(absolutePaths(deviceFolders))
    , m_supplementalFolders(absolutePaths(supplementalFolders))
    , m_moduleFolders(absolutePaths(moduleFolders))
{}

ZvDcCatalog::ZvDcCatalog(const ZvLibraryInfo &info)
    : ZvDcCatalog(entryFolders(info.find(ZvLibraryInfo::UddDevices)),
                  entryFolders(info.find(ZvLibraryInfo::LegacyDevices)),
                  entryFolders(info.find(ZvLibraryInfo::DeviceDbSupplemental)),
                  entryFolders(info.find(ZvLibraryInfo::LegacyModules)))
{}

ZvDcCatalog::ZvDcCatalog(const IZvLocalPathUtils &pathUtils)
    : ZvDcCatalog(entryFolders(pathUtils.entriesOfKind(ZvLibraryInfo::UddDevices)),
                  entryFolders(pathUtils.entriesOfKind(ZvLibraryInfo::LegacyDevices)),
                  entryFolders(pathUtils.entriesOfKind(ZvLibraryInfo::DeviceDbSupplemental)),
                  entryFolders(pathUtils.entriesOfKind(ZvLibraryInfo::LegacyModules)))
{}

ZvDcCatalog::~ZvDcCatalog()
{
    // Parts point into the views: they go first.
    m_parts.clear();
}

// "M1/U2" gives "M1", and so does "M1/U2/X", as the first slash counts. A name without a slash, or
// starting with one, gives an empty string.
QString ZvDcCatalog::modulePrefix(const QString &name)
{
    const qsizetype slash = name.indexOf(u'/');
    return slash < 0 ? QString() : name.left(slash);
}

ZvDcPart *ZvDcCatalog::findPart(const QString &name)
{
    // Loading a module also stores devices under its components' names, so the module in front of
    // the slash is loaded first: the full name may then be in m_parts without an index entry of
    // its own.
    const QString prefix = modulePrefix(name);
    if (!prefix.isEmpty())
        ensurePartLoaded(prefix);
    ensurePartLoaded(name);
    const auto found = m_parts.constFind(name);
    return found == m_parts.cend() ? nullptr : found->get();
}

ZvDcDevice *ZvDcCatalog::findDevice(const QString &name)
{
    // A component may name another module of one component: the chain is
    // followed as deep as modules may nest.
    QString current = name;
    // A device ends the search at once. A module with exactly one component hands on to that
    // component's name; one with none or several stands for no single device and gives null.
    for (int level = 0; level <= moduleNestingLimit; ++level) {
        ZvDcPart *part = findPart(current);
        if (auto *device = dynamic_cast<ZvDcDevice *>(part))
            return device;
        const auto *module = dynamic_cast<ZvDcModule *>(part);
        if (!module || !reachModule(current))
            return nullptr;
        const QList<viewmodule::ZvModuleComponent> components = module->referencedDevices();
        if (components.size() != 1)
            return nullptr;
        current = components.first().name;
    }
    // The chain outran the limit. Counting it lets loadModule() tell this null from that of a
    // missing device.
    ++m_nestingRefusals;
    return nullptr;
}

// Checks a module found on the way as if it were loaded at the current level. An already loaded
// module doesn't pass through loadModule() again, so its known height is added instead: with 2
// loads under way and a height of 3, the reach is 5. The verdict thus doesn't depend on which
// module was loaded first.
bool ZvDcCatalog::reachModule(const QString &name)
{
    const auto height = m_moduleHeights.find(name);
    const int reach = m_moduleNesting + (height == m_moduleHeights.end() ? 1 : height->second);
    if (reach > moduleNestingLimit) {
        ++m_nestingRefusals;
        return false;
    }
    m_deepestNesting = std::max(m_deepestNesting, reach);
    return true;
}

ZvDcModule *ZvDcCatalog::findModule(const QString &name)
{
    return dynamic_cast<ZvDcModule *>(findPart(name));
}

ZvDcMemory *ZvDcCatalog::findMemory(const QString &name)
{
    return dynamic_cast<ZvDcMemory *>(findPart(name));
}

ZvDcPart *ZvDcCatalog::findVisiblePart(const QString &name)
{
    return visibleOrNull(findPart(name));
}

// For a module's name, the visibility that counts is that of the device its chain ends at, not the
// module's own.
ZvDcDevice *ZvDcCatalog::findVisibleDevice(const QString &name)
{
    return visibleOrNull(findDevice(name));
}

ZvDcModule *ZvDcCatalog::findVisibleModule(const QString &name)
{
    return visibleOrNull(findModule(name));
}

ZvDcMemory *ZvDcCatalog::findVisibleMemory(const QString &name)
{
    return visibleOrNull(findMemory(name));
}

const ZvDcCatalog::Parts &ZvDcCatalog::allParts()
{
    loadAllParts();
    return m_parts;
}

void ZvDcCatalog::ensurePartLoaded(const QString &name)
{
    ensureIndex();
    const auto found = m_index->find(name);
    if (found == m_index->end())
        return;
    // A copy, since nested lookups during the load may erase this very entry from the index.
    const ZvDcCatalogEntry entry = found->second;
    // A module refused for its depth below another stays in the index, so that a later lookup can
    // try it again.
    if (!loadPart(entry))
        return;
    // Erased by key, as the iterator may no longer be valid after the load. A part with an
    // alternative name has to lose both keys, or the other name would load it again.
    m_index->erase(entry.name);
    if (!entry.altname.isEmpty())
        m_index->erase(entry.altname);
}

void ZvDcCatalog::loadAllParts()
{
    ensureIndex();
    // Loading erases index entries through nested lookups, so the loop runs over a copy of the
    // keys and looks each one up anew.
    std::vector<QString> keys;
    keys.reserve(m_index->size());
    for (const auto &[key, entry] : *m_index)
        keys.push_back(key);
    for (const QString &key : keys) {
        // A module's component lookups may have taken entries out already.
        const auto found = m_index->find(key);
        if (found != m_index->end()) {
            const ZvDcCatalogEntry entry = found->second;
            loadPart(entry);
        }
    }
    m_index->clear();
}

void ZvDcCatalog::storePart(const QString &name, std::shared_ptr<ZvDcPart> part)
{
    m_parts.insert(name, std::move(part));
}

// Returns whether the entry is settled and may leave the index, not whether a part was stored: a
// folder without a usable view also gives true.
bool ZvDcCatalog::loadPart(const ZvDcCatalogEntry &entry)
{
    // A module that reaches itself through its components ends here. Nothing is stored yet, so the
    // inner lookup finds no part and the cycle stops.
    if (m_loadingPaths.count(entry.path))
        return true;
    const LoadingMark mark(m_loadingPaths, entry.path);

    ZvViewChainBuilder<viewstudio::ZvStudioView> studio(entry.path);
    ZvViewChainBuilder<viewhobto::ZvHobtoView> hobto(entry.path);
    ZvViewChainBuilder<viewqspi::ZvQspiView> qspi(entry.path);
    ZvViewChainBuilder<viewmodule::ZvModuleView> module(entry.path);
    const auto visit = [&](const QString &folder) {
        studio.visit(folder, m_studioViews.byFolder);
        hobto.visit(folder, m_hobtoViews.byFolder);
        qspi.visit(folder, m_qspiViews.byFolder);
        module.visit(folder, m_moduleViews.byFolder);
    };

    const QDir libraryFolder(entry.libraryFolder);
    QDir libraryRootDir(entry.libraryFolder);
    libraryRootDir.cdUp();
    const QString libraryRoot = libraryRootDir.absolutePath();
    QDir folder(entry.path);
    while (true) {
        const QString absolute = folder.absolutePath();
        // Supplemental folders are matched by their place below the library folder: for a library
        // at /lib, /lib/fam/part is looked up as "fam/part".
        const auto supplemental = m_supplementalByPath.find(libraryFolder.relativeFilePath(absolute));
        if (supplemental != m_supplementalByPath.end()) {
            // Overlays are visited before the folder they lie over, so build() makes them after it
            // and with its view as their parent.
            for (const QString &overlay : supplemental->second)
                visit(overlay);
        }
        if (m_knownFolders.count(absolute))
            visit(absolute);
        // Each view type anchors on its own, so the climb goes on until all four have met a known
        // folder.
        if (studio.isAnchored() && hobto.isAnchored() && qspi.isAnchored() && module.isAnchored())
            break;
        // The library folder itself is still visited; the climb stops on reaching the folder above
        // it.
        if (!folder.cdUp() || folder.absolutePath() == libraryRoot)
            break;
    }

    viewstudio::ZvStudioView *studioView = studio.build(
        m_studioViews.views, m_studioViews.byFolder,
        [&libraryRoot](const QString &partFolder, viewstudio::ZvStudioView *parent) {
            return viewstudio::makeStudioView(partFolder, parent, libraryRoot, false);
        });
    viewhobto::ZvHobtoView *hobtoView =
        hobto.build(m_hobtoViews.views, m_hobtoViews.byFolder,
                    [](const QString &partFolder, viewhobto::ZvHobtoView *parent) {
                        return viewhobto::makeHobtoView(partFolder, parent, false);
                    });
    viewqspi::ZvQspiView *qspiView = qspi.build(m_qspiViews.views, m_qspiViews.byFolder, &viewqspi::makeQspiView);
    viewmodule::ZvModuleView *moduleView =
        module.build(m_moduleViews.views, m_moduleViews.byFolder,
                     [](const QString &partFolder, viewmodule::ZvModuleView *parent) {
                         return viewmodule::makeModuleView(partFolder, parent, false);
                     });

    // The order decides when a folder has several views: a studio view makes a device, else a qspi
    // view a memory, else a module view a module. The hobto view only accompanies a device and
    // makes no part alone.
    if (studioView) {
        storePart(entry.name, std::make_shared<ZvDcDevice>(entry.name, QDir(entry.path), studioView, hobtoView));
    } else if (qspiView) {
        auto memory = std::make_shared<ZvDcMemory>(entry.name, QDir(entry.path), qspiView);
        // Both names share one object, so lookups by either give the same pointer.
        if (!entry.altname.isEmpty())
            storePart(entry.altname, memory);
        storePart(entry.name, std::move(memory));
    } else if (moduleView) {
        return loadModule(entry, moduleView);
    }
    return true;
}

// Stores the module only after each component has led to a supported device; until then it may
// give up without leaving a partial module. False defers the entry to a later lookup, true settles
// it, stored or not.
bool ZvDcCatalog::loadModule(const ZvDcCatalogEntry &entry, viewmodule::ZvModuleView *moduleView)
{
    // Each level of modules inside modules is a level of this call: the
    // levels are bounded, whatever the libraries chain.
    if (m_moduleNesting >= moduleNestingLimit) {
        ++m_nestingRefusals;
        return false;
    }
    const NestingLevel level(m_moduleNesting);
    const DeepestLevel deepest(m_deepestNesting, m_moduleNesting);
    const QList<viewmodule::ZvModuleComponent> &components = moduleView->components();
    for (const viewmodule::ZvModuleComponent &component : components) {
        // Comparing the counter before and after the lookup tells a refusal for depth from a
        // device that is missing or unsupported, as both come back as null or unusable.
        const int refusalsBefore = m_nestingRefusals;
        const ZvDcDevice *device = findDevice(component.partNumber);
        if (!device || !device->isSupported()) {
            // Too deep below another module says nothing of this module's own
            // chain: it stays for a lookup that starts at it, which judges it
            // alone, whatever was looked up first.
            if (m_nestingRefusals != refusalsBefore && m_moduleNesting > 1)
                return false;
            if (m_nestingRefusals == refusalsBefore) {
                qCDebug(varentek::lvx::shared_toolkit::loggingCategoryDevelopment()).noquote()
                    << "Module not supported. Not all referenced devices are supported."
                    << "Module:" << moduleView->moduleName() << "Not supported device:" << component.partNumber;
            } else {
                const QString reason =
                    QStringLiteral("module '%1' in '%2' has its components nested deeper than %3 modules")
                        .arg(entry.name, QDir::toNativeSeparators(entry.path), QString::number(moduleNestingLimit));
                // Kept for limitReason(). Only the outermost load gets here, since deeper ones
                // have returned false above, so the reason names the module whose whole chain is
                // too deep.
                m_limitReasons.insert_or_assign(entry.name, reason);
                qCDebug(varentek::lvx::shared_toolkit::loggingCategoryDevelopment()).noquote()
                    << "Module not supported." << reason;
            }
            // This verdict is final: the entry leaves the index and later lookups of the name find
            // no part.
            return true;
        }
    }
    m_limitReasons.erase(entry.name);
    // The height counts the module itself: with plain devices only, the deepest level equals its
    // own and the height is 1; at level 1 with a component chain reaching level 3 it is 3 - 1 + 1
    // = 3. reachModule() reads it later.
    m_moduleHeights.insert_or_assign(entry.name, m_deepestNesting - m_moduleNesting + 1);
    storePart(entry.name, std::make_shared<ZvDcModule>(entry.name, QDir(entry.path), moduleView));
    // A second pass, so that component devices are made only once the whole module is known to be
    // supported.
    for (const viewmodule::ZvModuleComponent &component : components) {
        // Found above; a later component's load may have replaced it under
        // its name, which leaves that component without a device.
        if (const ZvDcDevice *device = findDevice(component.partNumber)) {
            storePart(component.name, std::shared_ptr<ZvDcDevice>(device->makeComponentDevice(component)));
        }
    }
    return true;
}

// Empty for a name that no depth refusal was recorded for, which includes names not looked up yet.
QString ZvDcCatalog::limitReason(const QString &name) const
{
    const auto found = m_limitReasons.find(name);
    return found == m_limitReasons.end() ? QString() : found->second;
}

} // namespace norda::config_toolkit::devicedb
