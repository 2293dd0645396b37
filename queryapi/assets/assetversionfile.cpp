/*
 * Parses a version out of a small file that holds it either as one line of text or as the text of
 * an XML document. Both readers load the bytes through readVersionFile() and assign the caller's
 * version as their last step, so an earlier failure leaves the old value in place. A runtime_error
 * thrown while the version is built becomes error text.
 */
#include "queryapi/assets/assetversionfile.h"

#include "queryapi/outsidexmlreader.h"
#include "queryapi/version.h"
#include "queryapi/wholefileread.h"

#include <QXmlStreamReader>

#include <stdexcept>
#include <utility>

namespace varentek::lvx::lvxqueryapi {

namespace {

// The whole file; a missing or unreadable one keeps the text it always had.
bool readVersionFile(const QString &path, QByteArray &bytes, QString &error)
{
    WholeFileRead read = readWholeFile(path, readcaps::versionText);
    if (read.failure == WholeFileRead::Failure::Open) {
        error = QStringLiteral("could not open file '%1' for reading").arg(path);
        return false;
    }
    if (!read.ok()) {
        error = read.describe(path);
        return false;
    }
    bytes = std::move(read.bytes);
    return true;
}

} // namespace

bool readAssetVersionLine(const QString &path, Version &version, QString &error)
{
    QByteArray bytes;
    if (!readVersionFile(path, bytes, error))
        return false;
    // Line ends as a text-mode read gives them.
    const QString content = QString::fromUtf8(bytes).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (content.isEmpty()) {
        error = QStringLiteral("file '%1' was empty").arg(path);
        return false;
    }
    // "1.2\n" splits into "1.2" and an empty piece, which is dropped. The content is not empty
    // here, so at least one line is left for first().
    QStringList lines = content.split(QLatin1Char('\n'));
    if (content.endsWith(QLatin1Char('\n')))
        lines.removeLast();
    // Lines of spaces count as blank: "1.2\n  \n" passes, "1.2\n3" is refused.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (!lines.at(i).trimmed().isEmpty()) {
            error = QStringLiteral("file '%1' had more than a single line of information").arg(path);
            return false;
        }
    }
    try {
        version = Version(lines.first());
    } catch (const std::runtime_error &e) {
        error = QStringLiteral("file '%1' the text was not a valid version - %2").arg(path, QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

bool readAssetVersionXml(const QString &path, Version &version, QString &error)
{
    QByteArray bytes;
    if (!readVersionFile(path, bytes, error))
        return false;
    OutsideXmlReader xml(bytes);
    xml.setNamespaceProcessing(false);
    int depth = 0;
    bool isVersion = false;
    QString text;
    while (!xml.atEnd()) {
        xml.readNext();
        switch (xml.tokenType()) {
        case QXmlStreamReader::StartElement:
            if (depth == 0)
                isVersion = xml.name().toString().toLower() == QLatin1String("version");
            ++depth;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        // Text of nested elements is joined in as well, untrimmed: a root that holds "1." and a
        // child with "2" gives "1.2".
        case QXmlStreamReader::Characters:
            if (depth > 0)
                text += xml.text();
            break;
        default:
            break;
        }
    }
    // atEnd() is also true after a parse error, so the loop can end early with partial text; this
    // test must come before the text is used.
    if (xml.hasError()) {
        error = QStringLiteral("file '%1' was not a valid XML file").arg(path);
        return false;
    }
    if (!isVersion)
        return false;
    try {
        version = Version(text);
    } catch (const std::runtime_error &e) {
        error = QStringLiteral("file '%1' contained a version value '%2' that was not valid - %3")
                    .arg(path, text, QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

} // namespace varentek::lvx::lvxqueryapi
