/*
 * Turns a list of marker file paths into one device database folder and a list of library folders.
 * The list comes from the library option, from the environment variable when that option is
 * absent, or from a design's hints. Each way leads through classifyLibraries, which checks the
 * paths, sorts the folders by the kind of their marker files and publishes the list for child
 * processes. Arguments go first: processArgs refuses to run once the shared state has left
 * NotProcessed, and the override flag it sets makes processDesign skip the hints.
 */
#include "queryapi/environment/devicepathsoverrider.h"

#include "queryapi/environment/devicelibrarypaths.h"
#include "queryapi/environment/libraryoption.h"
#include "queryapi/filehelpers.h"
#include "queryapi/nativepath.h"
#include "queryapi/outsidexmlreader.h"
#include "queryapi/queryapierror.h"
#include "queryapi/wholefileread.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QXmlStreamReader>

#include <stdexcept>

namespace varentek::lvx::lvxqueryapi {

namespace {

const QString libraryOption = QStringLiteral("--library");
const QString libraryShortOption = QStringLiteral("-l");
const QString designOption = QStringLiteral("--design");
const QString designShortOption = QStringLiteral("-d");
const QString deviceSupportFileName = QStringLiteral("devicesupport.xml");
const QString propsFileName = QStringLiteral("props.json");

QString overriderText(const char *text)
{
    return QCoreApplication::translate("DevicePathsOverrider", text);
}

void addError(QueryAPIErrorList &errors, LoggingLevels level, const QString &message)
{
    errors.append(QueryAPIError(level, message));
}

// Reads a props.json and tells what it marks.
DevicePathsOverrider::FileKind classifyPropsFile(const QString &path, QueryAPIErrorList &errors)
{
    const WholeFileRead read = readWholeFile(path, readcaps::propsJson);
    if (!read.ok()) {
        addError(errors, LoggingLevels::ERROR,
                 overriderText("Failed to read %1: %2").arg(withLineBreaksShown(path), read.cause));
        return DevicePathsOverrider::InvalidFile;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(read.bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        addError(errors, LoggingLevels::ERROR,
                 overriderText("Failed to parse %1: %2").arg(withLineBreaksShown(path), parseError.errorString()));
        return DevicePathsOverrider::InvalidFile;
    }
    // A document whose root is an array gives an empty object here, so it marks nothing and ends
    // as OtherPropsFile.
    const QJsonObject props = document.object();

    DevicePathsOverrider::FileKind kind = DevicePathsOverrider::OtherPropsFile;
    // This answer is provisional, since configurator_support can replace it below: devicedb true
    // with configurator_support false gives OtherPropsFile, not DeviceDbProps.
    const QJsonValue deviceDb = props.value(QLatin1String("devicedb"));
    if (deviceDb.isBool()) {
        kind = deviceDb.toBool() ? DevicePathsOverrider::DeviceDbProps : DevicePathsOverrider::OtherPropsFile;
    } else if (!deviceDb.isUndefined()) {
        addError(errors, LoggingLevels::ERROR,
                 overriderText("%1: %2 must be bool").arg(withLineBreaksShown(path), QStringLiteral("devicedb")));
        kind = DevicePathsOverrider::InvalidFile;
    }

    const QJsonValue support = props.value(QLatin1String("configurator_support"));
    if (support.isUndefined())
        return kind;
    // Present, the library marker decides alone.
    QJsonValue enabled = support;
    // The marker is a plain bool or an object with "enabled"; an object without that key yields an
    // undefined value, which is no bool and ends in the error below.
    if (support.isObject())
        enabled = support.toObject().value(QLatin1String("enabled"));
    if (enabled.isBool())
        return enabled.toBool() ? DevicePathsOverrider::LibraryProps : DevicePathsOverrider::OtherPropsFile;
    addError(errors, LoggingLevels::ERROR,
             overriderText("%1: %2.%3 must be bool")
                 .arg(withLineBreaksShown(path), QStringLiteral("configurator_support"), QStringLiteral("enabled")));
    return DevicePathsOverrider::InvalidFile;
}

} // namespace

bool DevicePathsOverrider::processArgs(const QStringList &args, QueryAPIErrorList &errors)
{
    // processDesign and processDesignArgs change the state too, so a call after either of them
    // also throws.
    if (m_state != NotProcessed)
        throw std::logic_error("DevicePathsOverrider: processArgs cannot be invoked more than once");

    QStringList entries;
    bool failed = false;
    int occurrences = 0;
    // Every form the programs' parser takes reaches the lookup, not only the
    // option and its value as two arguments.
    for (const LibraryOptionUse &use : findLibraryOptions(args)) {
        // Set as soon as the option is seen, even if its value is missing, so that processDesign
        // does not replace a mistaken option with a design's hints.
        m_librariesOverridden = true;
        if (++occurrences > 1) {
            addError(errors, LoggingLevels::ERROR,
                     overriderText("Invalid argument: %1/%2 specified more than once").arg(libraryOption, libraryShortOption));
            failed = true;
        } else if (use.value) {
            // Empty parts are dropped: "a/props.json,,b/props.json" gives two entries.
            entries += use.value->split(QLatin1Char(','), Qt::SkipEmptyParts);
        } else {
            addError(errors, LoggingLevels::ERROR, overriderText("Expected argument after %1").arg(use.writtenAs));
            failed = true;
        }
        if (failed)
            break;
    }

    // The variable counts only when the option is absent altogether; an option with an empty list
    // does not fall back to it.
    if (occurrences == 0) {
        // Read as text, a name in other bytes would be another file.
        const QByteArray fromEnvironment = qgetenv(deviceLibraryPathsVariable);
        if (!isTextName(fromEnvironment)) {
            addError(errors, LoggingLevels::ERROR,
                     overriderText("%1 is not UTF-8 text: '%2'; give its library paths in UTF-8.")
                         .arg(QLatin1String(deviceLibraryPathsVariable), shownNativeName(fromEnvironment)));
            failed = true;
        }
        entries = fromNativeBytes(fromEnvironment).split(QLatin1Char(','), Qt::SkipEmptyParts);
        // An unset variable, or one holding only commas, gives no entries and leaves design hints
        // usable.
        m_librariesOverridden = !entries.isEmpty();
    }

    // After a failure the entries are not classified, so no folder is stored and nothing is
    // published.
    const bool result = !failed && classifyLibraries(entries, errors);
    m_state = result ? Processed : ProcessedWithError;
    return result;
}

bool DevicePathsOverrider::processDesign(const QString &designPath, QueryAPIErrorList &errors)
{
    bool result = true;
    if (!m_librariesOverridden && designPath != m_lastDesignPath)
        result = applyDesignHints(designPath, errors);
    m_state = result ? Processed : ProcessedWithError;
    return result;
}

bool DevicePathsOverrider::processDesignArgs(const QStringList &args, QueryAPIErrorList &errors)
{
    bool result = true;
    for (qsizetype i = 0; i < args.size() && result; ++i) {
        const QString &argument = args.at(i);
        if (argument != designOption && argument != designShortOption)
            continue;
        if (i + 1 < args.size()) {
            // The increment consumes the value, so the argument after a design option is a path
            // whatever it looks like: in "-d -d" the second one is the design.
            result = applyDesignHints(args.at(++i), errors);
        } else {
            addError(errors, LoggingLevels::ERROR, overriderText("Expected design file argument after %1").arg(argument));
            result = false;
        }
    }
    m_state = result ? Processed : ProcessedWithError;
    return result;
}

bool DevicePathsOverrider::applyDesignHints(const QString &designPath, QueryAPIErrorList &errors)
{
    // A design without hints succeeds too: the empty list stores no folder, publishes nothing and
    // leaves the hints flag as it was.
    const QStringList hints = readDesignLibraryHints(designPath);
    const bool result = classifyLibraries(hints, errors);
    if (result && !hints.isEmpty())
        m_designHintsFound = true;
    // Remembered after a failure as well, so processDesign does not read the same design twice in
    // a row.
    m_lastDesignPath = designPath;
    return result;
}

// Works in three passes: refuse paths that hold separators, refuse relative paths that cannot be
// resolved, then sort the folders. Each of the first two goes through the whole list before giving
// up, so its errors name every entry it refuses, and no member changes until both have passed.
bool DevicePathsOverrider::classifyLibraries(const QStringList &entries, QueryAPIErrorList &errors)
{
    // Refused before anything uses them: a server given such a path would
    // write it into its lock as two, and no client could ever join it.
    bool listable = true;
    for (const QString &entry : entries) {
        if (isListableLibraryPath(entry))
            continue;
        addError(errors, LoggingLevels::ERROR, unlistableLibraryPathError(entry));
        listable = false;
    }
    if (!listable)
        return false;
    // A relative entry is made absolute from the current folder's text: from
    // a folder named in other bytes it would name a library elsewhere.
    const NativeFolder current = currentFolder();
    if (!current.text()) {
        for (const QString &entry : entries) {
            if (toNativePath(entry).is_absolute())
                continue;
            addError(errors, LoggingLevels::ERROR,
                     overriderText("%1, so the library path '%2' "
                                   "cannot be followed from it: give the library's absolute path.")
                         .arg(currentFolderProblem(current), withLineBreaksShown(entry)));
            listable = false;
        }
    }
    if (!listable)
        return false;

    QStringList deviceDbCandidates;
    for (const QString &entry : entries) {
        // The entry names the marker file, so its library is the folder around it:
        // "/libs/db/props.json" gives "/libs/db".
        const QString folder = QFileInfo(absolutePathFromCurrentFolder(entry)).absolutePath();
        switch (classifyLibraryFile(entry, errors)) {
        case DeviceSupportFile:
            deviceDbCandidates.append(folder);
            m_libraryDirs.append(folder);
            break;
        case DeviceDbProps:
            deviceDbCandidates.append(folder);
            break;
        case LibraryProps:
            m_libraryDirs.append(folder);
            break;
        // Neither kind adds a folder or makes the call fail; for an invalid file
        // classifyLibraryFile has already listed the problem.
        case InvalidFile:
        case OtherPropsFile:
            break;
        }
    }

    if (!deviceDbCandidates.isEmpty())
        m_deviceDbDir = deviceDbCandidates.first();
    // This return comes before the publication below, so child processes are not handed a list
    // with two device databases.
    if (deviceDbCandidates.size() > 1) {
        addError(errors, LoggingLevels::ERROR,
                 overriderText("More than one device-db library:\n%1").arg(deviceDbCandidates.join(QLatin1Char('\n'))));
        return false;
    }
    // Child processes and later environments see the same override.
    if (!entries.isEmpty())
        setDeviceLibraryPathsEnvironment(entries);
    return true;
}

DevicePathsOverrider::FileKind DevicePathsOverrider::classifyLibraryFile(const QString &entry,
                                                                           QueryAPIErrorList &errors)
{
    // The messages name the entry as written, not its folder: a mistyped
    // file name in a folder that exists is what the user has to find.
    const QFileInfo file(userFilePath(entry));
    if (!file.exists()) {
        addError(errors, LoggingLevels::ERROR, overriderText("%1: Asset not found").arg(withLineBreaksShown(entry)));
        return InvalidFile;
    }
    // The exact file name decides here and the XML is not opened, whereas a props.json has to be
    // read to learn its kind.
    if (file.fileName() == deviceSupportFileName)
        return DeviceSupportFile;
    if (file.fileName() == propsFileName)
        return classifyPropsFile(file.filePath(), errors);
    // The arguments fill the placeholders by number, not by place in the text, so the entry is
    // passed last although %3 appears first.
    addError(errors, LoggingLevels::WARNING,
             overriderText("Invalid asset: File used '%3' is not '%1' or '%2'")
                 .arg(deviceSupportFileName, propsFileName, entry));
    return InvalidFile;
}

QStringList DevicePathsOverrider::readDesignLibraryHints(const QString &designPath)
{
    if (designPath.isEmpty())
        return {};
    RegularFile file(designPath);
    if (!openRegularFile(file).ok())
        return {};

    OutsideXmlReader reader(&file);
    // Moves past the XML declaration and comments to the root element, the only one whose
    // attributes are read.
    while (!reader.atEnd() && !reader.isStartElement())
        reader.readNext();
    if (!reader.isStartElement())
        return {};

    const QDir designDir = QFileInfo(designPath).absoluteDir();
    QStringList hints;
    // A missing attribute reads as an empty string, which splits into no parts and so gives no
    // hints.
    const QStringList parts = reader.attributes()
                                  .value(QLatin1String("device_library_hint_path"))
                                  .toString()
                                  .split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        const QFileInfo hint(absolutePathFrom(designDir, part));
        // canonicalFilePath is empty for a file that does not exist, so a missing hint keeps its
        // absolute path and can still be named in the "Asset not found" error.
        hints.append(hint.exists() ? hint.canonicalFilePath() : hint.absoluteFilePath());
    }
    return hints;
}

} // namespace varentek::lvx::lvxqueryapi
