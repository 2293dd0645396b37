// The catalog's name index: devicedb-index entries of the nearest props.json,
// or the info.xml files of a library's part and family folders.

#include "devicedb/catalog/dccatalog.h"

#include "foundation/jsonchecks.h"
#include "foundation/textutils.h"
#include "queryapi/outsidexmlreader.h"
#include "queryapi/wholefileread.h"
#include "toolkit/logcategories.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QXmlStreamReader>

#include <algorithm>
#include <deque>

namespace norda::config_toolkit::devicedb {

namespace {

namespace queryapi = varentek::lvx::lvxqueryapi;

#define LVX_INDEX_DEBUG() qCDebug(varentek::lvx::shared_toolkit::loggingCategoryDevelopment()).noquote()

const QString &infoXmlName()
{
    static const QString name = QStringLiteral("info.xml");
    return name;
}

// The folder of the nearest props.json above the library folder.
std::optional<QDir> findPropsFolder(const QString &libraryFolder)
{
    QDir folder(libraryFolder);
    if (!folder.cdUp())
        return std::nullopt;
    while (!folder.exists(QStringLiteral("props.json"))) {
        if (folder.isRoot() || !folder.cdUp())
            return std::nullopt;
    }
    return folder;
}

QString entryContext(qsizetype position, const char *key)
{
    return QStringLiteral("opt.devicedb-index[\"%1\"]").arg(position) + u'.' + QLatin1String(key);
}

// Reads the part flag of info.xml files. One reader serves a whole walk, so
// that the file and the stream reader are set up once, not per folder.
class InfoXmlReader
{
public:
    // The flag of the file; one that does not open reads false.
    bool partFlag(const QString &path)
    {
        const std::optional<bool> flag = read(path);
        if (!flag)
            logUnopened(path);
        return flag.value_or(false);
    }

    // The flag of the folder's info.xml, or nothing when it has none. The
    // file is opened without asking first whether it exists: the walk meets
    // mostly folders that hold one.
    std::optional<bool> folderPartFlag(const QString &folder)
    {
        const QString path = folder + u'/' + infoXmlName();
        const std::optional<bool> flag = read(path);
        if (flag)
            return flag;
        if (!QFileInfo::exists(path))
            return std::nullopt;
        logUnopened(path);
        return false;
    }

private:
    static void logUnopened(const QString &path)
    {
        LVX_INDEX_DEBUG() << QCoreApplication::translate("devicedb", "Cannot open file '%1'.").arg(path);
    }

    // Nothing when the file does not open.
    std::optional<bool> read(const QString &path)
    {
        // No more than a view of the library may hold: only its first
        // elements are read, but the whole file is.
        const qint64 most = std::min(queryapi::readcaps::catalogDocument,
                                     queryapi::OutsideDocumentLimits::deviceView()[queryapi::OutsideCost::Bytes]);
        const queryapi::WholeFileRead read = queryapi::readWholeFile(path, most);
        if (!read.ok())
            return std::nullopt;
        m_reader.reset(read.bytes);
        return parsePartFlag();
    }

    // The text of a "part" child of the root or of an "info" element, up to
    // the first end tag: the root's, or that of the info element entered.
    bool parsePartFlag()
    {
        if (!m_reader.readNextStartElement()) {
            LVX_INDEX_DEBUG() << m_reader.errorString();
            return false;
        }
        while (m_reader.readNextStartElement()) {
            if (m_reader.name() == u"part")
                return stringToBool(m_reader.readElementText());
            if (m_reader.name() != u"info")
                m_reader.skipCurrentElement();
        }
        if (m_reader.hasError())
            LVX_INDEX_DEBUG() << m_reader.errorString();
        return false;
    }

    OutsideXmlReader m_reader;
};

} // namespace

const ZvDcCatalog::Index &ZvDcCatalog::ensureIndex()
{
    if (m_index)
        return *m_index;
    // Present from here on, so a scan that throws is never repeated.
    m_index.emplace();
    scanLibraryFolders(m_uddDeviceFolders, {});
    scanLibraryFolders(m_deviceFolders, m_supplementalFolders);
    scanLibraryFolders(m_moduleFolders, {});
    return *m_index;
}

void ZvDcCatalog::registerEntry(const QString &key, const ZvDcCatalogEntry &entry)
{
    m_index->try_emplace(key, entry);
}

void ZvDcCatalog::scanLibraryFolders(const QStringList &mainFolders, const QStringList &supplementalFolders)
{
    for (const QString &supplemental : supplementalFolders) {
        const QDir root(supplemental);
        // Folder links are not followed, so a link cycle cannot trap the
        // listing.
        QDirIterator files(supplemental, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QFileInfo file = files.nextFileInfo();
            if (file.fileName().compare(infoXmlName(), Qt::CaseInsensitive) != 0)
                continue;
            const QString folder = file.absolutePath();
            m_supplementalByPath[root.relativeFilePath(folder)].append(folder);
        }
    }
    for (const QString &libraryFolder : mainFolders) {
        if (!readDevicedbIndex(libraryFolder))
            readPartInfo(libraryFolder);
    }
}

bool ZvDcCatalog::readDevicedbIndex(const QString &libraryFolder)
{
    const std::optional<QDir> propsFolder = findPropsFolder(libraryFolder);
    if (!propsFolder)
        return false;
    const queryapi::WholeFileRead read =
        queryapi::readWholeFile(propsFolder->filePath(QStringLiteral("props.json")), queryapi::readcaps::propsJson);
    if (!read.ok())
        return false;
    const QJsonObject props = QJsonDocument::fromJson(read.bytes).object();
    if (props.value(QLatin1String("devicedb")) != QJsonValue(true))
        return false;

    const QJsonValue entries = props.value(QLatin1String("opt")).toObject().value(QLatin1String("devicedb-index"));
    const QJsonArray array = entries.toArray();
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonObject element = array.at(i).toObject();
        const QString path = propsFolder->filePath(jsonToString(element.value(QLatin1String("path")), entryContext(i, "path")));
        m_knownFolders.insert(path);
        checkJsonValueType(element.value(QLatin1String("part")), QJsonValue::Bool, entryContext(i, "part"));
        if (!element.value(QLatin1String("part")).toBool())
            continue;
        ZvDcCatalogEntry entry{libraryFolder, path,
                               jsonToString(element.value(QLatin1String("name")), entryContext(i, "name")), QString()};
        if (element.contains(QLatin1String("altname"))) {
            entry.altname = jsonToString(element.value(QLatin1String("altname")), entryContext(i, "altname"));
            registerEntry(entry.altname, entry);
        }
        registerEntry(entry.name, entry);
    }
    return !array.isEmpty();
}

void ZvDcCatalog::readPartInfo(const QString &libraryFolder)
{
    // Folder links are listed like folders, and one that leads back up would
    // be walked for ever: each folder is walked once, by its canonical path.
    // Only a link needs resolving; below it the path grows by the name.
    struct Folder
    {
        QString path;
        QString canonicalPath;
    };
    std::deque<Folder> queue{{libraryFolder, QFileInfo(libraryFolder).canonicalFilePath()}};
    std::set<QString> visited;
    InfoXmlReader infoXml;
    while (!queue.empty()) {
        const Folder folder = std::move(queue.front());
        queue.pop_front();
        if (!visited.insert(folder.canonicalPath).second)
            continue;
        const bool isLibraryFolder = folder.path == libraryFolder;
        const std::optional<bool> isPart = infoXml.folderPartFlag(folder.path);
        if (isPart) {
            m_knownFolders.insert(folder.path);
            if (*isPart) {
                const QString name = folder.path.mid(folder.path.lastIndexOf(u'/') + 1);
                registerEntry(name, ZvDcCatalogEntry{libraryFolder, folder.path, name, QString()});
                if (!isLibraryFolder)
                    continue;
            }
        } else if (!isLibraryFolder) {
            continue;
        }
        QDirIterator subfolders(folder.path, QDir::Dirs | QDir::NoDotAndDotDot);
        while (subfolders.hasNext()) {
            const QFileInfo subfolder = subfolders.nextFileInfo();
            const QString name = subfolder.fileName();
            queue.push_back({folder.path + u'/' + name, subfolder.isSymLink()
                                                            ? subfolder.canonicalFilePath()
                                                            : folder.canonicalPath + u'/' + name});
        }
    }
}

bool ZvDcCatalog::readInfoXml(const QString &path)
{
    return InfoXmlReader().partFlag(path);
}

} // namespace norda::config_toolkit::devicedb
