#include "queryapi/app/ignorerules.h"

#include "queryapi/app/projectinfo.h"
#include "queryapi/app/projectsearch.h"
#include "queryapi/queryapierror.h"
#include "queryapi/wholefileread.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>

namespace varentek::lvx::lvxqueryapi {

namespace {

QString ignoreRuleText(const char *text)
{
    return QCoreApplication::translate("", text);
}

void addExistingPath(UniqueFileList &list, const QString &text, const QDir &base)
{
    const QFileInfo entry(resolveProjectPath(text, base));
    if (entry.exists())
        list.add(entry);
}

} // namespace

void readIgnoreFile(const ProjectInfo &project, const QString &path, UniqueFileList &ignore,
                    QueryAPIErrorList &errors)
{
    const WholeFileRead read = readWholeFile(path, readcaps::argumentText);
    if (!read.ok()) {
        errors.append(QueryAPIError(LoggingLevels::ERROR,
                                    read.failure == WholeFileRead::Failure::Open
                                        ? ignoreRuleText("cannot open file '%1' for reading").arg(path)
                                        : read.describe(path)));
        return;
    }
    const QDir base(QFileInfo(path).absolutePath());
    static const QString searchReference = QStringLiteral("$(SEARCH_");
    for (QString line : textLines(read.bytes)) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        QString text = line;
        if (line.contains(searchReference)) {
            if (!project.expandSearchReference(line, text)) {
                errors.append(QueryAPIError(
                    LoggingLevels::ERROR,
                    ignoreRuleText("the zvignore file '%1' contains a line '%2' that is invalid").arg(path, line)));
                continue;
            }
            if (text.isEmpty())
                continue;
        }
        addExistingPath(ignore, text, base);
    }
}

UniqueFileList readOptPaths(const QJsonValue &opt, const QString &member, const QDir &directory)
{
    UniqueFileList paths;
    const QJsonArray array = opt.toObject().value(member).toArray();
    for (const QJsonValue &element : array) {
        if (element.isString())
            addExistingPath(paths, element.toString(), directory);
    }
    return paths;
}

UniqueFileList readOptIgnore(const QJsonValue &opt, const QDir &directory)
{
    return readOptPaths(opt, QStringLiteral("ignore"), directory);
}

UniqueFileList readOptAddme(const QJsonValue &opt, const QDir &directory)
{
    return readOptPaths(opt, QStringLiteral("addme"), directory);
}

UniqueFileList readOptStopAt(const QJsonValue &opt, const QDir &directory)
{
    return readOptPaths(opt, QStringLiteral("stop-at"), directory);
}

} // namespace varentek::lvx::lvxqueryapi
