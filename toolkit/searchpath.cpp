/*
 * Puts folders in front of PATH, either as a new text for a caller or written into this process's
 * own environment. Both functions decode PATH from its native bytes, check every folder before
 * joining it and hand back a translated text on failure, so no caller sees a partly changed PATH.
 */
#include "toolkit/searchpath.h"

#include "queryapi/nativepath.h"
#include "queryapi/platform.h"

#include <QCoreApplication>

namespace varentek::lvx::shared_toolkit {

namespace {

const char pathVariable[] = "PATH";

// An empty element in PATH would mean the current folder, so nothing is
// appended to the folders when PATH is empty or unset.
QString joinInFront(const QString &front, const QString &path)
{
    if (path.isEmpty())
        return front;
    return front + QDir::listSeparator() + path;
}

} // namespace

ToolkitResult<QString> pathWithDirectories(const QList<QDir> &directories)
{
    QString path = lvxqueryapi::fromNativeBytes(qgetenv(pathVariable));
    // Each folder goes in front of the text built so far, so with ":" as separator the folders /a,
    // /b and the PATH /usr/bin give "/b:/a:/usr/bin".
    for (const QDir &directory : directories) {
        if (!directory.exists()) {
            return ToolkitStatus::failure(
                QCoreApplication::translate("shared_toolkit", "Failed to locate path \"%1\".")
                    .arg(directory.path()));
        }
        if (!lvxqueryapi::isSearchPathFolder(directory.absolutePath()))
            return ToolkitStatus::failure(lvxqueryapi::unsearchableFolderText(directory.absolutePath()));
        path = joinInFront(directory.absolutePath(), path);
    }
    return path;
}

QString prependShellToPath(QDir toolsDirectory)
{
    // The folder is passed by value, and cd moves it only on success, so the message names the
    // last folder reached and the caller's QDir stays put.
    if (!toolsDirectory.cd(QStringLiteral("norda-shell")) || !toolsDirectory.cd(QStringLiteral("bin"))) {
        return QCoreApplication::translate("shared_toolkit", "Failed to locate norda-shell in \"%1\".")
            .arg(toolsDirectory.path());
    }
    if (!lvxqueryapi::isSearchPathFolder(toolsDirectory.absolutePath()))
        return lvxqueryapi::unsearchableFolderText(toolsDirectory.absolutePath());
    const QString path = lvxqueryapi::fromNativeBytes(qgetenv(pathVariable));
    qputenv(pathVariable, lvxqueryapi::toNativeBytes(joinInFront(toolsDirectory.absolutePath(), path)));
    return {};
}

} // namespace varentek::lvx::shared_toolkit
