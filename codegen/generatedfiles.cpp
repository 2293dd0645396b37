#include "codegen/generatedfiles.h"

#include "foundation/fileutils.h"
#include "toolkit/logcategories.h"

#include <QDir>
#include <QFileInfo>

namespace norda::config_toolkit::codegen {

ZvStatus ensureDirectory(const QString &path)
{
    if (QDir().mkpath(path) && QFileInfo(path).isDir())
        return successStatus();
    return failureStatus(QStringLiteral("Unable to create directory."));
}

ZvStatus saveGeneratedFile(const QByteArray &content, const QString &filePath)
{
    const QString folder = QFileInfo(filePath).absolutePath();
    if (!QDir().mkpath(folder))
        return failureStatus(QStringLiteral("Failed to create directory: %1"), folder);

    ZvStatus status = writeFileIfChanged(filePath, content).status();
    if (status.isSuccess()) {
        qCInfo(varentek::lvx::shared_toolkit::loggingCategoryLocal()).noquote()
            << QStringLiteral("Successfully saved file %1.").arg(filePath);
    }
    return status;
}

ZvStatus deleteGeneratedFiles(const QStringList &fileNames, const QDir &folder)
{
    QString errors;
    for (const QString &name : fileNames) {
        if (!QDir(folder).remove(name) && folder.exists(name))
            errors += QStringLiteral("Failed to delete %1\n").arg(name);
    }
    if (errors.isEmpty())
        return successStatus();
    return failureStatus(errors.trimmed());
}

QString headerFileName(const QString &name)
{
    return name + QStringLiteral(".h");
}

QString sourceFileName(const QString &name)
{
    return name + QStringLiteral(".c");
}

QString joinWithUnderscore(const QString &first, const QString &second)
{
    return QStringLiteral("%1_%2").arg(first, second);
}

QString prefixLines(const QStringList &lines, const QString &prefix)
{
    QString text;
    for (const QString &line : lines) {
        if (!line.isEmpty())
            text += QStringLiteral("%1%2\n").arg(prefix, line);
    }
    return text;
}

QString wrapText(const QString &text, int width, const QString &lineBreak)
{
    QString result = text;
    // Positions count in the text given; a longer break moves the rest of the result.
    qsizetype shift = 0;
    qsizetype count = 0;
    qsizetype blank = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (count > width && blank > 0) {
            result.replace(blank + shift, 1, lineBreak);
            shift += lineBreak.size() - 1;
            count = i - blank - 1;
            blank = -1;
        }
        const QChar character = text.at(i);
        if (character == QLatin1Char(' ')) {
            blank = i;
            ++count;
        } else if (character == QLatin1Char('\n')) {
            count = 0;
            blank = -1;
        } else {
            ++count;
        }
    }
    return result;
}

} // namespace norda::config_toolkit::codegen
