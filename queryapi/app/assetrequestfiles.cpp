#include "queryapi/app/assetrequestfiles.h"

#include "queryapi/contentpathcheck.h"
#include "queryapi/queryapierror.h"
#include "queryapi/wholefileread.h"
#include "queryapi/wholefilewrite.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QUrl>

namespace varentek::lvx::lvxqueryapi {

namespace {

void reportRequestFileError(QueryAPIErrorList &errors, const QString &message)
{
    errors.append(QueryAPIError(LoggingLevels::ERROR, message));
}

QString requestFileText(const char *text)
{
    return QCoreApplication::translate("", text);
}

// The non-empty lines of a request file, trimmed.
QStringList requestLines(const QByteArray &bytes)
{
    QStringList lines;
    for (const QString &text : textLines(bytes)) {
        const QString line = text.trimmed();
        if (!line.isEmpty())
            lines.append(line);
    }
    return lines;
}

} // namespace

AssetRequestPtr readLvxFile(const QString &filePath, bool direct, QueryAPIErrorList &errors)
{
    const WholeFileRead read = readWholeFile(filePath, readcaps::argumentText);
    if (!read.ok()) {
        reportRequestFileError(errors, read.failure == WholeFileRead::Failure::Open
                                           ? requestFileText("cannot open LVX file '%1' for reading").arg(filePath)
                                           : read.describe(filePath));
        return {};
    }
    const QStringList lines = requestLines(read.bytes);
    if (lines.isEmpty()) {
        reportRequestFileError(errors, requestFileText("LVX file '%1' is an empty file").arg(filePath));
        return {};
    }
    if (lines.size() > 1) {
        reportRequestFileError(
            errors, requestFileText("LVX file '%1' contains more than a single line of information").arg(filePath));
        return {};
    }
    const QStringList parts = lines.first().split(QLatin1Char('#'));
    if (parts.size() != 3) {
        reportRequestFileError(errors, requestFileText("error creating asset request from file '%1' - expected three "
                                                  "parts separated by the '#' character")
                                           .arg(filePath));
        return {};
    }
    if (!QUrl(parts.at(0), QUrl::TolerantMode).isValid()) {
        reportRequestFileError(
            errors,
            requestFileText("error creating asset request from file '%1' - the first part of the url, '%2' is not a "
                       "valid URI")
                .arg(filePath, parts.at(0)));
        return {};
    }
    // The names and paths of a request file become folders that are later
    // written and deleted: they must stay where their kind puts them.
    const QString &location = parts.at(2);
    const int kind = AssetRequest::locationKindOf(location);
    const QString name = AssetRequest::nameFromLocation(kind, location);
    if (name.isEmpty()
        || !AssetRequest::isSafeLocation(kind, name, AssetRequest::splitLocation(location, kind, name))) {
        reportRequestFileError(
            errors,
            requestFileText("error creating asset request from file '%1' - location is not valid: '%2'")
                .arg(filePath, location));
        return {};
    }
    AssetRequestPtr request = AssetRequest::create(parts.at(0), parts.at(1), location, direct);
    if (!request) {
        reportRequestFileError(
            errors, requestFileText("error creating asset request from file '%1' - asset request is not valid: %2#%3#%4")
                        .arg(filePath, parts.at(0), parts.at(1), location));
        return {};
    }
    request->setSourceFile(filePath);
    return request;
}

bool writeLvxFile(const AssetRequest &request, const ManifestDb &db, const QDir &tree, const QDir &directory,
                  int requestFileKind, QueryAPIErrorList &errors)
{
    const QString directoryPath = directory.absolutePath();
    if (!mayMakeFolderInTree(tree.absolutePath(), directoryPath)) {
        reportRequestFileError(errors, requestFileText("cannot create lvx file in '%1': refused, the folder leads out "
                                                       "of %2 through a link")
                                           .arg(directoryPath, tree.absolutePath()));
        return false;
    }
    if (!QDir().mkpath(directoryPath)) {
        reportRequestFileError(errors, requestFileText("cannot create libs folder '%1'").arg(directoryPath));
        return false;
    }
    const QString filePath
        = directoryPath + QLatin1Char('/') + request.repoName() + lvxFileSuffix(requestFileKind);
    const QByteArray line = (request.lvxLine(db) + QLatin1Char('\n')).toUtf8();
    if (!request.hasSafeLocation()) {
        reportRequestFileError(errors, requestFileText("cannot create lvx file '%1'").arg(filePath));
        return false;
    }
    const WholeFileResult written = writeWholeFileInTree(tree, filePath, line);
    if (!written.ok()) {
        reportRequestFileError(errors, requestFileText("cannot create lvx file '%1'").arg(filePath));
        if (written.failedStep == WholeFileStep::Refused)
            reportRequestFileError(errors, written.describe(filePath));
        return false;
    }
    return true;
}

bool AssetRequest::deleteFile(const AssetRequest &request, const QDir &tree, const QDir &directory,
                              int requestFileKind, QueryAPIErrorList &errors)
{
    const QString filePath
        = directory.absolutePath() + QLatin1Char('/') + request.repoName() + lvxFileSuffix(requestFileKind);
    // A folder of the tree that leads out through a link would have a file
    // of the user's deleted.
    if (!resolvesInsideFolder(tree.absolutePath(), directory.absolutePath())) {
        reportRequestFileError(errors, requestFileText("cannot delete file '%1': refused, the folder leads out of %2 "
                                                       "through a link")
                                           .arg(filePath, tree.absolutePath()));
        return false;
    }
    if (!isSafePathSegment(request.repoName()) || !QFile::remove(filePath)) {
        reportRequestFileError(errors, requestFileText("cannot delete file '%1'").arg(filePath));
        return false;
    }
    return true;
}

bool scanLvxxFiles(const QDir &directory, AssetRequestList &requests, QueryAPIErrorList &errors)
{
    requests.clear();
    QMap<QString, AssetRequestPtr> byAssetName;
    bool allRead = true;
    QDirIterator files(directory.absolutePath(), {QStringLiteral("*.lvxx")},
                       QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString filePath = files.next();
        if (const AssetRequestPtr request = readLvxFile(filePath, false, errors))
            byAssetName.insert(request->assetName(), request);
        else
            allRead = false;
    }
    if (!allRead)
        return false;
    requests = byAssetName.values();
    return true;
}

bool readLvxxRequests(const QDir &directory, QList<std::shared_ptr<const AssetRequest>> &requests,
                      QueryAPIErrorList &errors)
{
    AssetRequestList read;
    const bool ok = scanLvxxFiles(directory, read, errors);
    requests.clear();
    for (const AssetRequestPtr &request : read)
        requests.append(request);
    return ok;
}

} // namespace varentek::lvx::lvxqueryapi
