/*
 * Turns the text of an SDK list manifest into a list of URLs. parse() first checks that the text
 * reads as XML and that the root has the expected tag; if either fails, it adds an ERROR and reads
 * no entries. Otherwise it walks the root's direct children and keeps the URL of each entry that
 * has one.
 */
#include "queryapi/manifests/sdklistmanifestparser.h"

#include "queryapi/manifests/urldisplay.h"

#include <QDomDocument>
#include <QDomElement>

namespace varentek::lvx::lvxqueryapi {

SdkListManifestParser::SdkListManifestParser(Logger &logger, const QString &text, const QUrl &url)
    : ManifestParserBase(logger, text.toUtf8(), url)
{
}

SdkListManifestParser::~SdkListManifestParser() = default;

bool SdkListManifestParser::parse()
{
    reportStartStep(3, QStringLiteral("Starting to parse SDK list manifest with URL '%1'")
                           .arg(urlText()));
    clearErrors();
    QDomDocument document;
    XmlReadFailure failure;
    if (!readDocument(document, failure)) {
        addError(QueryAPIError(LoggingLevels::ERROR, xmlErrorText(failure)));
    } else if (const QDomElement root = document.documentElement();
               root.tagName() != QLatin1String("sdk-manifest-list")) {
        addError(QueryAPIError(LoggingLevels::ERROR,
                               unexpectedRootText(QStringLiteral("sdk-manifest-list"),
                                                  root.tagName(), root.lineNumber())));
    } else {
        const QString entryName = QStringLiteral("sdk-manifest");
        for (QDomElement entry = root.firstChildElement(entryName); !entry.isNull();
             entry = entry.nextSiblingElement(entryName)) {
            // A missing `uri` child gives a null element, whose text is empty, so a missing and a
            // blank URI both end in the warning below.
            const QString uri = entry.firstChildElement(QStringLiteral("uri")).text().trimmed();
            if (uri.isEmpty()) {
                // Written whole, like the other findings of this manifest.
                addError(QueryAPIError(LoggingLevels::WARNING,
                                       QStringLiteral("The field \"URI\" is missing [url: %1, line: %2]")
                                           .arg(urlText(), QString::number(entry.lineNumber()))));
                continue;
            }
            m_manifestUrls.append(QUrl(uri, QUrl::TolerantMode));
            reportVerboseOutput(4, QStringLiteral("Found manifest URL: '%1'")
                                       .arg(urlTextForDisplay(uri)));
        }
    }
    // Warnings do not count, so a list whose entries all lack a URI is still usable and simply
    // yields no URLs.
    const bool usable = !hasErrorFindings();
    reportFinishStep(3, QStringLiteral("Finished parsing SDK list manifest with URL '%1'")
                            .arg(urlText()),
                     usable);
    return usable;
}

} // namespace varentek::lvx::lvxqueryapi
