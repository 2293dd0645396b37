#pragma once

#include <QDir>
#include <QHash>
#include <QString>

#include <functional>

namespace varentek::lvx::lvxqueryapi {

class QueryAPIErrorList;

// Destination inside a board folder (as the template writes it) to the
// absolute path of the template's source file.
using BspTemplateFiles = QHash<QString, QString>;

// The two hint lines that follow a missing template file.
void reportOldTemplateHint(QueryAPIErrorList &errors);
// "The file %1 did not exist." and the hint when `path` is not a file.
bool checkTemplateFileExists(const QString &path, QueryAPIErrorList &errors);
// Every source of both maps, the first map first; stops at the first missing one.
bool checkTemplateFiles(const BspTemplateFiles &files, const BspTemplateFiles &moreFiles, QueryAPIErrorList &errors);

// Copies `source` to `destination` below `bspDir` (folders made as needed),
// every "$$TARGET_MPN$$" of its bytes replaced by `mpn`, whole or not at all.
// The board's files are written through its application's tree
// (openBoardWriteTree): a destination that would leave `bspDir` by its text
// or lead through a link is refused, and so is a link, folder or special file
// at the destination itself. Each failure is reported with its path.
bool copyTemplateFile(const QDir &bspDir, const QString &source, const QString &destination, const QString &mpn,
                      QueryAPIErrorList &errors);

// Replaces the files one template evaluation put into the board with those
// of another: a board file whose bytes differ from what its old template
// source put there (its part number `oldMpn` filled in, `mpn` when empty),
// edited by hand or left by an older template, is first backed up as
// "<file>.bak", with a WARNING; the former backups move to "<file>.bak.1"
// and on, a few kept. A board file equal to its new source's output stays;
// one with a new source is replaced whole by the copy, so a failed copy
// keeps it; the rest are deleted once their due backup is written. A board
// file that a new source replaces but no old entry names (the user's own
// file, or old files not given) is backed up the same way unless the copy
// writes the very same bytes. An old source that cannot be compared (gone,
// unreadable, or refused as an outside file by readWholeFile) counts as
// differing. A board file refused so, one that is there but cannot be read,
// or that is a link, is reported and neither deleted nor replaced.
// The steps follow a journal (see the source), so that an update stopped at
// any step by a kill or a full disk is completed by the next one.
// Destinations that leave the board folder (as copyTemplateFile checks)
// refuse the whole update before anything is touched. False when a
// destination is refused, or a backup or copy failed (the others are still
// done). Callers that want missing sources refused first run
// checkTemplateFiles.
bool updateTemplateFiles(const QDir &bspDir, const BspTemplateFiles &oldFiles, BspTemplateFiles newFiles,
                         const QString &mpn, QueryAPIErrorList &errors, const QString &oldMpn = QString());

// Runs `hook` before each change that a template copy or update makes on
// disk (a write, rename or removal), so that a test can stop it between any
// two of them; an empty hook runs nothing.
void setTemplateFileStepHookForTesting(std::function<void()> hook);

} // namespace varentek::lvx::lvxqueryapi
