/*
 * Loads what an asset's folder says about the asset and answers queries from it. load() stores the
 * folder, takes the version from a version file or else from props.json, and puts the top-level
 * members of props.json into a map. property() and licenseTemplateFile() work from that map
 * without reading props.json again, so a load has to come first. Problems go to the caller's error
 * list. licenseTemplateFiles() combines the lookups of many assets into one set.
 */
#include "queryapi/tools/assetinstance.h"

#include "queryapi/assets/assetversionfile.h"
#include "queryapi/queryapierror.h"
#include "queryapi/wholefileread.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <stdexcept>

namespace varentek::lvx::lvxqueryapi {

namespace {

void addError(QueryAPIErrorList &errors, LoggingLevels level, const QString &message)
{
    errors.append(QueryAPIError(level, message));
}

} // namespace

// An empty path makes QDir stand for the current directory, so an instance that has not been
// loaded points there.
Instance::Instance()
    : m_directory(QString())
{
}

QStringList Instance::capabilities() const
{
    return {};
}

Instance::~Instance() = default;

// Copying the map is cheap: Qt containers share their data until one side is modified. copyAt()
// relies on this.
void Instance::assignFrom(const Instance &other)
{
    m_directory = other.m_directory;
    m_version = other.m_version;
    m_props = other.m_props;
}

// The presence of a version file is settled once because it decides two things: whether
// readVersionFile() runs and whether props.json may set the version. If version.txt exists but is
// bad, its error is recorded, core.version is still not used instead, and the result depends on
// props.json alone.
bool AssetInstance::load(QueryAPIErrorList &errors, const QDir &directory)
{
    m_directory = directory;
    const bool hasVersionFile = QFileInfo::exists(directory.filePath(QStringLiteral("version.xml")))
        || QFileInfo::exists(directory.filePath(QStringLiteral("version.txt")));
    if (hasVersionFile)
        readVersionFile(errors, directory);
    return readProperties(errors, directory, !hasVersionFile);
}

// version.xml takes precedence: when it exists, version.txt is not looked at, even if reading the
// XML fails. With neither file the result is true and the version stays as it was.
bool AssetInstance::readVersionFile(QueryAPIErrorList &errors, const QDir &directory)
{
    QString error;
    const QString xmlPath = directory.filePath(QStringLiteral("version.xml"));
    if (QFileInfo::exists(xmlPath)) {
        if (!readAssetVersionXml(xmlPath, m_version, error))
            addError(errors, LoggingLevels::WARNING, error);
        return true;
    }
    const QString textPath = directory.filePath(QStringLiteral("version.txt"));
    if (QFileInfo::exists(textPath) && !readAssetVersionLine(textPath, m_version, error)) {
        addError(errors, LoggingLevels::ERROR, error);
        return false;
    }
    return true;
}

bool AssetInstance::readProperties(QueryAPIErrorList &errors, const QDir &directory, bool takeVersion)
{
    const QString path = QFileInfo(directory.filePath(QStringLiteral("props.json"))).absoluteFilePath();
    if (!QFileInfo::exists(path))
        return true;
    // A failure to open gets its own wording below; other failures are described by the read
    // result.
    const WholeFileRead read = readWholeFile(path, readcaps::propsJson);
    if (!read.ok()) {
        addError(errors, LoggingLevels::ERROR,
                 read.failure == WholeFileRead::Failure::Open
                     ? QStringLiteral("cannot open middleware property file '%1'").arg(path)
                     : read.describe(path));
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(read.bytes, &parseError);
    // An empty object or array holds no property and counts as no document.
    const bool empty = document.isEmpty() || (document.isObject() && document.object().isEmpty())
        || (document.isArray() && document.array().isEmpty());
    // A parse error gives a null document. {} and [] are turned down here too, while a filled
    // array such as [1] passes and is caught by the next check.
    if (document.isNull() || empty) {
        addError(errors, LoggingLevels::ERROR,
                 QStringLiteral("cannot parse middleware property file '%1' - %2").arg(path, parseError.errorString()));
        return false;
    }
    if (!document.isObject()) {
        addError(errors, LoggingLevels::ERROR,
                 QStringLiteral("cannot parse middleware property file '%1' - file does not contain a JSON object")
                     .arg(path));
        return false;
    }
    // The members are stored before the version is checked, so a false return for a bad
    // core.version leaves them in the map.
    const QJsonObject object = document.object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it)
        m_props.insert(it.key(), it.value());

    if (takeVersion) {
        // A missing or wrongly typed `core` becomes an empty object, so the lookup ends in
        // undefined and the version stays unset without an error. {"core":{"version":"1.2"}} hands
        // "1.2" to Version, whereas the bare number 1.2 is no string and is passed over.
        const QJsonValue versionValue = object.value(QStringLiteral("core")).toObject().value(QStringLiteral("version"));
        if (versionValue.isString()) {
            // Version signals bad text by throwing; the assignment is then not reached and the old
            // value stays.
            try {
                m_version = Version(versionValue.toString());
            } catch (const std::runtime_error &) {
                addError(errors, LoggingLevels::ERROR,
                         QStringLiteral("cannot parse middleware property file '%1' - property 'core.version' is "
                                        "not valid - '%2'")
                             .arg(path, versionValue.toString()));
                return false;
            }
        }
    }
    return true;
}

QJsonValue AssetInstance::property(const QString &key) const
{
    // The explicit Undefined keeps an absent member apart from one whose value is JSON null.
    return m_props.value(key, QJsonValue(QJsonValue::Undefined));
}

bool AssetInstance::hasProperty(const QString &key) const
{
    return m_props.contains(key);
}

QString AssetInstance::licenseTemplateFile(QueryAPIErrorList &errors) const
{
    const QJsonValue support = property(QStringLiteral("configurator_support"));
    // An absent or wrongly typed member means that no template is named, which is no error. Only a
    // name that is given but cannot be used is one.
    if (!support.isObject())
        return QString();
    const QJsonValue entry = support.toObject().value(QStringLiteral("codegen_license_template_file"));
    if (!entry.isString())
        return QString();
    const QString name = entry.toString();
    if (name.isEmpty()) {
        addError(errors, LoggingLevels::ERROR,
                 QCoreApplication::translate("AssetInstance", "Empty license template file specified in asset's prop.json"));
        return QString();
    }
    // A relative name is resolved against the asset's folder: t/l.txt in /a/b gives /a/b/t/l.txt.
    // A copy from copyAt() therefore yields a path under its own folder.
    const QFileInfo file(m_directory, name);
    const QString path = file.absoluteFilePath();
    if (!file.exists()) {
        addError(errors, LoggingLevels::ERROR,
                 QCoreApplication::translate("AssetInstance",
                                             "License template file '%1' specified in asset's prop.json does not exist")
                     .arg(path));
        return QString();
    }
    if (!file.isReadable()) {
        addError(errors, LoggingLevels::ERROR,
                 QCoreApplication::translate("AssetInstance",
                                             "License template file '%1' specified in asset's prop.json is not readable")
                     .arg(path));
        return QString();
    }
    return path;
}

std::shared_ptr<AssetInstance> AssetInstance::copyAt(const QDir &folder) const
{
    auto copy = std::make_shared<AssetInstance>();
    copy->assignFrom(*this);
    // Must follow assignFrom(), which has just copied the old folder over.
    copy->m_directory = QDir(folder.absolutePath());
    return copy;
}

std::shared_ptr<AssetInstance> makeAssetInstance(QueryAPIErrorList &errors, const QDir &folder)
{
    auto instance = std::make_shared<AssetInstance>();
    // The path is made absolute first, so a later change of the working directory does not move
    // the asset.
    if (!instance->load(errors, QDir(folder.absolutePath())))
        return nullptr;
    return instance;
}

QSet<QString> licenseTemplateFiles(const QList<std::shared_ptr<AssetInstance>> &assets,
                                   const std::function<void(const QueryAPIErrorList &)> &rejected)
{
    // Being a set, it lists a file named by several assets once. The pointers in `assets` must not
    // be null, and `rejected` must hold a function, since calling an empty std::function throws.
    QSet<QString> files;
    for (const std::shared_ptr<AssetInstance> &asset : assets) {
        QueryAPIErrorList errors;
        const QString file = asset->licenseTemplateFile(errors);
        if (errors.errorCount() > 0) {
            rejected(errors);
            continue;
        }
        if (!file.isEmpty())
            files.insert(QFileInfo(asset->directory(), file).absoluteFilePath());
    }
    return files;
}

} // namespace varentek::lvx::lvxqueryapi
