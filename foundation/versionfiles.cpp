#include "foundation/versionfiles.h"

#include "foundation/textutils.h"
#include "foundation/versionedpaths.h"
#include "queryapi/jsonhelpers.h"
#include "queryapi/outsidexmlreader.h"
#include "queryapi/wholefileread.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QXmlStreamReader>

namespace norda::config_toolkit {

ZvResultOrError<ZvVersion> readVersionXml(const QDir &folder)
{
    const ZvResultOrError<QFileInfo> file =
        findVersionedFile(folder, QStringLiteral("version.xml"), QLatin1Char('-'), ZvVersion{});
    if (!file.hasValue())
        return failureStatus(QStringLiteral("Version file not found under %1."), folder.absolutePath());

    const QString path = file.value().absoluteFilePath();
    // The bytes as they are: the XML reader knows the encoding and line ends,
    // and decoding a long line as text first costs far more than reading it.
    const varentek::lvx::lvxqueryapi::WholeFileRead read =
        varentek::lvx::lvxqueryapi::readWholeFile(path, varentek::lvx::lvxqueryapi::readcaps::plainText);
    varentek::lvx::lvxqueryapi::OutsideXmlReader reader(read.ok() ? read.bytes : QByteArray());
    const bool root = reader.readNextStartElement() && reader.name() == QLatin1StringView("version");
    if (reader.refused()) {
        return failureStatus(QStringLiteral("%1(%2,%3): %4")
                                 .arg(path, QString::number(reader.lineNumber()), QString::number(reader.columnNumber()),
                                      reader.errorString()));
    }
    if (root)
        return parseVersion(reader.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement));
    return failureStatus(QStringLiteral("Illegal file format. 'version' element not found. %1."), path);
}

ZvResultOrError<ZvVersion> readToolVersion(const QString &folderPath)
{
    const ZvResultOrError<QFileInfo> file = findVersionedFile(
        QDir(QDir::cleanPath(folderPath)), QStringLiteral("props.json"), QLatin1Char('-'), ZvVersion{});
    if (!file.hasValue())
        return ZvVersion{};

    // A props.json, capped as every other reader of one caps it, and parsed
    // as it is: read as plain text (64 MiB) and decoded through a text
    // stream, whose cost grows with the square of a line, one line of 4 MiB
    // took 5 s. One too large reads as one without a version, as an
    // unreadable one does.
    const QJsonDocument document = varentek::lvx::lvxqueryapi::readJsonFile(file.value().absoluteFilePath());
    const QJsonObject core = document.object().value(QLatin1StringView("core")).toObject();
    if (!core.contains(QLatin1StringView("version")))
        return ZvVersion{};
    // A version that is not a text reads as empty and fails as such.
    return parseVersion(core.value(QLatin1StringView("version")).toString());
}

} // namespace norda::config_toolkit
