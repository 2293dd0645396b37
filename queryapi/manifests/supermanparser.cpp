/*
 * Turns the XML text of a super-manifest into a list of manifest entries plus the URL of the SDK
 * list. parse() checks the root element and then runs parseManifestList() once per kind, each run
 * appending to m_manifestEntries. Problems are collected as findings, and the result of parse()
 * comes from those findings, not from how much was gathered. Progress is reported in nested
 * levels: 3 for the document, 4 for a kind, 5 for a single URL.
 */
#include "queryapi/manifests/supermanparser.h"

#include "queryapi/manifests/urldisplay.h"

#include <QDomDocument>
#include <QDomElement>

namespace varentek::lvx::lvxqueryapi {

namespace {

// A trimmed URL text as the manifest writes it; relative stays relative.
QUrl superManifestUrl(const QString &text)
{
    // Tolerant mode repairs common slips, such as a space in the path, where strict mode would
    // give an invalid URL. The result's validity is not checked here.
    return QUrl(text, QUrl::TolerantMode);
}

} // namespace

SuperManParser::SuperManParser(Logger &logger, const QDir &directory, const QString &text,
                               const QUrl &url)
    : ManifestParserBase(logger, text.toUtf8(), url)
    , m_directory(directory)
{
}

SuperManParser::~SuperManParser() = default;

bool SuperManParser::parse()
{
    clearErrors();
    QDomDocument document;
    XmlReadFailure failure;
    if (!readDocument(document, failure)) {
        addError(QueryAPIError(LoggingLevels::ERROR, xmlErrorText(failure)));
    } else {
        const QDomElement root = document.documentElement();
        if (root.tagName() != QLatin1String("super-manifest")) {
            addError(QueryAPIError(LoggingLevels::ERROR,
                                   unexpectedRootText(QStringLiteral("super-manifest"),
                                                      root.tagName(), root.lineNumber())));
        } else {
            reportStartStep(3, QStringLiteral("Starting to parse super manifest with URL '%1'")
                                   .arg(urlText()));
            const QString sdkList = root.attribute(QStringLiteral("sdk_list_url")).trimmed();
            if (!sdkList.isEmpty()) {
                m_sdkListUrl = superManifestUrl(sdkList);
                reportVerboseOutput(5, QStringLiteral("Found SDK list manifest Url: '%1'")
                                           .arg(urlTextForDisplay(sdkList)));
            }
            // The results of these calls are not used: an entry without a URL is recorded as a
            // WARNING, which does not make the whole manifest unusable.
            for (const char *kind : {"app", "board", "middleware"})
                parseManifestList(root, QLatin1String(kind));
        }
    }
    const bool usable = !hasErrorFindings();
    reportFinishStep(3, QStringLiteral("Finished parsing super manifest with URL '%1'").arg(urlText()),
                     usable);
    return usable;
}

// Both element names are built from the kind: "app" looks for "app-manifest-list" elements holding
// "app-manifest" elements. Only direct children are visited, and a list element that occurs
// several times under the root is read each time. Entries may have been added even when the result
// is false.
bool SuperManParser::parseManifestList(const QDomElement &root, const QString &kind)
{
    const QString listName = kind + QLatin1String("-manifest-list");
    const QString entryName = kind + QLatin1String("-manifest");
    reportStartStep(4, QStringLiteral("Process manifest list: '%1'").arg(kind));
    bool allHaveUri = true;
    for (QDomElement list = root.firstChildElement(listName); !list.isNull();
         list = list.nextSiblingElement(listName)) {
        for (QDomElement element = list.firstChildElement(entryName); !element.isNull();
             element = element.nextSiblingElement(entryName)) {
            ManifestListEntry entry;
            // Without a uri child this is a null element, whose text is empty, so a missing and a
            // blank uri end in the same warning.
            const QString uri = element.firstChildElement(QStringLiteral("uri")).text().trimmed();
            if (!uri.isEmpty()) {
                entry.uri = superManifestUrl(uri);
                reportVerboseOutput(5, QStringLiteral("Found manifest Url: '%1'").arg(urlTextForDisplay(uri)));
            } else {
                addErrorAt(QStringLiteral("The field \"URI\" is missing"), element.lineNumber(),
                           LoggingLevels::WARNING);
                allHaveUri = false;
            }
            const QString dependency = element.attribute(QStringLiteral("dependency-url")).trimmed();
            if (!dependency.isEmpty()) {
                entry.dependencyUrl = superManifestUrl(dependency);
                reportVerboseOutput(5, QStringLiteral("Found dependency manifest Url: '%1'")
                                           .arg(urlTextForDisplay(dependency)));
            }
            const QString capability = element.attribute(QStringLiteral("capability-url")).trimmed();
            if (!capability.isEmpty()) {
                entry.capabilityUrl = superManifestUrl(capability);
                reportVerboseOutput(5, QStringLiteral("Found capability manifest Url: '%1'")
                                           .arg(urlTextForDisplay(capability)));
            }
            // An entry without a uri still has its other two URLs read and reported above, but it
            // is dropped here, so each stored entry has a uri.
            if (!uri.isEmpty())
                m_manifestEntries.append(entry);
        }
    }
    reportFinishStep(4, QStringLiteral("Finished processing manifest list: '%1'").arg(kind),
                     allHaveUri);
    return allHaveUri;
}

} // namespace varentek::lvx::lvxqueryapi
