#include "queryapi/settings/settings.h"

#include "queryapi/filehelpers.h"
#include "queryapi/logger.h"
#include "queryapi/nativepath.h"
#include "queryapi/platform.h"
#include "queryapi/queryapierror.h"
#include "queryapi/settings/settingids.h"
#include "queryapi/wholefileread.h"
#include "queryapi/wholefilewrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QLockFile>
#include <QThread>

#include <array>

namespace varentek::lvx::lvxqueryapi {

namespace {

const QString lvxMember = QStringLiteral("lvx");

// The order in which file values are read and applied. tools_paths is never
// read from the file: only its environment variable sets it.
constexpr std::array<int, 15> readOrder{
    settingid::OperatingMode,     settingid::ProxyMode,        settingid::ProxyServer,
    settingid::LocalContentPath,  settingid::InformationLevel, settingid::SystemManifestUrl,
    settingid::GitInsteadOf,      settingid::EnabledEarlyAccessPack,
    settingid::GlobalContentPath, settingid::ManifestLocPath,  settingid::SdkId,
    settingid::SdkVersion,        settingid::CheckEarlyAccessOnAppLoad,
    settingid::GitSafeDirectory,  settingid::CustomGitPath,
};
constexpr std::array<int, 15> applyOrderAfterOperatingMode{
    settingid::ProxyMode,        settingid::ProxyServer,       settingid::LocalContentPath,
    settingid::InformationLevel, settingid::SystemManifestUrl, settingid::GitInsteadOf,
    settingid::EnabledEarlyAccessPack, settingid::GlobalContentPath, settingid::ManifestLocPath,
    settingid::ToolsPaths,       settingid::SdkId,             settingid::SdkVersion,
    settingid::CheckEarlyAccessOnAppLoad, settingid::GitSafeDirectory, settingid::CustomGitPath,
};

constexpr int writeAttempts = 4;
constexpr qint64 noticeIntervalMs = 200;

// The settings file, or why there is none.
struct SettingsFile
{
    QString path;
    QString missing; // for a message, when `path` is empty
};

SettingsFile defaultFile()
{
    const QByteArray testFile = qgetenv("TEST_SETTINGS_FILE");
    if (!testFile.isEmpty()) {
        // Read as text, a name in other bytes, or relative to a current
        // folder so named, would be another file, its folder made.
        if (!isTextName(testFile)) {
            return {QString(), QStringLiteral("the settings file '%1' (TEST_SETTINGS_FILE) is not named in UTF-8 text")
                                   .arg(shownNativeName(testFile))};
        }
        const QString path = absolutePathFromCurrentFolder(fromNativeBytes(testFile));
        if (!toNativePath(path).is_absolute()) {
            QString problem = currentFolderProblem(currentFolder());
            problem[0] = problem.at(0).toLower();
            return {QString(), QStringLiteral("%1, so the settings file '%2' (TEST_SETTINGS_FILE) cannot be followed "
                                              "from it")
                                   .arg(problem, fromNativeBytes(testFile))};
        }
        return {path, QString()};
    }
    if (homeFolderPath().isEmpty())
        return {QString(), missingHomeFolderText()};
    return {QFileInfo(userDotDir(), QStringLiteral("settings.json")).absoluteFilePath(), QString()};
}

} // namespace

Settings::Settings(QueryAPIErrorList *errors, Logger *logger, QObject *parent)
    : ISettings(parent)
    , m_errors(errors)
    , m_logger(logger)
{
    Q_ASSERT(m_errors && m_logger);
    const SettingsFile file = defaultFile();
    m_filePath = file.path;
    m_missingFileText = file.missing;
    // Without a home folder the settings keep their defaults and are not
    // saved; said here, once.
    if (m_filePath.isEmpty()) {
        report(QStringLiteral("The settings are not read or saved: %1.").arg(m_missingFileText),
               LoggingLevels::WARNING);
        return;
    }
    const QString dir = QFileInfo(m_filePath).absolutePath();
    if (!QDir(dir).exists() && !QDir().mkpath(dir)) {
        report(QStringLiteral("Unable to create a directory (%1) for storing the settings file. This may "
                              "cause issues during further operation of the program. Please create the "
                              "directory manually and restart the application.")
                   .arg(dir),
               LoggingLevels::WARNING);
    }
    m_watcher.addPath(dir);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { onDirectoryChanged(); });
}

Settings::~Settings() = default;

QVariant Settings::value(int id)
{
    return definition(id).value();
}

SettingDefinition Settings::definition(int id)
{
    refresh(false);
    return m_definitions.value(id);
}

bool Settings::hasSetting(int id) const
{
    return m_definitions.contains(id);
}

bool Settings::setValue(int id, const QVariant &value)
{
    if (!m_definitions.contains(id)) {
        report(QStringLiteral("Attempting to set an unknown setting."), LoggingLevels::ERROR);
        return false;
    }
    const QString prefix =
        QStringLiteral("Failed to set the value for setting '%1': ").arg(m_definitions[id].displayName());
    if (m_filePath.isEmpty()) {
        report(prefix + m_missingFileText, LoggingLevels::ERROR);
        return false;
    }

    const QFileInfo file(m_filePath);
    QDir().mkpath(file.absolutePath());
    QLockFile lock(file.absoluteFilePath() + QStringLiteral(".lock"));
    if (!lock.tryLock(int(m_lockTimeout.count()))) {
        report(prefix
                   + QStringLiteral("Unable to create lock file for the settings file for writing ('%1')")
                         .arg(file.absoluteFilePath()),
               LoggingLevels::ERROR);
        return false;
    }

    // Always read again under the lock, whatever the file's time says: another
    // tool's write may keep the time stamp of the last read (a coarse clock,
    // two writes within one tick), and writing without its values would put
    // stale ones back over them.
    QJsonObject root;
    const bool reloaded = reload(root);
    SettingDefinition &definition = m_definitions[id];
    if (definition.isReadOnly()) {
        report(prefix + QStringLiteral("It is readonly"), LoggingLevels::ERROR);
        return false;
    }
    // A file the store could not take in may hold changes it never saw.
    if (!reloaded) {
        report(QStringLiteral("Unable to write the settings in file '%1'").arg(m_filePath), LoggingLevels::ERROR);
        return false;
    }

    const QVariant old = definition.value();
    if (old == value)
        return true;

    definition.setValue(value, false);
    const bool written = write(root);
    if (!written)
        m_definitions[id].setValue(old, false);
    return written;
}

void Settings::setChoices(int id, const QStringList &choices)
{
    const auto it = m_definitions.find(id);
    if (it != m_definitions.end())
        it->setChoices(choices);
}

QStringList Settings::choices(int id)
{
    return definition(id).choices();
}

SettingSource Settings::valueSource(int id)
{
    return definition(id).source();
}

QList<SettingDefinition> Settings::definitions() const
{
    return m_definitions.values();
}

void Settings::registerDefinition(const SettingDefinition &definition)
{
    m_definitions.insert(definition.id(), definition);
    refresh(true);
}

QString Settings::keyOf(int id) const
{
    const auto it = m_definitions.constFind(id);
    return it == m_definitions.constEnd() ? QString() : it->key();
}

void Settings::onDirectoryChanged()
{
    const FileStamp now = fileStamp();
    if (!now.exists() || now == m_notifiedStamp)
        return;
    // A time that moves alone within the interval is taken for one change
    // seen twice; another size is always another content.
    if (m_notifiedStamp.exists() && now.size == m_notifiedStamp.size
        && qAbs(m_notifiedStamp.time.msecsTo(now.time)) <= noticeIntervalMs) {
        return;
    }
    m_notifiedStamp = now;
    emit settingsChanged();
}

Settings::FileContent Settings::readFile(const QString &path, QJsonDocument &document)
{
    m_logger->writeMessage(LoggingLevels::DEBUG, 0,
                           QStringLiteral("Checking to see if we should read the settings file (") + path
                               + QStringLiteral(")."));
    if (!QFileInfo::exists(path))
        return FileContent::Missing;
    const WholeFileRead read = readWholeFile(path, readcaps::stateFile);
    if (read.failure == WholeFileRead::Failure::Open) {
        report(QStringLiteral("Can't open settings file '%1' for reading").arg(path), LoggingLevels::ERROR);
        return FileContent::Broken;
    }
    m_logger->writeMessage(LoggingLevels::DEBUG, 0, QStringLiteral("Reading the settings file."));
    if (!read.ok()) {
        report(read.describe(path), LoggingLevels::ERROR);
        return FileContent::Broken;
    }
    const QByteArray &bytes = read.bytes;
    QJsonParseError parseError;
    document = QJsonDocument::fromJson(bytes, &parseError);
    if (document.isObject() && !document.object().isEmpty())
        return FileContent::Settings;
    const bool holdsNothing = bytes.trimmed().isEmpty() || document.isObject();
    QString reason = parseError.errorString();
    if (document.isObject())
        reason = QStringLiteral("the file holds no settings");
    else if (!document.isNull())
        reason = QStringLiteral("the top level is not an object");
    document = QJsonDocument();
    report(QStringLiteral("Error parsing the settings file '%1' - %2").arg(path, reason), LoggingLevels::ERROR);
    return holdsNothing ? FileContent::Nothing : FileContent::Broken;
}

// False when our member is not an object, or one of its members has a type
// that no setting takes; the other members are still read, so that each
// such member is reported. A write would replace what it could not read.
bool Settings::readSettingsValues(const QJsonDocument &document, QMap<int, QVariant> &values)
{
    const QJsonValue lvx = document.object().value(lvxMember);
    if (lvx.isUndefined())
        return true;
    if (!lvx.isObject()) {
        report(QStringLiteral("Invalid settings type for member '%1'. It must be an object.").arg(lvxMember),
               LoggingLevels::ERROR);
        return false;
    }
    const QJsonObject object = lvx.toObject();
    bool ok = true;
    for (int id : readOrder)
        ok = readValue(object, id, values) && ok;
    return ok;
}

bool Settings::readValue(const QJsonObject &object, int id, QMap<int, QVariant> &values)
{
    const QString key = keyOf(id);
    const auto it = object.constFind(key);
    if (key.isEmpty() || it == object.constEnd())
        return true;
    if (it->isString())
        values.insert(id, it->toString());
    else if (it->isDouble())
        values.insert(id, it->toDouble());
    else if (it->isBool())
        values.insert(id, it->toBool());
    else {
        report(QStringLiteral("Invalid settings type for setting '%1'. It must be a string, double, or boolean.")
                   .arg(key),
               LoggingLevels::ERROR);
        return false;
    }
    return true;
}

void Settings::refresh(bool force)
{
    // A file that failed is not read again, forced or not, until it changes:
    // a large broken file would otherwise be parsed at every look-up.
    if (!isFileChanged() && (!force || m_readFailed))
        return;
    QJsonObject root;
    reload(root);
}

// Reads the file and applies its values; `root` becomes its top-level object,
// the base of a write. True when the store now holds what the file holds: it
// was read whole, it is missing, or it holds nothing. Otherwise (unreadable,
// broken, a member of the wrong type) nothing is applied and every setting
// keeps its value, source and flags.
bool Settings::reload(QJsonObject &root)
{
    // Taken before the read: a change made while reading is read next time.
    const FileStamp seen = fileStamp();
    QJsonDocument document;
    QMap<int, QVariant> values;
    const FileContent content = readFile(m_filePath, document);
    if (content == FileContent::Settings)
        m_notifiedStamp = seen;
    const bool taken = content == FileContent::Missing
                       || (content == FileContent::Settings && readSettingsValues(document, values));
    // A missing file is looked for at every refresh; one that was read,
    // whatever came of it, only once it changes.
    m_readStamp = content == FileContent::Missing ? std::nullopt : std::make_optional(seen);
    m_readFailed = !taken;
    if (!taken)
        return content == FileContent::Nothing;
    applyValues(values);
    if (content == FileContent::Settings)
        root = document.object();
    return true;
}

void Settings::applyValues(const QMap<int, QVariant> &values)
{
    applyOperatingMode(values);
    for (int id : applyOrderAfterOperatingMode)
        applyValue(values, id);
}

bool Settings::applyValue(const QMap<int, QVariant> &values, int id)
{
    const auto it = m_definitions.find(id);
    if (it == m_definitions.end())
        return false;
    SettingDefinition &definition = *it;

    for (const QString &variable : definition.environmentVariables()) {
        const QByteArray named = qgetenv(variable.toUtf8().constData());
        // Read as text, a folder named in other bytes would be another's.
        if (!isTextName(named)) {
            report(QStringLiteral("%1 is not UTF-8 text: '%2'; it is not taken: give it in UTF-8.")
                       .arg(variable, shownNativeName(named)),
                   LoggingLevels::WARNING);
            continue;
        }
        const QString text = fromNativeBytes(named);
        if (!text.isEmpty()) {
            definition.assign(text, {SettingSource::Environment, variable}, true);
            definition.setReadOnly();
            return true;
        }
    }

    QVariant candidate = definition.value();
    SettingSource source;
    if (values.contains(id)) {
        candidate = values.value(id);
        source = {SettingSource::File, m_filePath};
    }
    definition.assign(candidate, source, true);
    return true;
}

bool Settings::applyOperatingMode(const QMap<int, QVariant> &values)
{
    if (!applyValue(values, settingid::OperatingMode))
        return false;
    SettingDefinition &mode = m_definitions[settingid::OperatingMode];
    if (mode.value().toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        mode.setValue(QStringLiteral("local"), true);
    return true;
}

// Merges the store's values into `root`, the file's content as just read:
// members of other tools and unknown members of ours survive.
bool Settings::write(QJsonObject root)
{
    QJsonObject inner = root.value(lvxMember).toObject();
    for (const SettingDefinition &definition : std::as_const(m_definitions)) {
        if (definition.source().kind == SettingSource::Environment)
            continue;
        const QJsonValue value = QJsonValue::fromVariant(definition.value());
        if (value.isUndefined() || value.isNull())
            continue;
        inner.insert(definition.key(), value);
    }
    root.insert(lvxMember, inner);
    const QByteArray text = QJsonDocument(root).toJson(QJsonDocument::Indented);

    WholeFileOptions options;
    // The file may hold a proxy with credentials: a new one is the user's alone.
    options.newFilePermissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    options.readCap = readcaps::stateFile;
    for (int attempt = 0; attempt < writeAttempts; ++attempt) {
        const WholeFileResult result = writeWholeFile(m_filePath, text, options);
        // Too large stays too large: no second try.
        if (result.failedStep == WholeFileStep::Refused) {
            report(QStringLiteral("Unable to write the settings in file '%1': %2").arg(m_filePath, result.cause),
                   LoggingLevels::ERROR);
            return false;
        }
        if (result.ok()) {
            // The file's own stamp, never the clock: the lock is still held,
            // so no other tool's write can be taken for ours.
            m_readStamp = fileStamp();
            m_readFailed = false;
            m_notifiedStamp = *m_readStamp;
            return true;
        }
        if (result.failedStep == WholeFileStep::Open) {
            report(QStringLiteral("Unable to open the settings file for writing ('%1'): %2")
                       .arg(m_filePath, result.cause),
                   LoggingLevels::DEBUG);
        } else {
            report(QStringLiteral("Unable to write settings to temporary file: %1").arg(result.cause),
                   LoggingLevels::DEBUG);
        }
        QThread::msleep(static_cast<unsigned long>(m_writeRetryDelay.count()));
    }
    report(QStringLiteral("Unable to write the settings in file '%1'").arg(m_filePath), LoggingLevels::ERROR);
    return false;
}

// A file removed after a read is not read again: the values stay as they are.
bool Settings::isFileChanged() const
{
    if (m_filePath.isEmpty())
        return false;
    if (!m_readStamp)
        return true;
    const FileStamp now = fileStamp();
    return now.exists() && now != *m_readStamp;
}

Settings::FileStamp Settings::fileStamp() const
{
    const QFileInfo info(m_filePath);
    if (!info.exists())
        return {};
    return {info.lastModified(), info.size()};
}

void Settings::report(const QString &message, LoggingLevels level)
{
    m_errors->addLoggedError(*m_logger, message, level, level);
}

} // namespace varentek::lvx::lvxqueryapi
