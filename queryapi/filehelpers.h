#pragma once

#include "queryapi/fileidentity.h"

#include <QByteArray>
#include <QChar>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QHashFunctions>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace varentek::lvx::lvxqueryapi {

class OutsideTree;
struct TreeResult;
class QueryAPIError;

// True when both paths name the same file: equal texts, the same file
// identity, or (for paths that do not exist) the same absolute path.
bool isSamePath(const QString &a, const QString &b);

// Copies the tree below `source` into `destination`, creating it
// (copyFolderTree, where the failure is told). Without `overwrite` an
// existing target entry makes the copy fail; with it, the old entry is
// replaced only by a whole copy. Files copied before a failure stay. A
// missing source copies nothing and succeeds. Links inside the tree are
// copied as links with the same target text and never followed, on either
// side; fifos, sockets and devices are left out.
bool copyDirectoryRecursively(const QDir &source, const QDir &destination, bool overwrite);

using ErrorReporter = std::function<void(const QueryAPIError &)>;

// Renames `from` to `to`, trying up to `attempts` times with `retryDelay`
// between tries; failed tries are reported as WARNING, the final failure as
// ERROR.
bool moveWithRetry(const QString &from, const QString &to, int attempts, const ErrorReporter &reporter,
                   std::chrono::milliseconds retryDelay = std::chrono::milliseconds(500));

// The link's own target text, as written, never resolved; nothing when
// `link` is no link.
std::optional<QByteArray> linkTargetText(const QString &link);

// The address of a link to a local file, HTML-escaped for an href: a path
// with blanks, "#" or a leading "/" still leads back to itself.
QString localFileHref(const QString &path);

// Sets the modification time of an existing file to now.
bool touchFile(const QString &path);

// MD5 of the contents of every regular file below `dir`, in name order
// ignoring case, as 32 lower-case hex digits. Names, sizes and times do not
// count, nor do hidden entries. A link inside the tree adds its target text
// and is never followed; fifos, sockets and devices add nothing. Names are
// listed as raw bytes, so one that is not valid UTF-8 counts too.
// Empty, with the reason in `failure`, when the tree cannot be walked whole
// (a folder nested past outsideTreeDepthLimit levels or one that cannot be
// listed): such a tree's content is unknown, and a caller takes it as
// changed.
QString directoryChecksum(const QDir &dir, TreeResult *failure = nullptr);
TreeResult hashDirectoryContents(const QFileInfo &entry, QCryptographicHash &hash);
// The same for the folder `folder` (empty: the root) of a tree.
QString directoryChecksum(const OutsideTree &tree, const QByteArray &folder = {}, TreeResult *failure = nullptr);
TreeResult hashDirectoryContents(const OutsideTree &tree, const QByteArray &folder, QCryptographicHash &hash);

// The whole file as UTF-8 text, line ends read as line feeds; empty when it
// does not exist, cannot be read, or is refused as an outside file
// (readWholeFile, up to readcaps::plainText).
QString readTextFile(const QString &path);
// The bytes of a text file as readTextFile gives them: UTF-8 unless a
// byte-order mark says otherwise, line ends read as line feeds.
QString decodeTextFile(const QByteArray &bytes);

// Whether one of the file's lines equals `line` exactly; false too for a file
// that readTextFile would refuse.
bool fileContainsLine(const QString &path, const QString &line);

// `name` inside `folder`, joined rather than resolved by QDir, which would
// take a name starting with ":" for a resource path.
QString pathInFolder(const QDir &folder, const QString &name);

// A path typed by a user or read from outside: absolute as it is (cleaned),
// relative below `base`. Joined as text, so that a name starting with ":"
// names a file, not a resource.
QString absolutePathFrom(const QDir &base, const QString &path);

// `path` made absolute from the current folder, as absolutePathFrom does.
// When the current folder's name is no text, a relative path stays relative
// (cleaned): the system follows it from the folder itself, where text
// joined to it would name another folder.
QString absolutePathFromCurrentFolder(const QString &path);

// A path typed by a user, relative to the current folder or absolute, as
// Qt's file classes must be given it: unchanged, except that a name starting
// with ":" (a resource path to Qt) is made a file's path below the current
// folder.
QString userFilePath(const QString &path);

// "Makefile", else "makefile" in `dir`; an empty QFileInfo when neither is a file.
QFileInfo findMakefile(const QDir &dir);

QStringList pathComponents(const QString &path, bool absolute);
QString trimTrailingChar(const QString &text, QChar ch);

// Whether the parent folder lists `dir` by name, ignoring case.
bool directoryListedInParent(const QDir &dir);

// Diagnostic listing of `dir` on the standard error stream.
void printDirectoryListing(const QDir &dir);

} // namespace varentek::lvx::lvxqueryapi
