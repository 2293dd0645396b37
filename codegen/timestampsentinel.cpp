#include "codegen/timestampsentinel.h"

#include "codegen/generatedfilebanner.h"
#include "codegen/generatedfiles.h"
#include "codegen/licenseheader.h"
#include "queryapi/wholefilewrite.h"

#include <QDir>

namespace norda::config_toolkit::codegen {

ZvStatus writeTimestampSentinel(const QString &outputFolder, const QStringList &details,
                                const QString &applicationDirectory, const QString &fileNamePrefix,
                                const QDate &today)
{
    ZvStatus status = ensureDirectory(outputFolder);
    if (!status.isSuccess())
        return status;

    const QString fileName = fileNamePrefix + QStringLiteral(".timestamp");
    const auto banner =
        writeGeneratedFileBanner(fileName, QStringLiteral("Sentinel file for determining if generated source is up to date."),
                                 prefixLines(details, QString()), true, makeLicenseHeader(applicationDirectory, today));
    int indent = 0;
    const QString text = banner->headerText(indent);

    // Always written, even when the text is the same: the new modification
    // time is the point. Whole or not at all, so a failure keeps the old one.
    // Never through a link: the output folder lies in the project.
    const auto result = varentek::lvx::lvxqueryapi::writeWholeFileInTree(QDir(outputFolder),
                                                                         QDir(outputFolder).filePath(fileName), text.toUtf8());
    if (!result.ok())
        return failureStatus(result.cause);
    return status;
}

ZvStatus writeTimestampSentinel(const QString &outputFolder, const QStringList &details,
                                const QString &fileNamePrefix)
{
    return writeTimestampSentinel(outputFolder, details, QString(), fileNamePrefix);
}

} // namespace norda::config_toolkit::codegen
