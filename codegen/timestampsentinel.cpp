#include "codegen/timestampsentinel.h"

#include "codegen/generatedfilebanner.h"
#include "codegen/generatedfiles.h"
#include "codegen/licenseheader.h"
#include "foundation/fileutils.h"

#include <QDir>

namespace norda::config_toolkit::codegen {

ZvStatus writeTimestampSentinel(const QString &outputFolder, const QStringList &details,
                                const QString &applicationDirectory, const QString &fileNamePrefix,
                                const QDate &today)
{
    // The output folder is written in the application's tree when it lies
    // inside it: a link there is refused, never followed.
    ZvStatus status = ensureDirectory(applicationDirectory, outputFolder);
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
    const ZvStatus written =
        writeGeneratedFile(applicationDirectory, QDir(outputFolder).filePath(fileName), text.toUtf8());
    if (!written.isSuccess())
        return written;
    return status;
}

ZvStatus writeTimestampSentinel(const QString &outputFolder, const QStringList &details,
                                const QString &fileNamePrefix)
{
    return writeTimestampSentinel(outputFolder, details, QString(), fileNamePrefix);
}

} // namespace norda::config_toolkit::codegen
