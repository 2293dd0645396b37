#pragma once

#include "foundation/status.h"
#include "foundation/version.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace norda::config_toolkit {

// The content folders of a list of device-support libraries, by kind, each
// with its version. A path names a library's description file; the folder
// holding it is the library root. Libraries that do not validate, and content
// folders without a readable version, are left out with a development line.
class ZvLibraryInfo
{
public:
    enum LibraryFolderKind : int {
        UddDevices = 1,
        LegacyDevices = 2,
        LegacyModules = 3,
        DeviceDbSupplemental = 4,
        Personalities = 5,
    };

    // One content folder of one library.
    struct Entry
    {
        int kind = 0;
        QDir folder{QString()};
        ZvVersion folderVersion;
        QDir libraryRoot{QString()};
        QString libraryName;
        ZvVersion libraryVersion;
    };
    using EntryList = QList<Entry>;

    ZvLibraryInfo(int pathsAreDefault, QStringList paths);

    // 1 for the environment's default set, 0 for paths given explicitly.
    int pathsAreDefault() const { return m_pathsAreDefault; }
    const QStringList &paths() const { return m_paths; }
    // A kind without entries gives a shared empty list.
    const EntryList &find(int kind) const;

    // The first entry of the kinds, in order, whose folder version lies beyond
    // the supported range of its kind fails; versions are compared masked to
    // the shape of the limit.
    ZvStatus findNewerContent(const QList<int> &kinds) const;
    ZvStatus findOlderContent(const QList<int> &kinds) const;

    // Every entry's label once, in natural order.
    QStringList libraryLabels() const;

    // Every file below the entries of the kind, hidden ones included, whose
    // name ends in one of the extensions (any name when none is given).
    // Symlinked folders are not followed, so a link loop cannot trap the walk.
    void forEachFileOfKind(int kind, const QStringList &extensions,
                           const std::function<void(const QFileInfo &)> &function) const;

private:
    void addLibrary(const QDir &root, const QString &name, const ZvVersion &libraryVersion);
    void addEntry(int kind, const QDir &folder, const ZvVersion &folderVersion, const QDir &root,
                  const QString &name, const ZvVersion &libraryVersion);
    void addVersionedContent(int kind, const QDir &searchFolder, const QString &folderName, const QDir &root,
                             const QString &name, const ZvVersion &libraryVersion);

    int m_pathsAreDefault;
    QStringList m_paths;
    QHash<int, EntryList> m_entries;
};

// The newest version of the kind that the tools understand, and the oldest;
// the all-absent version (no limit) for a kind without one.
const ZvVersion &maxSupportedVersion(int kind);
const ZvVersion &minSupportedVersion(int kind);

// "%1 %2": the library's name and full version.
QString libraryLabel(const ZvLibraryInfo::Entry &entry);

} // namespace norda::config_toolkit
