/*
 * Reads, writes, deletes and collects request files, each holding one line of the form
 * URL#commit#location. Single reads and folder scans share one parser, which checks the location
 * before it makes a request. Writing and deleting work relative to a tree folder, so that a link
 * cannot carry them outside it. Failures are appended to the caller's error list and signalled by
 * false or an empty pointer, and a scan with a failed file hands out no requests at all.
 */
#include "queryapi/app/assetrequestfiles.h"

#include "queryapi/contentpathcheck.h"
#include "queryapi/outsidetreesteps.h"
#include "queryapi/queryapierror.h"
#include "queryapi/wholefileread.h"
#include "queryapi/wholefilewrite.h"

#include <QCoreApplication>
#include <QFile>
#include <QMap>
#include <QUrl>

#include <utility>
#include <vector>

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
    // Blank lines do not count, so the newline that writeLvxFile() puts at the end does not look
    // like a second line.
    QStringList lines;
    for (const QString &text : textLines(bytes)) {
        const QString line = text.trimmed();
        if (!line.isEmpty())
            lines.append(line);
    }
    return lines;
}

} // namespace

namespace {

// The request that the bytes of the request file at `filePath` hold.
AssetRequestPtr requestFromLvxBytes(const QByteArray &bytes, const QString &filePath, bool direct,
                                    QueryAPIErrorList &errors)
{
    const QStringList lines = requestLines(bytes);
    if (lines.isEmpty()) {
        reportRequestFileError(errors, requestFileText("LVX file '%1' is an empty file").arg(filePath));
        return {};
    }
    if (lines.size() > 1) {
        reportRequestFileError(
            errors, requestFileText("LVX file '%1' contains more than a single line of information").arg(filePath));
        return {};
    }
    // "lvx:core#1.2#$$LOCAL$$/libs/core" gives the URL, the commit and the location. Empty parts
    // are kept and counted, so an empty URL gets past this test and is refused by the next one.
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
    // The check works on the same name and path that the request will store, since create()
    // derives them from this text with the same functions. The empty name is tested first because
    // it means the text names no asset.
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
    // Set last, on a request that passed all checks, so a source file always belongs to a line
    // that could be read.
    request->setSourceFile(filePath);
    return request;
}

} // namespace

AssetRequestPtr readLvxFile(const QString &filePath, bool direct, QueryAPIErrorList &errors)
{
    const WholeFileRead read = readWholeFile(filePath, readcaps::argumentText);
    if (!read.ok()) {
        // Only a failure to open has its own wording; the others, such as a file that is too
        // large, are described by the read result.
        reportRequestFileError(errors, read.failure == WholeFileRead::Failure::Open
                                           ? requestFileText("cannot open LVX file '%1' for reading").arg(filePath)
                                           : read.describe(filePath));
        return {};
    }
    return requestFromLvxBytes(read.bytes, filePath, direct, errors);
}

bool writeLvxFile(const AssetRequest &request, const ManifestDb &db, const QDir &tree, const QDir &directory,
                  int requestFileKind, QueryAPIErrorList &errors)
{
    const QString directoryPath = directory.absolutePath();
    // The folder is made before the file and may remain even when a later step fails. A refusal
    // because of a link gives one error, any other failure two: the folder and the cause.
    if (const TreeResult made = makeFoldersInTree(tree.absolutePath(), directoryPath); !made.ok()) {
        if (made.refused) {
            reportRequestFileError(errors, requestFileText("cannot create lvx file in '%1': refused, the folder leads "
                                                           "out of %2 through a link")
                                               .arg(directoryPath, tree.absolutePath()));
        } else {
            reportRequestFileError(errors, requestFileText("cannot create libs folder '%1'").arg(directoryPath));
            reportRequestFileError(errors, made.describe());
        }
        return false;
    }
    const QString filePath
        = directoryPath + QLatin1Char('/') + request.repoName() + lvxFileSuffix(requestFileKind);
    const QByteArray line = (request.lvxLine(db) + QLatin1Char('\n')).toUtf8();
    // Must come before the write: the file name is built from the repository name, and the line
    // would record a location that the reader refuses.
    if (!request.hasSafeLocation()) {
        reportRequestFileError(errors, requestFileText("cannot create lvx file '%1'").arg(filePath));
        return false;
    }
    // Written through the tree and not by plain path, so the rule about links holds for the file
    // as well as for its folder.
    const WholeFileResult written = writeWholeFileInTree(tree, filePath, line);
    if (!written.ok()) {
        reportRequestFileError(errors, requestFileText("cannot create lvx file '%1'").arg(filePath));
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
    // Only the name is checked here, because the file's path is made of the folder, the name and
    // the suffix; the request's own location plays no part.
    if (!isSafePathSegment(request.repoName())) {
        reportRequestFileError(errors, requestFileText("cannot delete file '%1'").arg(filePath));
        return false;
    }
    // A folder of the tree that leads out through a link would have a file
    // of the user's deleted: the file is removed through the tree's handle.
    const OutsideTree opened = OutsideTree::open(tree.absolutePath());
    const std::optional<QByteArray> relative = OutsideTree::relativeNameOf(tree.absolutePath(), filePath);
    TreeResult reached;
    // The folder is opened only to learn through `reached` whether the way there was refused.
    // Another failure, such as a missing folder, is left to the check of the entry below.
    if (relative)
        opened.folder(OutsideTree::folderOf(*relative), &reached);
    // A file with no name relative to the tree is treated like one behind a link. This test also
    // guards the dereferences of `relative` that follow.
    if (!relative || reached.refused) {
        reportRequestFileError(errors, requestFileText("cannot delete file '%1': refused, the folder leads out of %2 "
                                                       "through a link")
                                           .arg(filePath, tree.absolutePath()));
        return false;
    }
    const TreeEntryType standing = opened.type(*relative);
    // Only a file or a link may be removed, so a folder that happens to bear the name stays. A
    // file that is already gone counts as a failure.
    if ((standing != TreeEntryType::File && standing != TreeEntryType::Link) || !opened.remove(*relative).ok()) {
        reportRequestFileError(errors, requestFileText("cannot delete file '%1'").arg(filePath));
        return false;
    }
    return true;
}

bool scanLvxxFiles(const QDir &directory, AssetRequestList &requests, QueryAPIErrorList &errors,
                   qsizetype entryLimit)
{
    // Cleared first, so every early return leaves the caller with an empty list instead of old
    // requests.
    requests.clear();
    // Two files for the same asset name leave one request, the one read later. The map also puts
    // the result in order of asset name.
    QMap<QString, AssetRequestPtr> byAssetName;
    bool allRead = true;
    const OutsideTree tree = OutsideTree::open(directory.absolutePath());
    // Request files anywhere below the folder; links are neither read nor
    // entered. A loop over a stack of the folders being listed: the nesting
    // and the number of entries are the tree's to choose, so a folder past
    // outsideTreeDepthLimit levels, or more than `entryLimit` entries in
    // all, fail the scan.
    struct Level
    {
        // Path from the scanned folder in raw bytes; empty for that folder itself.
        QByteArray relative;
        QList<TreeEntry> entries;
        // Index of the entry to look at next, so that a folder resumes where it stopped once a
        // subfolder is done.
        qsizetype next = 0;
    };
    qsizetype listed = 0;
    // The entries of `folder`, charged to the scan; false past its bound.
    const auto listFolder = [&](const QByteArray &folder, QList<TreeEntry> &entries) {
        entries = tree.list(folder);
        // Counts every entry of every folder, not just request files. With a limit of 10, a folder
        // of 6 entries and a subfolder of 5 make 11 and end the scan; exactly 10 still pass.
        listed += entries.size();
        if (listed <= entryLimit)
            return true;
        reportRequestFileError(errors, requestFileText("%1: more than %2 entries to look through for request files")
                                           .arg(tree.rootPath(), QString::number(entryLimit)));
        return false;
    };
    std::vector<Level> open(1);
    if (!listFolder({}, open.back().entries))
        return false;
    while (!open.empty()) {
        Level &level = open.back();
        if (level.next == level.entries.size()) {
            open.pop_back();
            continue;
        }
        // The index moves on before a subfolder is pushed; otherwise the scan would enter the same
        // subfolder again on its return.
        const TreeEntry &entry = level.entries[level.next++];
        const QByteArray name = OutsideTree::join(level.relative, entry.name);
        if (entry.type == TreeEntryType::Folder) {
            // The stack holds the scanned folder too, so its size is the depth this subfolder
            // would have. With a limit of 2, folders one and two levels down are entered and a
            // third level fails.
            if (qsizetype(open.size()) > outsideTreeDepthLimit) {
                reportRequestFileError(errors,
                                       TreeResult::failure(tree.pathOf(name), outsideTreeDepthText()).describe());
                return false;
            }
            QList<TreeEntry> below;
            if (!listFolder(name, below))
                return false;
            // Nothing of `level` is used past this push, which may move it.
            open.push_back({name, std::move(below), 0});
        } else if (entry.type == TreeEntryType::File && entry.name.toLower().endsWith(".lvxx")) {
            // Read by its raw name: a name that is no UTF-8 has no other.
            QByteArray bytes;
            const TreeResult read = tree.readWhole(name, readcaps::argumentText, bytes);
            // Requests from dependency files are indirect, hence the false.
            const AssetRequestPtr request
                = read.ok() ? requestFromLvxBytes(bytes, tree.pathOf(name), false, errors) : nullptr;
            // Only a failed read is reported here; the parser has already reported the lines it
            // refuses.
            if (!read.ok())
                reportRequestFileError(errors, read.describe());
            // A bad file does not stop the loop, so one scan reports every bad file it comes to,
            // whereas passing a limit ends it at once.
            if (request)
                byAssetName.insert(request->assetName(), request);
            else
                allRead = false;
        }
    }
    // All or nothing: a partial list could be mistaken for the full set of dependencies.
    if (!allRead)
        return false;
    requests = byAssetName.values();
    return true;
}

bool readLvxxRequests(const QDir &directory, QList<std::shared_ptr<const AssetRequest>> &requests,
                      QueryAPIErrorList &errors)
{
    AssetRequestList read;
    // After a failed scan `read` is empty, so the caller's list ends up empty too.
    const bool ok = scanLvxxFiles(directory, read, errors);
    requests.clear();
    // The pointers are copied, not the requests; this only adds const to what they point to.
    for (const AssetRequestPtr &request : read)
        requests.append(request);
    return ok;
}

} // namespace varentek::lvx::lvxqueryapi
