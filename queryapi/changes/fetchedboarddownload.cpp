/*
 * Moves a fetched board's download between its own name and a hidden one inside the libs folder,
 * and finds hidden ones left behind. The hidden name itself stores repository and board folder, so
 * leftovers() can recover both from a directory listing without any other record. Renames never
 * replace an existing entry.
 */
#include "queryapi/changes/fetchedboarddownload.h"

#include "queryapi/app/directorytreeremoval.h"
#include "queryapi/outsidetree.h"

#include <QDir>
#include <QFile>

#include <utility>

namespace varentek::lvx::lvxqueryapi {

namespace {

const QByteArray hiddenSuffix(".installed");
// Neither a repository nor a board name holds it.
constexpr char nameSeparator = '+';

} // namespace

// Repository "kit" and folder "TARGET_A" give ".kit+TARGET_A.installed". m_hiddenName is built
// from m_name, so m_name must stay declared first.
FetchedBoardDownload::FetchedBoardDownload(const OutsideTree &libs, const QString &repoName,
                                           const QString &boardFolder, StagedBoardFolder::TreeRemover removeTree)
    : m_libs(libs)
    , m_removeTree(std::move(removeTree))
    , m_name(QFile::encodeName(repoName))
    , m_hiddenName('.' + m_name + nameSeparator + QFile::encodeName(boardFolder) + hiddenSuffix)
{
}

QString FetchedBoardDownload::path() const
{
    return m_libs.pathOf(m_name);
}

QString FetchedBoardDownload::hiddenPath() const
{
    return m_libs.pathOf(m_hiddenName);
}

bool FetchedBoardDownload::isDownloaded() const
{
    return m_libs.type(m_name) == TreeEntryType::Folder;
}

bool FetchedBoardDownload::isHidden() const
{
    // An entry of whatever type counts, unlike isDownloaded(), which demands a folder.
    return m_libs.type(m_hiddenName) != TreeEntryType::Missing;
}

TreeResult FetchedBoardDownload::hide() const
{
    return m_libs.rename(m_name, m_hiddenName, TreeRenameMode::NoReplace);
}

TreeResult FetchedBoardDownload::restore() const
{
    if (m_libs.type(m_name) == TreeEntryType::Missing)
        return m_libs.rename(m_hiddenName, m_name, TreeRenameMode::NoReplace);
    QString why;
    if (!removeHidden(why))
        return TreeResult::failure(hiddenPath(), why);
    return {};
}

bool FetchedBoardDownload::removeHidden(QString &why) const
{
    QString text;
    if (m_removeTree(QDir(hiddenPath()), text) == TreeRemoved)
        return true;
    // Callers get the path at least when the remover gives no reason; on success `why` is left
    // untouched.
    why = text.isEmpty() ? hiddenPath() : text;
    return false;
}

QList<FetchedBoardDownload::Leftover> FetchedBoardDownload::leftovers(const OutsideTree &libs)
{
    QList<Leftover> found;
    for (const TreeEntry &entry : libs.list({})) {
        if (!entry.name.startsWith('.') || !entry.name.endsWith(hiddenSuffix))
            continue;
        // Cuts the leading dot and the suffix: ".kit+TARGET_A.installed" has 23 bytes, and the 12
        // from offset 1 are "kit+TARGET_A".
        const QList<QByteArray> parts = entry.name.mid(1, entry.name.size() - 1 - hiddenSuffix.size()).split(nameSeparator);
        // Names with no separator, more than one, or an empty half were not built by this scheme
        // and are passed over.
        if (parts.size() == 2 && !parts[0].isEmpty() && !parts[1].isEmpty())
            found.append({QFile::decodeName(parts[0]), QFile::decodeName(parts[1])});
    }
    return found;
}

} // namespace varentek::lvx::lvxqueryapi
