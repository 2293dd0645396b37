// ManifestParser's reading of dependencies manifests.
#include "queryapi/manifests/manifestparser.h"

#include "queryapi/logger.h"

#include <exception>

namespace varentek::lvx::lvxqueryapi {

// Walks depender, versions, version, dependees and dependee elements, and appends one pair to
// m_dependencies for each dependee read. A failure turns the result false but doesn't stop the
// walk, so a false return can still leave new pairs in the list, and the caller must not take it
// to mean that nothing was added.
bool ManifestParser::processDependencyManifest(const QDomElement &root)
{
    reportStartStep(5, QStringLiteral("Processing Dependency manifest: %1").arg(urlText()));
    bool result = true;
    const QString idName = QStringLiteral("id");
    const QString commitName = QStringLiteral("commit");
    const QString versionName = QStringLiteral("version");
    const QString dependeeName = QStringLiteral("dependee");
    for (QDomElement depender = root.firstChildElement(QStringLiteral("depender"));
         !depender.isNull(); depender = depender.nextSiblingElement(QStringLiteral("depender"))) {
        // Set once per depender, so the error about missing versions points at the line of the
        // depender element.
        m_currentLine = depender.lineNumber();
        QString id;
        try {
            id = readField(depender, idName, true);
        } catch (const std::exception &failure) {
            // Its pairs are still read, with an empty depender id.
            logError(QString::fromUtf8(failure.what()));
            result = false;
        }
        const QDomElement versions = depender.firstChildElement(QStringLiteral("versions"));
        if (versions.isNull()) {
            addErrorAt(QStringLiteral("The required element \"versions\" is missing for the '%1' ID.")
                           .arg(id),
                       m_currentLine, LoggingLevels::ERROR);
            result = false;
            continue;
        }
        for (QDomElement version = versions.firstChildElement(versionName); !version.isNull();
             version = version.nextSiblingElement(versionName)) {
            // Guarding each version separately limits a failed read to the rest of that version;
            // the next one is still processed.
            try {
                const QString commit = readField(version, commitName, true);
                // One key object is shared by all pairs of this version.
                const auto dependerKey = std::make_shared<const ItemKey>(id, commit);
                const QDomElement dependees = version.firstChildElement(QStringLiteral("dependees"));
                // Only a missing element is an error; one that is present but empty adds no pairs
                // and leaves the result as it was.
                if (dependees.isNull()) {
                    addErrorAt(QStringLiteral("Missing the \"dependees\" element for the '%1' "
                                              "depender.")
                                   .arg(id),
                               0, LoggingLevels::ERROR);
                    result = false;
                    continue;
                }
                QString report = QStringLiteral("Depender with ID: '%1' and commit: '%2' depends on\n")
                                     .arg(id, commit);
                for (QDomElement dependee = dependees.firstChildElement(dependeeName);
                     !dependee.isNull(); dependee = dependee.nextSiblingElement(dependeeName)) {
                    // Both fields are read before the append, so no half-filled pair is stored. If
                    // reading the second of three dependees throws, the first pair stays and the
                    // third is not reached.
                    const QString dependeeId = readField(dependee, idName, true);
                    const QString dependeeCommit = readField(dependee, commitName, true);
                    m_dependencies.append(
                        {dependerKey, std::make_shared<const ItemKey>(dependeeId, dependeeCommit)});
                    report += QStringLiteral("\tdependee with ID: '%1' and commit: '%2'\n")
                                  .arg(dependeeId, dependeeCommit);
                }
                // Drops the final line break, which is the heading's own when there were no
                // dependees.
                report.chop(1);
                reportVerboseOutput(6, report);
            } catch (const std::exception &failure) {
                // The pairs made before the failure stay.
                logError(QStringLiteral("ManifestParser: Failed to parse Deps item %1. Error: %2")
                             .arg(id, QString::fromUtf8(failure.what())));
                result = false;
            }
        }
    }
    reportFinishStep(5, QStringLiteral("Finished processing Dependency manifest"), result);
    return result;
}

} // namespace varentek::lvx::lvxqueryapi
