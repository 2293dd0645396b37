// Every writer of a board's files against what a cloned application may hold
// where it writes: nothing outside the application is created or changed,
// no file of the board is lost, and each refusal names its path.
#include "queryapi/bsp/bspjson.h"
#include "queryapi/bsp/bspmakefile.h"
#include "queryapi/bsp/bsptemplatefiles.h"
#include "queryapi/queryapierror.h"
#include "support/queryapi/errorlines.h"
#include "support/queryapi/hostileentries.h"
#include "support/queryapi/toolsfolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>

using namespace varentek::lvx::lvxqueryapi;
using lvxtest::errorLines;
using lvxtest::HostileEntry;
using lvxtest::writeTextFile;

namespace {

// Reads through whatever stands at the path, links included. A file that cannot be opened gives
// "<missing>", so a lost file shows up differently from an empty one when a check fails.
QByteArray boardBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// One writer of a board's files: where the hostile entry goes, what the
// writer finds besides it, the write, and the entries it writes over or
// beside (it refuses the others).
struct BoardWriter
{
    const char *name;
    // Below the board; a 250-byte file name replaces "%L" in the LongName case.
    QString target;
    // May be empty. When set, it runs before the hostile entry is placed and before the snapshots,
    // so what it writes belongs to the state a refusal must preserve.
    std::function<void(const QString &board, const QString &target)> prepare;
    // The returned bool is compared with whether `accepted` lists the entry, so a write that
    // wrongly succeeds fails the test just as a wrong refusal does.
    std::function<bool(const QDir &board, const QDir &templates, const QString &target, QueryAPIErrorList &errors)>
        write;
    // Decides both the expected result of `write` and which checks follow: `check` for a listed
    // entry, an unchanged board and a named path for the others. No writer lists LinkedFolder.
    QList<HostileEntry> accepted;
    // What the board holds afterwards when the write was accepted.
    std::function<void(const QString &board, const QString &target, HostileEntry entry)> check;
};

const QList<HostileEntry> replacedEntriesOnly{HostileEntry::HardLinkToUsersFile, HostileEntry::NameNotUtf8,
                                              HostileEntry::LongName};
// Every entry but a linked folder: a backup name that stands is moved aside
// or skipped, never written through.
const QList<HostileEntry> allButALinkedFolder{HostileEntry::DanglingLink,        HostileEntry::LinkToUsersFile,
                                              HostileEntry::NamedPipe,           HostileEntry::HardLinkToUsersFile,
                                              HostileEntry::NameNotUtf8,         HostileEntry::LongName};

// Whether an entry of the snapshot starts with `start`.
bool holdsEntry(const QList<QByteArray> &snapshot, const QByteArray &start)
{
    // Snapshot entries begin with the path, followed by a space, as in "caf\xe9.txt file latin". A
    // caller that wants one exact name ends `start` with that space; one that wants a family of
    // names, such as ".lvx-", leaves it off.
    return std::any_of(snapshot.cbegin(), snapshot.cend(),
                       [&](const QByteArray &entry) { return entry.startsWith(start); });
}

// Builds a set of one file: the path below the board, paired with the absolute path of the
// template it comes from. Calling it with "old.c" and "new.c" for the same target describes one
// update.
BspTemplateFiles update(const QDir &templates, const QString &target, const char *source)
{
    return {{target, templates.absoluteFilePath(source)}};
}

} // namespace

TEST(BoardWriters, NeverReachOutsideTheApplicationNorLoseAFile)
{
    const BoardWriter writers[] = {
        {"bsp.mk", "bsp.mk", {},
         [](const QDir &board, const QDir &, const QString &, QueryAPIErrorList &errors) {
             // The board starts with "DEVICE:=A", so finding B afterwards proves that the write
             // took place.
             BspMakefile makefile = BspMakefile::parse("DEVICE:=B\n");
             return writeBspMakefile(board, makefile, errors);
         },
         replacedEntriesOnly,
         [](const QString &board, const QString &, HostileEntry) {
             EXPECT_EQ(boardBytes(board + "/bsp.mk"), "DEVICE:=B\n");
         }},
        {"props.json", "props.json", {},
         [](const QDir &board, const QDir &, const QString &, QueryAPIErrorList &errors) {
             BspJson json(&errors);
             // The chain stops at the first failure, so a description that cannot be read is never
             // written. The starting file has no "5.50.0", which makes that text proof of the
             // write.
             return json.read(board.filePath("props.json")) && json.setMinTools("5.50.0") && json.write();
         },
         // Read before it is written: a hard link's bytes are no description.
         {HostileEntry::NameNotUtf8, HostileEntry::LongName},
         [](const QString &board, const QString &, HostileEntry) {
             EXPECT_TRUE(boardBytes(board + "/props.json").contains("5.50.0"));
         }},
        {"a template copy", "src/%L",
         {},
         [](const QDir &board, const QDir &templates, const QString &target, QueryAPIErrorList &errors) {
             // The template holds "new $$TARGET_MPN$$"; with "MCU" passed here the copy must read
             // "new MCU", so the check covers the substitution as well as the write.
             return copyTemplateFile(board, templates.filePath("new.c"), target, "MCU", errors);
         },
         replacedEntriesOnly,
         [](const QString &board, const QString &target, HostileEntry) {
             EXPECT_EQ(boardBytes(board + "/" + target), "new MCU");
         }},
        {"a template update over the board file", "src/%L",
         {},
         [](const QDir &board, const QDir &templates, const QString &target, QueryAPIErrorList &errors) {
             return updateTemplateFiles(board, update(templates, target, "old.c"), update(templates, target, "new.c"),
                                        "MCU", errors);
         },
         replacedEntriesOnly,
         [](const QString &board, const QString &target, HostileEntry entry) {
             EXPECT_EQ(boardBytes(board + "/" + target), "new MCU");
             // The board file's own bytes are kept: a hard link's are the user's.
             if (entry == HostileEntry::HardLinkToUsersFile) {
                 EXPECT_EQ(boardBytes(board + "/" + target + ".bak"), "the user's own");
             }
         }},
        {"a template update's backup", "src/%L.bak",
         [](const QString &board, const QString &target) {
             // Chopping four characters removes ".bak": "src/a.c.bak" becomes "src/a.c". The text
             // "edited" differs from the old template's "old", so the file counts as changed by
             // the user and must be backed up.
             writeTextFile(board + "/" + target.chopped(4), "edited");
         },
         [](const QDir &board, const QDir &templates, const QString &target, QueryAPIErrorList &errors) {
             const QString file = target.chopped(4);
             return updateTemplateFiles(board, update(templates, file, "old.c"), update(templates, file, "new.c"),
                                        "MCU", errors);
         },
         allButALinkedFolder,
         [](const QString &board, const QString &target, HostileEntry entry) {
             const QString file = board + "/" + target.chopped(4);
             EXPECT_EQ(boardBytes(file), "new MCU");
             EXPECT_EQ(boardBytes(file + ".bak"), "edited");
             // What stood there is kept as it was, beside it.
             if (entry != HostileEntry::NameNotUtf8 && entry != HostileEntry::LongName) {
                 // For "src/a.c.bak" this looks for "src/a.c.bak.1 ". The final space keeps a name
                 // such as "src/a.c.bak.10" from matching. The badly encoded file is left out
                 // because it stands under its own name, which the loop below checks.
                 EXPECT_TRUE(holdsEntry(lvxtest::treeSnapshot(board), QFile::encodeName(target) + ".1 "));
             }
         }},
        {"a template update's former backups", "src/a.c.bak.1",
         [](const QString &board, const QString &target) {
             // Sets up a chain of backups: "edited" must move to .bak, "edited before" from .bak
             // to .bak.1, and the hostile entry from .bak.1 to .bak.2.
             writeTextFile(board + "/src/a.c", "edited");
             writeTextFile(board + "/src/a.c.bak", "edited before");
             // The target has no "%L", so its name is the same in every case and the paths above
             // can be literal; LongName lengthens only the board's folder here.
             Q_UNUSED(target);
         },
         [](const QDir &board, const QDir &templates, const QString &, QueryAPIErrorList &errors) {
             return updateTemplateFiles(board, update(templates, "src/a.c", "old.c"),
                                        update(templates, "src/a.c", "new.c"), "MCU", errors);
         },
         allButALinkedFolder,
         [](const QString &board, const QString &, HostileEntry entry) {
             EXPECT_EQ(boardBytes(board + "/src/a.c"), "new MCU");
             EXPECT_EQ(boardBytes(board + "/src/a.c.bak"), "edited");
             EXPECT_EQ(boardBytes(board + "/src/a.c.bak.1"), "edited before");
             // What stood there moved down one, as it was.
             if (entry != HostileEntry::NameNotUtf8 && entry != HostileEntry::LongName) {
                 EXPECT_TRUE(holdsEntry(lvxtest::treeSnapshot(board), "src/a.c.bak.2 "));
             }
         }},
    };

    for (const BoardWriter &writer : writers) {
        // Each pair of writer and entry gets a new temporary folder, so nothing left by one case
        // can affect the next. A failed ASSERT ends the whole test, while a failed EXPECT lets the
        // remaining pairs run.
        for (const lvxtest::HostileCase &hostile : lvxtest::hostileCases) {
            SCOPED_TRACE(std::string(writer.name) + ", " + hostile.name);
            QTemporaryDir root;
            ASSERT_TRUE(root.isValid());
            const bool longNames = hostile.entry == HostileEntry::LongName;
            const QString app = root.filePath("app");
            const QString board =
                app + "/bsps/" + (longNames ? QString::fromLatin1(lvxtest::longName("TARGET_")) : QString("TARGET_B"));
            // Works on a copy because replace() changes the string in place, and the writer's
            // pattern is needed again for the next entry. "src/%L.bak" becomes "src/a.c.bak" in
            // the ordinary cases.
            const QString target =
                QString(writer.target).replace("%L", longNames ? QString::fromLatin1(lvxtest::longName()) : "a.c");
            const QDir templates(root.filePath("t"));
            writeTextFile(templates.filePath("old.c"), "old");
            writeTextFile(templates.filePath("new.c"), "new $$TARGET_MPN$$");
            writeTextFile(board + "/keep.txt", "kept");
            writeTextFile(board + "/bsp.mk", "DEVICE:=A\n");
            writeTextFile(board + "/props.json", R"({"name": "b"})");
            // Calling an empty std::function throws, hence the test.
            if (writer.prepare)
                writer.prepare(board, target);
            const lvxtest::UserFolder user(root.filePath("user"));
            // A linked folder takes the place of "bsps", above the board, so the whole path to the
            // target leads through it. Other entries go at the target itself.
            const QString hostileAt = hostile.entry == HostileEntry::LinkedFolder ? app + "/bsps" : board + "/" + target;
            ASSERT_TRUE(lvxtest::placeHostileEntry(hostile.entry, hostileAt, user));
            // Both snapshots are taken after the entry is placed, so the entry is part of the
            // baseline and only the writer's own changes can make a difference.
            const QList<QByteArray> userBefore = user.snapshot();
            QList<QByteArray> boardBefore = lvxtest::treeSnapshot(board);

            QueryAPIErrorList errors;
            const bool accepted = writer.accepted.contains(hostile.entry);
            EXPECT_EQ(writer.write(QDir(board), templates, target, errors), accepted)
                << errorLines(errors).join('\n').toStdString();

            EXPECT_EQ(user.snapshot(), userBefore) << "nothing outside the application changes";
            // Compared with fixed text, not with the snapshot, so damage done during the setup
            // above is caught too.
            EXPECT_EQ(boardBytes(user.preciousFile()), "the user's own");
            const QList<QByteArray> boardAfter = lvxtest::treeSnapshot(board);
            // Looks in the board's own folder and in "src", the two places where the writers'
            // targets lie.
            EXPECT_FALSE(holdsEntry(boardAfter, ".lvx-") || holdsEntry(boardAfter, "src/.lvx-"))
                << "no temporary file stays";
            EXPECT_EQ(boardBytes(board + "/keep.txt"), "kept");
            if (hostile.entry == HostileEntry::NameNotUtf8) {
                // Takes the target's folder: "src/a.c.bak" gives "src/", and "bsp.mk" gives
                // nothing. The comparison is made in bytes because the name is not valid UTF-8 and
                // might not survive a trip through QString.
                const QByteArray folder = target.contains('/') ? QFile::encodeName(target.section('/', 0, -2)) + '/'
                                                               : QByteArray();
                EXPECT_TRUE(boardAfter.contains(folder + "caf\xe9.txt file latin"));
            }
            if (accepted) {
                writer.check(board, target, hostile.entry);
                continue;
            }
            // Refused: the board stands as it was, and the refusal says where.
            EXPECT_EQ(boardAfter, boardBefore);
            // The refusal must name the entry that stood in the way: for a linked folder that is
            // the link itself, not the file below it. The messages are joined, so any one of them
            // may carry the path.
            const QString named = hostile.entry == HostileEntry::LinkedFolder ? app + "/bsps" : board + "/" + target;
            EXPECT_TRUE(errorLines(errors).join('\n').contains(named)) << errorLines(errors).join('\n').toStdString();
        }
    }
}
