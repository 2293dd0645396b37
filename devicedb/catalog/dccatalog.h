#pragma once

#include <QDir>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace norda::config_toolkit {
class ZvLibraryInfo;
class IZvLocalPathUtils;
} // namespace norda::config_toolkit

namespace norda::config_toolkit::devicedb {

class ZvDcDevice;
class ZvDcMemory;
class ZvDcModule;
class ZvDcPart;

namespace viewstudio {
class ZvStudioView;
}
namespace viewhobto {
class ZvHobtoView;
}
namespace viewqspi {
class ZvQspiView;
}
namespace viewmodule {
class ZvModuleView;
}

// Where the index found a part: the library folder scanned, the part folder
// and the names it answers to.
struct ZvDcCatalogEntry
{
    QString libraryFolder;
    QString path;
    QString name;
    QString altname;

    friend bool operator==(const ZvDcCatalogEntry &, const ZvDcCatalogEntry &) = default;
};

// The parts of a design's device-support libraries by name. Nothing is read
// at construction: the libraries are indexed at the first lookup, and a part
// with its view chains is made at the first lookup of its name. The catalog
// owns parts and views and hands out plain pointers that die with it. A
// malformed devicedb-index entry throws ZvJsonException out of the lookup
// that builds the index; the index then stays as far as it got.
class ZvDcCatalog
{
public:
    using Parts = QHash<QString, std::shared_ptr<ZvDcPart>>;
    using Index = std::map<QString, ZvDcCatalogEntry>;

    ZvDcCatalog();
    explicit ZvDcCatalog(const ZvLibraryInfo &info);
    explicit ZvDcCatalog(const IZvLocalPathUtils &pathUtils);
    ZvDcCatalog(const QList<QDir> &uddDeviceFolders, const QList<QDir> &deviceFolders,
                const QList<QDir> &supplementalFolders, const QList<QDir> &moduleFolders);
    ZvDcCatalog(const ZvDcCatalog &) = delete;
    ZvDcCatalog &operator=(const ZvDcCatalog &) = delete;
    virtual ~ZvDcCatalog();

    // How deep one lookup follows modules whose components name modules
    // (each level loads a module); a module below that depth is not made.
    static constexpr int moduleNestingLimit = 16;

    // "X/Y" loads the module X first, which registers its components.
    ZvDcPart *findPart(const QString &name);
    // A module of exactly one component gives that component's device.
    ZvDcDevice *findDevice(const QString &name);
    ZvDcModule *findModule(const QString &name);
    ZvDcMemory *findMemory(const QString &name);

    ZvDcPart *findVisiblePart(const QString &name);
    ZvDcDevice *findVisibleDevice(const QString &name);
    ZvDcModule *findVisibleModule(const QString &name);
    ZvDcMemory *findVisibleMemory(const QString &name);

    // Every part of the libraries, loaded on the first call.
    const Parts &allParts();

    // Queries over all parts (the first loads every part); name lists in
    // natural order unless said otherwise.
    QStringList mcuDeviceNames();
    // Visible modules with a component whose device is an MCU.
    QStringList mcuModuleNames();
    // The companion devices and modules of the part's MCUs (the device
    // itself, or a module's MCU components); empty for null.
    QStringList companionPartNames(const ZvDcPart *part);
    QStringList companionDeviceNames(const ZvDcPart *part);
    QStringList companionModuleNames(const ZvDcPart *part);
    QStringList visibleMemoryNames();
    QStringList visibleModuleNames();
    QStringList visiblePartNames();
    // Every part, visible or not, in the table's order.
    QStringList partNames();
    // Each module name replaced by its components' names; duplicates stay.
    QStringList expandModules(const QStringList &names);
    // Each component name replaced by its module's name, duplicates dropped;
    // the catalog is not consulted.
    static QStringList topLevelPartNames(const QStringList &names);
    // The links of every visible device, computed once.
    const std::set<std::pair<QString, QUrl>> &productLinks();

    // The text before the first "/", or empty.
    static QString modulePrefix(const QString &name);

    // Why the module of that name was not made when a limit of the catalog
    // kept it back, naming its folder and the limit; empty otherwise.
    QString limitReason(const QString &name) const;

    // What the scan found; built on the first call.
    const Index &ensureIndex();
    const std::set<QString> &knownFolders() const { return m_knownFolders; }
    const std::map<QString, QStringList> &supplementalByPath() const { return m_supplementalByPath; }

    // The part flag of an info.xml: the text of a "part" child of the root
    // or of an "info" element, up to the first end tag.
    static bool readInfoXml(const QString &path);

private:
    template<typename View>
    struct ViewCache
    {
        std::vector<std::unique_ptr<View>> views;
        // A folder's view, or null for a part folder whose chain has none.
        std::map<QString, View *> byFolder;
    };

    void scanLibraryFolders(const QStringList &mainFolders, const QStringList &supplementalFolders);
    bool readDevicedbIndex(const QString &libraryFolder);
    void readPartInfo(const QString &libraryFolder);
    void registerEntry(const QString &key, const ZvDcCatalogEntry &entry);

    void ensurePartLoaded(const QString &name);
    // False for a module turned away for its nesting, or below another
    // module for its components' nesting: its entry stays for a lookup of
    // its own.
    bool loadPart(const ZvDcCatalogEntry &entry);
    bool loadModule(const ZvDcCatalogEntry &entry, viewmodule::ZvModuleView *moduleView);
    // Counts the levels of a made module where it is reached: false, and a
    // refusal, when they pass the nesting limit.
    bool reachModule(const QString &name);
    void loadAllParts();
    void storePart(const QString &name, std::shared_ptr<ZvDcPart> part);

    QStringList m_uddDeviceFolders;
    QStringList m_deviceFolders;
    QStringList m_supplementalFolders;
    QStringList m_moduleFolders;
    std::set<QString> m_knownFolders;
    std::map<QString, QStringList> m_supplementalByPath;
    std::optional<Index> m_index;
    // Part folders whose load is under way, so that a module that reaches
    // itself through its components ends instead of recursing.
    std::set<QString> m_loadingPaths;
    // Module loads under way, and how many lookups went deeper than the
    // nesting limit: a module whose component lookup saw one is too deep.
    int m_moduleNesting = 0;
    int m_nestingRefusals = 0;
    // The levels of modules from each made module down, by name (one: its
    // components are devices), and the deepest level the module load under
    // way has reached: a module made by an earlier lookup counts as deep as
    // it is, so that whether a module nests too deep does not depend on what
    // was looked up first.
    std::map<QString, int> m_moduleHeights;
    int m_deepestNesting = 0;
    std::map<QString, QString> m_limitReasons;
    // Declared before the parts, so that the parts go first.
    ViewCache<viewstudio::ZvStudioView> m_studioViews;
    ViewCache<viewhobto::ZvHobtoView> m_hobtoViews;
    ViewCache<viewqspi::ZvQspiView> m_qspiViews;
    ViewCache<viewmodule::ZvModuleView> m_moduleViews;
    Parts m_parts;
    std::optional<std::set<std::pair<QString, QUrl>>> m_productLinks;
};

} // namespace norda::config_toolkit::devicedb
