/*
 * Finds out the display name and version of a device-support library from the files in its folder.
 * The name comes from "devicesupport.xml" or, when the folder has none, from the core/name
 * property of "props.json"; the version comes from "version.xml" in both cases. describeByFiles
 * runs the two attempts in that order and hands on the first answer, be it a description or a
 * failure.
 */
#include "foundation/librarydescription.h"

#include "foundation/versionfiles.h"
#include "queryapi/outsidexmlreader.h"
#include "queryapi/wholefileread.h"
#include "toolkit/logcategories.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QXmlStreamReader>

#include <exception>

namespace norda::config_toolkit {

namespace {

void logDescriptionParseFailure(const QString &path, const QString &reason)
{
    qCDebug(varentek::lvx::shared_toolkit::loggingCategoryDevelopment()).noquote().nospace()
        << "Failed to parse " << path << ' ' << reason;
}

// Joins a name found earlier with the folder's version. The reason readVersionXml gives for a
// failure is dropped in favour of the caller's message, whose %1 takes the folder path.
ZvResultOrError<ZvLibraryDescription> withVersionXml(const QDir &folder, const QString &name,
                                                     const QString &missingVersionMessage)
{
    const ZvResultOrError<ZvVersion> version = readVersionXml(folder);
    if (!version.hasValue())
        return failureStatus(missingVersionMessage, folder.absolutePath());
    return ZvLibraryDescription{name, version.value()};
}

} // namespace

const QString &devicesupportXmlName()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // returned reference.
    static const QString name = QStringLiteral("devicesupport.xml");
    return name;
}

const QString &propsJsonName()
{
    static const QString name = QStringLiteral("props.json");
    return name;
}

const QStringList &libraryDescriptionFileNames()
{
    static const QStringList names{devicesupportXmlName(), propsJsonName()};
    return names;
}

QString readDeviceSupportXml(const QDir &folder)
{
    QString displayName = folder.dirName();
    const QString path = folder.filePath(devicesupportXmlName());
    // The size is 0 for a missing file as well as for an empty one, so both give the folder name
    // without a log line.
    if (QFileInfo(path).size() == 0)
        return displayName;

    namespace queryapi = varentek::lvx::lvxqueryapi;
    queryapi::RegularFile file(path);
    if (!queryapi::openRegularFile(file).ok()) {
        logDescriptionParseFailure(path, QStringLiteral("Failed to open."));
        return displayName;
    }
    // The file comes from outside: the stream reader loads no DTD and
    // resolves no external entity, and its guard refuses declared ones.
    queryapi::OutsideXmlReader reader(&file);
    try {
        while (reader.readNextStartElement()) {
            // A matching element without the attribute does not end the search. An attribute that
            // is present but empty does, and gives an empty name.
            if (reader.name() == QLatin1StringView("DeviceSupportLibrary")
                && reader.attributes().hasAttribute(QLatin1StringView("displayName"))) {
                return reader.attributes().value(QLatin1StringView("displayName")).toString();
            }
        }
    } catch (const std::exception &exception) {
        logDescriptionParseFailure(path, QString::fromLocal8Bit(exception.what()));
        return displayName;
    }
    // Tells malformed XML, which is logged, from a readable file that merely yielded no name. Both
    // end with the folder name.
    if (reader.hasError())
        logDescriptionParseFailure(path, reader.errorString());
    return displayName;
}

std::optional<QString> coreName(const QJsonValue &core)
{
    const QJsonObject object = core.toObject();
    // toObject() gives an empty object for any other type. Only a missing key counts as no name
    // here: {"name": 5} has the key, so the result is an empty string rather than nothing.
    if (!core.isObject() || !object.contains(QLatin1StringView("name")))
        return std::nullopt;
    return object.value(QLatin1StringView("name")).toString();
}

ZvStatus missingCoreNameStatus(const QDir &folder)
{
    return failureStatus(QStringLiteral("Illegal asset. 'props.json' does not include required core/name property. %1"),
                         folder.absolutePath());
}

std::optional<ZvResultOrError<ZvLibraryDescription>> describeByDeviceSupportXml(const QDir &folder)
{
    // The presence of the file alone settles which description applies. Once it exists, a missing
    // "version.xml" is a failure inside the optional, and describeByFiles returns that failure
    // without trying "props.json".
    if (!folder.exists(devicesupportXmlName()))
        return std::nullopt;
    return withVersionXml(folder, readDeviceSupportXml(folder),
                          QStringLiteral("Illegal asset. Found 'devicesupport.xml' but missing 'version.xml' file. %1"));
}

ZvResultOrError<ZvLibraryDescription> describeByPropsJson(const QDir &folder)
{
    namespace queryapi = varentek::lvx::lvxqueryapi;
    const QString path = folder.filePath(propsJsonName());
    const queryapi::WholeFileRead read = queryapi::readWholeFile(path, queryapi::readcaps::propsJson);
    // A folder, pipe or device by that name is no props.json either.
    if (read.failure == queryapi::WholeFileRead::Failure::Open
        || read.failure == queryapi::WholeFileRead::Failure::NotRegular) {
        return failureStatus(QStringLiteral("Illegal asset. No 'devicesupport.xml' or 'props.json' file found. %1"),
                             folder.absolutePath());
    }
    // The file was there but could not be read whole, so the reader's own explanation is more
    // useful than the no-description message.
    if (!read.ok())
        return failureStatus(read.describe(path));
    // Text that does not parse gives a null document, for which isObject() is false. Broken JSON
    // therefore ends in the same missing core/name failure as valid JSON without the property.
    const QJsonDocument document = QJsonDocument::fromJson(read.bytes);
    const std::optional<QString> name =
        document.isObject() ? coreName(document.object().value(QLatin1StringView("core"))) : std::nullopt;
    if (!name)
        return missingCoreNameStatus(folder);
    return withVersionXml(folder, *name,
                          QStringLiteral("Illegal asset. Found 'props.json' but missing 'version.xml' file. %1"));
}

ZvResultOrError<ZvLibraryDescription> describeByFiles(const QDir &folder)
{
    if (std::optional<ZvResultOrError<ZvLibraryDescription>> description = describeByDeviceSupportXml(folder))
        return std::move(*description);
    return describeByPropsJson(folder);
}

} // namespace norda::config_toolkit
