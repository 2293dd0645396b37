// The catalog's name index: devicedb-index entries of the nearest props.json,
// or the info.xml files of a library's part and family folders.

#include "devicedb/catalog/dccatalog.h"

#include "foundation/jsonchecks.h"
#include "foundation/textutils.h"
#include "toolkit/logcategories.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QXmlStreamReader>

#include <deque>

namespace norda::config_toolkit::devicedb {

namespace {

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
    QFile file(propsFolder->filePath(QStringLiteral("props.json")));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QJsonObject props = QJsonDocument::fromJson(file.readAll()).object();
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
    std::deque<QString> queue{libraryFolder};
    // Folder links are listed like folders; a link back up would otherwise
    // be walked for ever.
    std::set<QString> visited;
    while (!queue.empty()) {
        const QString folder = queue.front();
        queue.pop_front();
        if (!visited.insert(QFileInfo(folder).canonicalFilePath()).second)
            continue;
        const bool isLibraryFolder = folder == libraryFolder;
        const QString infoPath = folder + u'/' + infoXmlName();
        if (QFileInfo::exists(infoPath)) {
            const bool isPart = readInfoXml(infoPath);
            m_knownFolders.insert(folder);
            if (isPart) {
                registerEntry(QFileInfo(folder).fileName(),
                              ZvDcCatalogEntry{libraryFolder, folder, QFileInfo(folder).fileName(), QString()});
                if (!isLibraryFolder)
                    continue;
            }
        } else if (!isLibraryFolder) {
            continue;
        }
        const QStringList subfolders = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
        for (const QString &subfolder : subfolders)
            queue.push_back(folder + u'/' + subfolder);
    }
}

bool ZvDcCatalog::readInfoXml(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        LVX_INDEX_DEBUG() << QCoreApplication::translate("devicedb", "Cannot open file '%1'.").arg(path);
        return false;
    }
    QXmlStreamReader reader(&file);
    if (!reader.readNextStartElement()) {
        LVX_INDEX_DEBUG() << reader.errorString();
        return false;
    }
    // Ends at the first end tag: the root's, or that of the info element
    // entered.
    while (reader.readNextStartElement()) {
        if (reader.name() == u"part")
            return stringToBool(reader.readElementText());
        if (reader.name() != u"info")
            reader.skipCurrentElement();
    }
    if (reader.hasError())
        LVX_INDEX_DEBUG() << reader.errorString();
    return false;
}

} // namespace norda::config_toolkit::devicedb
