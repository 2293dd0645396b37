/*
 * Collects the content folders of device-support libraries into one table keyed by kind, and
 * answers questions about it. The constructor does all the disk work that fills the table: it
 * validates the root of each path, then addLibrary looks at the folder layout and records entries
 * through addEntry. After that the table does not change, and the version checks, the labels and
 * the file walk all read it through find(). A library that fails validation is logged and skipped,
 * so one bad path does not spoil the others.
 */
#include "foundation/libraryinfo.h"

#include "foundation/lvxenvservices.h"
#include "foundation/naturalcompare.h"
#include "foundation/versionedpaths.h"
#include "foundation/versionfiles.h"
#include "toolkit/logcategories.h"

#include <QDirIterator>

#include <algorithm>
#include <map>
#include <set>

namespace norda::config_toolkit {

namespace {

void logSkippedLibraryContent(const QString &reason, const QString &path)
{
    qCDebug(varentek::lvx::shared_toolkit::loggingCategoryDevelopment()).noquote() << reason << path;
}

// The maximum stands first, and the rows of supportedRanges() rely on that order because they are
// filled in by position.
struct SupportedRange
{
    ZvVersion max;
    ZvVersion min;
};

const std::map<int, SupportedRange> &supportedRanges()
{
    // In each row the first version is the maximum and the second the minimum: Personalities run
    // from 1.0 up to 14. LegacyModules has no row and so falls back to the unlimited range.
    static const std::map<int, SupportedRange> ranges{
        {ZvLibraryInfo::Personalities, {{14, -1, -1, -1}, {1, 0, -1, -1}}},
        {ZvLibraryInfo::UddDevices, {{4, -1, -1, -1}, {1, 1, 2, -1}}},
        {ZvLibraryInfo::LegacyDevices, {{4, -1, -1, -1}, {1, 1, 2, -1}}},
        {ZvLibraryInfo::DeviceDbSupplemental, {{4, -1, -1, -1}, {1, 1, 2, -1}}},
    };
    return ranges;
}

const SupportedRange &supportedRange(int kind)
{
    // Has to be static, like the table, because maxSupportedVersion and minSupportedVersion pass
    // references to its members on to their callers.
    static const SupportedRange unlimited;
    const auto it = supportedRanges().find(kind);
    return it == supportedRanges().end() ? unlimited : it->second;
}

// Walks the entries of the kinds in order; the first whose masked folder
// version is outside the limit fails with the message.
template<typename IsOutside>
ZvStatus findContentOutside(const ZvLibraryInfo &info, const QList<int> &kinds, const ZvVersion &(*limitOf)(int),
                            IsOutside isOutside, const QString &message)
{
    for (const int kind : kinds) {
        const ZvVersion &limit = limitOf(kind);
        for (const ZvLibraryInfo::Entry &entry : info.find(kind)) {
            // The label and the library root fill %1 and %2 of the message, so a message given to
            // this template needs both places.
            if (isOutside(maskToPattern(limit, entry.folderVersion), limit))
                return failureStatus(message, libraryLabel(entry), entry.libraryRoot.absolutePath());
        }
    }
    return successStatus();
}

// Orders the label set and also decides what counts as a duplicate: labels that compare as 0, such
// as two differing only in case, become one. Labels with "07" and "7" stay apart, because
// naturalCompare falls back on how the digits are written.
struct NaturalLess
{
    bool operator()(const QString &a, const QString &b) const { return naturalCompare(a, b) < 0; }
};

} // namespace

const ZvVersion &maxSupportedVersion(int kind)
{
    return supportedRange(kind).max;
}

const ZvVersion &minSupportedVersion(int kind)
{
    return supportedRange(kind).min;
}

QString libraryLabel(const ZvLibraryInfo::Entry &entry)
{
    return QStringLiteral("%1 %2").arg(entry.libraryName, versionToString(entry.libraryVersion, true));
}

ZvLibraryInfo::ZvLibraryInfo(int pathsAreDefault, QStringList paths)
    : m_pathsAreDefault(pathsAreDefault)
    , m_paths(std::move(paths))
{
    // Goes over the member because the parameter has been moved from. Paths whose library is
    // skipped below stay in m_paths, so paths() can list more libraries than there are entries
    // for.
    for (const QString &path : std::as_const(m_paths)) {
        const QDir root = QFileInfo(path).absoluteDir();
        // Answered by the environment binding installed at this moment, if there is one. The
        // result is kept, so a binding installed later does not alter an existing object.
        const ZvResultOrError<ZvLibraryDescription> description = validateAsset(root);
        if (!description.hasValue()) {
            qCDebug(varentek::lvx::shared_toolkit::loggingCategoryDevelopment()).noquote()
                << description.status().message();
            continue;
        }
        addLibrary(root, description.value().displayName, description.value().version);
    }
}

const ZvLibraryInfo::EntryList &ZvLibraryInfo::find(int kind) const
{
    static const EntryList none;
    // constFind leaves the table untouched for an unknown kind, where operator[] would add an
    // empty list.
    const auto it = m_entries.constFind(kind);
    return it == m_entries.cend() ? none : *it;
}

// Sorts a library into one of two layouts. With a "device-info" folder, only personalities and the
// supplemental device database are taken, both from inside it. Without one, personalities are
// looked for in the root itself, followed by either the udd devices or the legacy folders.
void ZvLibraryInfo::addLibrary(const QDir &root, const QString &name, const ZvVersion &libraryVersion)
{
    const QString deviceInfoPath = root.filePath(QStringLiteral("device-info"));
    const bool hasDeviceInfo = QFileInfo(deviceInfoPath).isDir();
    const QDir searchFolder = hasDeviceInfo ? QDir(deviceInfoPath) : root;

    addVersionedContent(Personalities, searchFolder, QStringLiteral("personalities"), root, name, libraryVersion);
    if (hasDeviceInfo) {
        addVersionedContent(DeviceDbSupplemental, searchFolder, QStringLiteral("device-db-supplemental"), root, name,
                            libraryVersion);
        return;
    }

    const ZvResultOrError<QDir> udd =
        findVersionedFolder(root, QStringLiteral("udd"), QLatin1Char('_'), maxSupportedVersion(UddDevices), true);
    // The legacy folders are a fallback for a library in which no udd folder was found. A udd
    // folder that is found but turns out incomplete further down is logged, and the legacy folders
    // are not tried then.
    if (!udd.hasValue()) {
        for (const auto &[kind, folderName] : {std::pair{LegacyDevices, QStringLiteral("devices")},
                                               std::pair{LegacyModules, QStringLiteral("modules")}}) {
            const QString folder = root.filePath(folderName);
            // These folders are not asked for a version of their own, so the library's version
            // stands in as the folder version. The support limits of LegacyDevices are thus
            // checked against the library version.
            if (QFileInfo(folder).isDir())
                addEntry(kind, QDir(folder), libraryVersion, root, name, libraryVersion);
        }
        return;
    }

    const QDir &uddFolder = udd.value();
    const ZvResultOrError<ZvVersion> uddVersion = readVersionXml(uddFolder);
    if (!uddVersion.hasValue()) {
        logSkippedLibraryContent(QStringLiteral("Illegal library. Missing version.xml file."), uddFolder.absolutePath());
        return;
    }
    const QString devices = uddFolder.filePath(QStringLiteral("devices"));
    if (!QFileInfo(devices).isDir()) {
        logSkippedLibraryContent(QStringLiteral("Illegal udd library. Missing devices folder."),
                                 uddFolder.absolutePath());
        return;
    }
    // The entry points at the "devices" subfolder, while its version was read from the udd folder
    // above it.
    addEntry(UddDevices, QDir(devices), uddVersion.value(), root, name, libraryVersion);
}

void ZvLibraryInfo::addVersionedContent(int kind, const QDir &searchFolder, const QString &folderName,
                                        const QDir &root, const QString &name, const ZvVersion &libraryVersion)
{
    const ZvResultOrError<QDir> folder =
        findVersionedFolder(searchFolder, folderName, QLatin1Char('_'), maxSupportedVersion(kind), true);
    // Such content is optional, so its absence passes without a log line. A folder that exists but
    // has no readable version is logged below.
    if (!folder.hasValue())
        return;
    const ZvResultOrError<ZvVersion> version = readVersionXml(folder.value());
    if (!version.hasValue()) {
        logSkippedLibraryContent(QStringLiteral("Illegal library. Missing version.xml file."),
                                 folder.value().absolutePath());
        return;
    }
    addEntry(kind, folder.value(), version.value(), root, name, libraryVersion);
}

void ZvLibraryInfo::addEntry(int kind, const QDir &folder, const ZvVersion &folderVersion, const QDir &root,
                             const QString &name, const ZvVersion &libraryVersion)
{
    // operator[] creates the list for the first entry of a kind. Later entries follow in the order
    // of the paths, which is the order the version checks report in.
    m_entries[kind].append(Entry{kind, folder, folderVersion, root, name, libraryVersion});
}

ZvStatus ZvLibraryInfo::findNewerContent(const QList<int> &kinds) const
{
    return findContentOutside(
        *this, kinds, &maxSupportedVersion,
        [](const ZvVersion &version, const ZvVersion &limit) { return limit < version; },
        QStringLiteral("The referenced 'configurator support library' contains newer content than is supported. "
                       "Either downgrade the version of the 'configurator support library' referenced or upgrade "
                       "the version of tools being used.\n\nCurrent library:\n%1\nLocation:\n%2"));
}

ZvStatus ZvLibraryInfo::findOlderContent(const QList<int> &kinds) const
{
    // The mirror image of findNewerContent: the minimum is the limit and the comparison is turned
    // round, so content exactly at the minimum passes.
    return findContentOutside(
        *this, kinds, &minSupportedVersion,
        [](const ZvVersion &version, const ZvVersion &limit) { return version < limit; },
        QStringLiteral("The referenced 'configurator support library' contains older content than is supported. "
                       "Either upgrade the version of the 'configurator support library' referenced or downgrade "
                       "the version of tools being used.\n\nCurrent library:\n%1\nLocation:\n%2"));
}

QStringList ZvLibraryInfo::libraryLabels() const
{
    // Kinds in ascending order, so that of labels equal but for case the
    // same one is kept every time.
    QList<int> kinds = m_entries.keys();
    // QHash hands out its keys in no fixed order, and the set keeps whichever of two equivalent
    // labels is inserted first.
    std::sort(kinds.begin(), kinds.end());
    std::set<QString, NaturalLess> labels;
    for (const int kind : std::as_const(kinds)) {
        for (const Entry &entry : find(kind))
            labels.insert(libraryLabel(entry));
    }
    return QStringList(labels.cbegin(), labels.cend());
}

void ZvLibraryInfo::forEachFileOfKind(int kind, const QStringList &extensions,
                                      const std::function<void(const QFileInfo &)> &function) const
{
    QStringList filters;
    for (const QString &extension : extensions) {
        // Extensions are expected without the dot: "xml" becomes "*.xml". Empty ones are dropped,
        // and if none remain the filter list is empty and lets every file name through.
        if (!extension.isEmpty())
            filters.append(QStringLiteral("*.%1").arg(extension));
    }
    for (const Entry &entry : find(kind)) {
        // No FollowSymlinks: library folders come from outside.
        QDirIterator files(entry.folder.absolutePath(), filters, QDir::Files | QDir::Hidden,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            files.next();
            // Called while the folder is still being walked, one file at a time.
            function(files.fileInfo());
        }
    }
}

} // namespace norda::config_toolkit
