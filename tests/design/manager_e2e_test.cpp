// The manager against the stand-in server, started through the client from
// the build's tools folder.
#include "designfixture.h"

#include "design/designfilemanager.h"
#include "design/devicemodifier.h"
#include "foundation/records/location.h"
#include "foundation/records/noticefixup.h"
#include "queryapi/outsidedocumentbudget.h"
#include "queryapi/wholefileread.h"
#include "support/queryapi/hostileentries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <algorithm>

namespace lvxtest::design {
namespace {

using norda::config_toolkit::ZvDesignFileManager;
using norda::config_toolkit::ZvExpectedDevices;
using norda::config_toolkit::ZvSelectedDevices;
using norda::config_toolkit::ZvStatus;

// Keeps the order of the devices, so the comparisons below check the order as well as the part
// numbers.
QStringList partNumbers(const ZvSelectedDevices &devices)
{
    QStringList parts;
    for (const auto &device : devices)
        parts.append(device.partNumber);
    return parts;
}

using ManagerEndToEnd = StandinDesignTest;

// Walks one design through its whole life in a single session; each step starts from the state the
// step before has left.
TEST_F(ManagerEndToEnd, OpenSetDevicesUpdateSaveGenerateAndClose)
{
    const QString path = designPath();
    writeDesign(path, {"MCU-1"});
    // Kept to show further down that changes stay in the session until the save.
    const QString original = readFile(path);
    auto manager = makeManager();
    ASSERT_TRUE(manager->openFile(path)) << prompts->lines.join('\n').toStdString();
    noteServerOf(path);
    EXPECT_NE(manager->catalog(), nullptr);
    EXPECT_EQ(partNumbers(manager->selectedDevices()), QStringList{"MCU-1"});

    // Attached after the open, so that devices announced while loading are not counted.
    QSignalSpy devicesChanged(manager.get(), &ZvDesignFileManager::selectedDevicesChanged);
    EXPECT_TRUE(manager->setSelectedDevices(nullptr, {"MCU-1", "CO-2"}).isSuccess());
    EXPECT_EQ(partNumbers(manager->selectedDevices()), QStringList({"MCU-1", "CO-2"}));
    // Two part numbers set in one call make one signal, not one per device.
    EXPECT_EQ(devicesChanged.count(), 1);
    const auto results = manager->updatePersonalities(nullptr, false);
    EXPECT_TRUE(results.isEmpty());
    EXPECT_TRUE(manager->isModified());
    // Only a save writes the design.
    EXPECT_EQ(readFile(path), original);

    // The save also generates code: GeneratedSource is checked before generateCode has been
    // called.
    EXPECT_TRUE(manager->save(false));
    EXPECT_FALSE(manager->isModified());
    EXPECT_TRUE(readFile(path).contains("CO-2"));
    EXPECT_TRUE(QFileInfo::exists(QFileInfo(path).dir().filePath("GeneratedSource/design_config.h")));

    // The folder name is taken relative to the design's own folder, not to the working directory.
    EXPECT_TRUE(manager->generateCode("custom").isSuccess());
    EXPECT_TRUE(QFileInfo::exists(QFileInfo(path).dir().filePath("custom/design_config.c")));

    // Closing drops the catalog as well as the connection, so a catalog pointer taken earlier must
    // not be used after this.
    EXPECT_TRUE(manager->closeFile(true, false));
    EXPECT_EQ(manager->catalog(), nullptr);
    EXPECT_FALSE(manager->isConnected());
    EXPECT_TRUE(prompts->errors().isEmpty()) << prompts->lines.join('\n').toStdString();
}

// The stand-in knows no resources: the device reads come back empty, its
// refusals fail the changes, and undo restores its snapshot.
TEST_F(ManagerEndToEnd, DeviceReadsRefusedChangesAndUndo)
{
    const QString path = designPath();
    writeDesign(path, {"MCU-1"});
    auto manager = makeManager();
    ASSERT_TRUE(manager->openFile(path)) << prompts->lines.join('\n').toStdString();
    noteServerOf(path);
    // QUndoStack accepts a new limit only while it is empty, so this has to come before the first
    // change.
    manager->undoStack()->setUndoLimit(10);

    // The id is read from the open design, so the empty answers below come from a known device
    // that has no such location.
    const QString deviceId = manager->selectedDevices().front().deviceId;
    EXPECT_TRUE(manager->getAvailableLocations(deviceId).empty());
    EXPECT_TRUE(manager->getAliases(deviceId, "L1").isEmpty());
    EXPECT_TRUE(manager->getLockReason(deviceId, "L1").empty());
    EXPECT_TRUE(manager->getPersonalityTemplates(deviceId, "L1").empty());
    EXPECT_FALSE(manager->isLocationEnabled(deviceId, "L1"));
    // The reads above found nothing, and that alone must not show the user an error.
    EXPECT_TRUE(prompts->errors().isEmpty()) << prompts->lines.join('\n').toStdString();

    const auto aliases = manager->setAliases(deviceId, nullptr, "L1", "One", {"a"});
    EXPECT_EQ(aliases.message(), "'setAliases' is not supported by this configuration server.");
    // A refused change leaves no step behind; otherwise the user could undo something that did not
    // happen.
    EXPECT_EQ(manager->undoStack()->count(), 0);

    // A device change as an undo step, undone through the snapshot.
    ASSERT_TRUE(manager->setSelectedDevices(nullptr, {"MCU-1", "CO-2"}).isSuccess());
    EXPECT_EQ(manager->undoStack()->count(), 1);
    EXPECT_EQ(partNumbers(manager->selectedDevices()), QStringList({"MCU-1", "CO-2"}));
    manager->undoStack()->undo();
    EXPECT_EQ(partNumbers(manager->selectedDevices()), QStringList{"MCU-1"});
    // The second round shows that a redone step can be undone again: the redo must leave the
    // snapshot usable.
    manager->undoStack()->redo();
    manager->undoStack()->undo();
    EXPECT_EQ(partNumbers(manager->selectedDevices()), QStringList{"MCU-1"});
    EXPECT_TRUE(prompts->errors().isEmpty()) << prompts->lines.join('\n').toStdString();
    EXPECT_TRUE(manager->closeFile(true, false));
}

// Opening a path where no file stands creates the design when part numbers are expected. A part
// number may be given twice, and each mention adds a device.
TEST_F(ManagerEndToEnd, CreatesADesignWithTheExpectedPartNumbers)
{
    const QString path = designPath();
    auto manager = makeManager(ZvExpectedDevices{"", {}, {"MCU-1", "CO-2", "CO-2"}});
    ASSERT_TRUE(manager->openFile(path)) << prompts->lines.join('\n').toStdString();
    noteServerOf(path);
    const ZvSelectedDevices devices = manager->selectedDevices();
    ASSERT_EQ(devices.size(), 3u);
    // A part number used once is shown as it is. One used more than once gets a counter from 0, so
    // the two CO-2 devices become "CO-2 (0)" and "CO-2 (1)".
    EXPECT_EQ(devices[0].displayName, "MCU-1");
    EXPECT_EQ(devices[1].displayName, "CO-2 (0)");
    EXPECT_EQ(devices[2].displayName, "CO-2 (1)");
    // The file is there without a save, because creating the design writes it.
    EXPECT_TRUE(QFileInfo::exists(path));
}

// With no expected part numbers there is nothing to create a design from. The open fails with the
// command line help and leaves neither a design nor a lock.
TEST_F(ManagerEndToEnd, CreatingWithoutPartNumbersNeedsNoServerAndWritesNothing)
{
    const QString path = designPath();
    auto manager = makeManager();
    EXPECT_FALSE(manager->openFile(path));
    EXPECT_EQ(prompts->errors(),
              QStringList{"File not found on disk; the provided path may be incorrect.\n\nAttempt to create new file "
                          "at provided path failed: No MPN information provided.\nCreating a new configuration file "
                          "requires the following command line options:\n--design <DESIGN_FILE> --check-mpn-list "
                          "<COMMA_SEPARATED_MPN_LIST> [--library <COMMA_SEPARATED_LIST_OF_LIBRARIES>] | "
                          + path});
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(QFileInfo::exists(path + ".lock"));
}

TEST_F(ManagerEndToEnd, CreateLeavesALockedDesignUntouched)
{
    const QString path = designPath();
    writeDesign(path, {"OLD-1"});
    // The lock's text is not in the form a server writes, yet its presence alone is enough to
    // refuse the create.
    lvxtest::writeTextFile(path + ".lock", "someone else's");
    const QString before = readFile(path);
    auto manager = makeManager();
    auto data = std::make_unique<norda::config_toolkit::ZvDesignData>(1, path, QStringList{"NEW-1"}, QStringList{});
    // createFile takes over the data and returns the path of the new design. An empty string means
    // failure, and the reason goes to the prompts.
    EXPECT_EQ(manager->createFile(std::move(data)), QString());
    EXPECT_EQ(prompts->errors(), QStringList{"Cannot create \"" + path + "\" because it already exists and is locked."});
    EXPECT_EQ(readFile(path), before);
    EXPECT_EQ(readFile(path + ".lock"), "someone else's");
}

TEST_F(ManagerEndToEnd, AFailedCreatePutsTheOldDesignBack)
{
    const QString path = designPath();
    writeDesign(path, {"OLD-1"});
    const QString before = readFile(path);
    // The fault makes the server end at its start, after the old design has been moved aside, so
    // the create has something to put back.
    scriptFaults("exit=4");
    auto manager = makeManager();
    auto data = std::make_unique<norda::config_toolkit::ZvDesignData>(1, path, QStringList{"NEW-1"}, QStringList{});
    EXPECT_EQ(manager->createFile(std::move(data)), QString());
    EXPECT_EQ(readFile(path), before);
    // The pattern also matches backups and locks, so this single entry shows that the failed
    // create left neither.
    EXPECT_EQ(QDir(QFileInfo(path).path()).entryList({"design.norda*"}, QDir::Files), QStringList{"design.norda"});
    ASSERT_EQ(prompts->errors().size(), 1);
    EXPECT_TRUE(prompts->errors().first().startsWith("Error loading file. "));
}

// The design that a create replaces is moved aside to the first
// ".backup-N" where nothing stands, a dangling link included (a rename that
// fell back to a copy would write the design through it), and put back in
// one rename when the create fails. Nothing outside the design's folder
// changes, and a name too long for any backup refuses the create.
TEST_F(ManagerEndToEnd, CreateMovesTheDesignAsideOntoNothingThatStands)
{
    using lvxtest::HostileEntry;
    for (const lvxtest::HostileCase &hostile : lvxtest::hostileCases) {
        // The design's folder is the tree: the user's choice, taken as it resolves.
        if (hostile.entry == HostileEntry::LinkedFolder)
            continue;
        SCOPED_TRACE(hostile.name);
        // Each entry gets a folder of its own, so leftovers of one case cannot take a backup name
        // in the next. The user's folder lies beside the design's, where a write through a link
        // would show.
        const QString folder = QStringLiteral("designs-%1").arg(int(hostile.entry));
        const bool longName = hostile.entry == HostileEntry::LongName;
        // 244 letters and ".norda" make a name of 250 characters, which the usual limit of 255
        // allows. With ".backup-0" it would be 259, so no backup can be made.
        const QString path =
            designPath(folder + "/" + (longName ? QString(250 - 6, 'n') + ".norda" : QString("design.norda")));
        writeDesign(path, {"OLD-1"});
        const QString before = readFile(path);
        const lvxtest::UserFolder user(designPath(folder + "-user"));
        // The entry takes the first backup name, which forces the create to look for another one.
        ASSERT_TRUE(lvxtest::placeHostileEntry(hostile.entry, path + ".backup-0", user));
        // Both snapshots are taken after the entry is placed, so it belongs to the state that has
        // to come back.
        const QList<QByteArray> userBefore = user.snapshot();
        const QList<QByteArray> folderBefore = lvxtest::treeSnapshot(QFileInfo(path).path());

        // First round: the server fails, and the design's folder must end up exactly as it was,
        // the entry at the backup name included.
        scriptFaults("exit=4");
        auto manager = makeManager();
        auto data = std::make_unique<norda::config_toolkit::ZvDesignData>(1, path, QStringList{"NEW-1"}, QStringList{});
        EXPECT_EQ(manager->createFile(std::move(data)), QString());
        EXPECT_EQ(readFile(path), before);
        EXPECT_EQ(lvxtest::treeSnapshot(QFileInfo(path).path()), folderBefore);
        EXPECT_EQ(user.snapshot(), userBefore);
        ASSERT_EQ(prompts->errors().size(), 1);
        // The error has to name the backup that could not be made, since the design's own name is
        // valid and would mislead the user.
        if (longName) {
            EXPECT_TRUE(prompts->errors().first().contains(path + ".backup-0"))
                << prompts->lines.join('\n').toStdString();
        }

        // Without a backup name the create is refused whatever the server does, so there is no
        // successful round to run.
        if (longName)
            continue;
        // Second round: with the fault cleared the create succeeds. It needs new data, because the
        // first call took over the old.
        scriptFaults(QString());
        manager = makeManager();
        data = std::make_unique<norda::config_toolkit::ZvDesignData>(1, path, QStringList{"NEW-1"}, QStringList{});
        EXPECT_EQ(manager->createFile(std::move(data)), path) << prompts->lines.join('\n').toStdString();
        noteServerOf(path);
        EXPECT_TRUE(manager->closeFile(true, false));
        EXPECT_EQ(user.snapshot(), userBefore);
        // A dangling link at the backup name points to this file, so its existence would mean that
        // something was written through the link.
        EXPECT_FALSE(QFileInfo::exists(user.notYetFile()));
        // The stand-in left, the entry at the first candidate stands as it was.
        const QList<QByteArray> after = lvxtest::treeSnapshot(QFileInfo(path).path());
        // The comparison is limited to the entries placed beforehand, because the design itself
        // has rightly changed.
        for (const QByteArray &entry : folderBefore) {
            if (entry.startsWith("design.norda.backup-0") || entry.startsWith("caf")) {
                EXPECT_TRUE(after.contains(entry)) << entry.toStdString();
            }
        }
        // With the first name taken, the old design had to wait under a later one. After a
        // successful create that backup must be gone.
        EXPECT_TRUE(std::none_of(after.cbegin(), after.cend(),
                                 [](const QByteArray &entry) { return entry.startsWith("design.norda.backup-1"); }));
    }
}

// A link at the name of a new design, whether it leads to a design or to
// nothing yet, is refused with its name: nothing is moved, created, or
// written through it.
TEST_F(ManagerEndToEnd, CreateRefusesALinkAtTheName)
{
    struct Case
    {
        const char *name;
        bool targetStands;
    };
    for (const Case &c : {Case{"a dangling link", false}, Case{"a link to a design", true}}) {
        SCOPED_TRACE(c.name);
        const QString folder = designPath(QString(c.name).replace(' ', '_'));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString path = folder + "/design.norda";
        const QString target = folder + "/elsewhere.norda";
        if (c.targetStands)
            writeDesign(target, {"OLD-1"});
        // The link stands at the design's name and leads to the target, which in the first case
        // does not exist.
        ASSERT_TRUE(QFile::link(target, path));
        // QDir::System is needed here: without it Qt leaves dangling links out of the list, and
        // the first case would compare lists that lack the link.
        const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden
                                                          | QDir::NoDotAndDotDot);
        const QString targetBefore = c.targetStands ? readFile(target) : QString();

        auto manager = makeManager();
        auto data = std::make_unique<norda::config_toolkit::ZvDesignData>(1, path, QStringList{"NEW-1"}, QStringList{});
        EXPECT_EQ(manager->createFile(std::move(data)), QString());
        EXPECT_EQ(prompts->errors().size(), 1) << prompts->lines.join('\n').toStdString();
        // value(0) gives an empty string for an empty list, so a missing error fails the check
        // instead of ending the program.
        EXPECT_TRUE(prompts->errors().value(0).startsWith("Cannot create \"" + path + "\" because a link stands there"))
            << prompts->lines.join('\n').toStdString();
        // The link must still be a link to the same target, which a list of names alone cannot
        // show.
        EXPECT_EQ(QFileInfo(path).symLinkTarget(), target);
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
                  before);
        if (c.targetStands) {
            EXPECT_EQ(readFile(target), targetBefore);
        }
        // The refusal leaves no server connection behind.
        EXPECT_FALSE(manager->isConnected());
    }
}

// An existing design without a lock is no obstacle to a create: its devices give way to the new
// ones, with no question to the user.
TEST_F(ManagerEndToEnd, CreateOverAnUnlockedDesignReplacesIt)
{
    const QString path = designPath();
    writeDesign(path, {"OLD-1"});
    auto manager = makeManager();
    auto data = std::make_unique<norda::config_toolkit::ZvDesignData>(1, path, QStringList{"NEW-1"}, QStringList{});
    EXPECT_EQ(manager->createFile(std::move(data)), path) << prompts->lines.join('\n').toStdString();
    noteServerOf(path);
    EXPECT_EQ(partNumbers(manager->selectedDevices()), QStringList{"NEW-1"});
    // The lock is expected because the manager still has the new design open. No backup of the old
    // one may remain.
    EXPECT_EQ(QDir(QFileInfo(path).path()).entryList({"design.norda*"}, QDir::Files),
              QStringList({"design.norda", "design.norda.lock"}));
}

// Whichever step fails, the manager must return to its state before the open: not connected, no
// catalog and no file name.
TEST_F(ManagerEndToEnd, OpenFailuresAreShownAndLeaveNoClient)
{
    struct Case
    {
        const char *name;
        QString faults;
        bool acquireEditPermission;
        QString expectedError;
    };
    // The two cases fail at different steps. The refusal needs a manager that asks for permission
    // to edit, while the other server ends before any such request. Just the start of the message
    // is compared.
    const Case cases[] = {
        {"edit refused", "refuse-edit", true, "Error preparing to edit."},
        {"server ends at start", "exit=4", false, "Error loading file. "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = designPath(QString(c.name).replace(' ', '_') + ".norda");
        writeDesign(path, {"MCU-1"});
        scriptFaults(c.faults);
        auto manager = makeManager(std::nullopt, c.acquireEditPermission);
        EXPECT_FALSE(manager->openFile(path));
        noteServerOf(path);
        EXPECT_FALSE(manager->isConnected());
        EXPECT_EQ(manager->catalog(), nullptr);
        ASSERT_FALSE(prompts->errors().isEmpty()) << prompts->lines.join('\n').toStdString();
        EXPECT_TRUE(prompts->errors().first().startsWith(c.expectedError))
            << prompts->errors().first().toStdString();
        EXPECT_TRUE(manager->fileName().isEmpty());
    }
}

// The old format does not stop the open. The warning is shown once and also kept in the manager,
// where it can still be read after the prompt is gone.
TEST_F(ManagerEndToEnd, AnOldFormatKeepsItsWarningForTheDriver)
{
    const QString path = designPath();
    writeDesign(path, {"MCU-1"}, 1);
    auto manager = makeManager();
    ASSERT_TRUE(manager->openFile(path)) << prompts->lines.join('\n').toStdString();
    noteServerOf(path);
    EXPECT_FALSE(manager->formatChangeWarning().isEmpty());
    ASSERT_EQ(prompts->warnings().size(), 1);
    // The prompt shows the kept text followed by the path; the kept text itself has no path in it.
    EXPECT_EQ(prompts->warnings().first(), manager->formatChangeWarning() + " | " + path);
}

// A design whose devices differ from the expected ones still opens with its own devices. The
// difference becomes a notice, and the devices change only when its fixup is applied.
TEST_F(ManagerEndToEnd, ExpectedDevicesRaiseANoticeWithASetDevicesFixup)
{
    const QString path = designPath();
    writeDesign(path, {"MCU-1"});
    auto manager = makeManager(ZvExpectedDevices{"", {}, {"MCU-9"}});
    ASSERT_TRUE(manager->openFile(path)) << prompts->lines.join('\n').toStdString();
    noteServerOf(path);
    const auto notices = manager->notices();
    ASSERT_FALSE(notices.isEmpty());
    ASSERT_FALSE(notices.first().fixups().isEmpty());
    // Not in the baseline of a save: listed as a task.
    EXPECT_EQ(notices.first().type().name(), "Task");
    // The fixup goes through the manager, so the selected devices show the expected part number at
    // once.
    notices.first().fixups().first()->apply(nullptr);
    EXPECT_EQ(partNumbers(manager->selectedDevices()), QStringList{"MCU-9"});
}

} // namespace
} // namespace lvxtest::design

namespace lvxtest::design {
namespace {

TEST_F(ManagerEndToEnd, AServerToolWithoutTheServerProgramIsServerNotFound)
{
    QTemporaryDir tools;
    ASSERT_TRUE(tools.isValid());
    const QString toolsDir = lvxtest::makeToolsFolder(tools.path(), "tools_5.50");
    // The folder gets a description of the tool but no program, so the tool is known by name and
    // still cannot be started.
    lvxtest::writeToolFolder(toolsDir, "tesserad",
                             R"({"core": {"id": "tesserad", "name": "tesserad", "version": "0.1.0"}})");
    // Declared after the temporary folder, so it is destroyed first and does not outlive the
    // folder it points to.
    ScopedDesignBinding binding({"prog", "@TEST_TOOLS_DIR=" + toolsDir, "--library", library()});
    const QString path = designPath();
    writeDesign(path, {"MCU-1"});
    auto manager = makeManager();
    EXPECT_FALSE(manager->openFile(path));
    // The text is compared in full, the two spaces before the bar included.
    EXPECT_EQ(prompts->errors(),
              QStringList{"Error loading file. Unable to locate 'tesserad'. Verify that the tools path is correct. "
                          "\"tesserad\" not found in tools directory  | "
                          + path});
}

} // namespace
} // namespace lvxtest::design

namespace lvxtest::design {
namespace {

// The lock names another host, so the user is asked what to do with it. Keeping it is the user's
// own decision: the open fails without an error on top, and the lock keeps its bytes.
TEST_F(ManagerEndToEnd, AForeignLockKeptByTheUserFailsSilently)
{
    const QString path = designPath();
    writeDesign(path, {"MCU-1"});
    lvxtest::writeTextFile(path + ".lock", "HOSTNAME=elsewhere.example\nPID=4242\nPIPE=tesserad-4242-x\n"
                                           "LIBRARIES=\nUSERNAME=kim\n");
    const QString lock = readFile(path + ".lock");
    auto manager = makeManager();
    EXPECT_FALSE(manager->openFile(path));
    // The question about the lock is the one line recorded; an error or a second question would
    // raise the count.
    EXPECT_EQ(prompts->lines.size(), 1) << prompts->lines.join('\n').toStdString();
    EXPECT_TRUE(prompts->lines.value(0).startsWith("LOCK elsewhere.example")) << prompts->lines.join('\n').toStdString();
    EXPECT_TRUE(prompts->errors().isEmpty());
    EXPECT_EQ(readFile(path + ".lock"), lock);
}

// A design read compact whose values grow as the server writes them: the
// window's save is refused naming the file and the reader's limit, the file
// keeps its bytes, and the window keeps its edit and can still undo it.
TEST_F(ManagerEndToEnd, ASavePastTheReadersLimitsKeepsTheFileTheEditsAndUndo)
{
    namespace queryapi = varentek::lvx::lvxqueryapi;
    // The lower of the two limits is the one a growing design meets first, and the number that the
    // message must give.
    const qint64 cap = std::min(queryapi::OutsideDocumentLimits::standard()[queryapi::OutsideCost::Bytes],
                                queryapi::readcaps::designDocument);
    QByteArray compact = "<design formatVersion=\"2\"><devices><device id=\"device0\" mpn=\"MCU-1\" category=\"mcu\"/>"
                         "</devices><personalities><personality device=\"device0\" location=\"uart[0]\" "
                         "template=\"uart-1.0\">";
    // A bare '>' is valid in an attribute value, but written as "&gt;" it takes four bytes instead
    // of one. A file of a little over a third of the limit can thus be read, and grows to about
    // four thirds of the limit when written.
    for (qint64 i = 0; compact.size() < cap / 3; ++i)
        compact += "<param id=\"p" + QByteArray::number(i) + "\" value=\"" + QByteArray(100'000, '>') + "\"/>";
    compact += "</personality></personalities></design>";
    const QString path = designPath();
    lvxtest::writeTextFile(path, compact);
    auto manager = makeManager();
    ASSERT_TRUE(manager->openFile(path)) << prompts->lines.join('\n').toStdString();
    noteServerOf(path);
    manager->undoStack()->setUndoLimit(10);
    // This makes the one undo step that the refused save must not lose.
    manager->updatePersonalities(nullptr, false);
    ASSERT_EQ(manager->undoStack()->count(), 1);
    ASSERT_TRUE(prompts->errors().isEmpty()) << prompts->lines.join('\n').toStdString();

    EXPECT_FALSE(manager->save(false));

    ASSERT_EQ(prompts->errors().size(), 1) << prompts->lines.join('\n').toStdString();
    EXPECT_TRUE(prompts->errors().front().startsWith("The design file \"" + path + "\" was not saved"))
        << prompts->errors().front().toStdString();
    // The message has to give the limit as a number, so the user can tell why this design was
    // refused.
    EXPECT_TRUE(prompts->errors().front().contains(QStringLiteral(" than the %1 allowed").arg(cap)))
        << prompts->errors().front().toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compared inside EXPECT_TRUE so that a difference does not print two documents of this size.
    EXPECT_TRUE(file.readAll() == compact);
    EXPECT_TRUE(manager->isModified());
    EXPECT_EQ(manager->undoStack()->count(), 1);
    manager->undoStack()->undo();
    // Undoing keeps the step on the stack for a redo and moves the index back to 0. That is the
    // state last known as unmodified, so the design no longer counts as changed.
    EXPECT_EQ(manager->undoStack()->count(), 1);
    EXPECT_EQ(manager->undoStack()->index(), 0);
    EXPECT_FALSE(manager->isModified());
    EXPECT_EQ(partNumbers(manager->selectedDevices()), QStringList{"MCU-1"});
    // Still the one error from the save: the undo has added none.
    EXPECT_EQ(prompts->errors().size(), 1) << prompts->lines.join('\n').toStdString();
    EXPECT_TRUE(manager->closeFile(true, false));
}

// A chain of device changes, undone and redone: each undo puts back the
// design before its change, and each redo applies the change again, also
// for a design at the reader's limit, where one more device is refused:
// the refusal adds no step, and every snapshot the server took restores.
TEST_F(ManagerEndToEnd, UndoAndRedoWalkAChainOfChanges)
{
    namespace queryapi = varentek::lvx::lvxqueryapi;
    const qint64 cap = std::min(queryapi::OutsideDocumentLimits::standard()[queryapi::OutsideCost::Bytes],
                                queryapi::readcaps::designDocument);
    const QString path = designPath();
    // The design as the server writes it, its parameters' values filling it
    // (each tag well under the reader's limit of one tag).
    constexpr qint64 kMostValueBytes = 1'000'000;
    QList<QByteArray> values;
    QByteArray params;
    // One value more than the limit divided by the maximum, so that together they can fill the
    // design: a limit of 2,500,000 would give three values with room for 3,000,000 bytes. Each has
    // its own letter, so a replacement finds exactly one of them.
    for (qint64 i = 0; i <= cap / kMostValueBytes; ++i) {
        values.append(QByteArray(1000, char('a' + i)));
        params += "<param id=\"fill" + QByteArray::number(i) + "\" value=\"" + values.back() + "\"/>";
    }
    writeDesign(path, {"MCU-1", "CO-2"});
    // The design is opened once to get it in the server's own form. Sizes worked out from
    // hand-written text would be off as soon as the server wrote it again.
    QByteArray written;
    {
        QByteArray design = readFile(path).toUtf8();
        // The pattern must match the empty element exactly. If it did not, nothing would be
        // replaced, and the check of the values below would fail.
        design.replace("<personalities/>", "<personalities><personality device=\"device0\" location=\"uart[0]\" "
                                           "template=\"uart-1.0\">" + params + "</personality></personalities>");
        lvxtest::writeTextFile(path, design);
        auto manager = makeManager();
        ASSERT_TRUE(manager->openFile(path)) << prompts->lines.join('\n').toStdString();
        noteServerOf(path);
        // A snapshot is a header line and the design as written.
        const QByteArray snapshot = manager->takeSnapshot();
        written = snapshot.mid(snapshot.indexOf('\n') + 1);
        ASSERT_TRUE(manager->closeFile(true, false));
        // The values must appear unchanged in the written form, because the cases below enlarge
        // the design by replacing them.
        for (const QByteArray &value : values)
            ASSERT_TRUE(written.contains(value)) << snapshot.toStdString();
    }
    struct Case
    {
        const char *name;
        qint64 bytesWritten; // 0: as small as it comes
        bool oneMoreDeviceFits;
    };
    // The same chain runs twice. The small design also takes a third device, while the one at the
    // limit has no byte left for it.
    const Case cases[] = {
        {"small", 0, true},
        {"at the reader's limit", cap, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray design = written;
        // Spreads the missing bytes over the values. Each can grow from 1,000 to 1,000,000 bytes,
        // by 999,000 at most: with 1,500,000 missing, the first takes 999,000, the second 501,000
        // and the rest nothing. For the small case nothing is missing and the text stays as it is.
        for (qint64 left = c.bytesWritten > 0 ? c.bytesWritten - written.size() : 0; const QByteArray &value : values) {
            const qint64 more = std::min(left, kMostValueBytes - value.size());
            design.replace(value, value + QByteArray(more, value.front()));
            left -= more;
        }
        lvxtest::writeTextFile(path, design);
        // The size must be met to the byte: a smaller file might leave room for the device that is
        // to be refused.
        if (c.bytesWritten > 0)
            ASSERT_EQ(QFileInfo(path).size(), c.bytesWritten);
        auto manager = makeManager();
        ASSERT_TRUE(manager->openFile(path)) << prompts->lines.join('\n').toStdString();
        noteServerOf(path);
        manager->undoStack()->setUndoLimit(10);
        const auto devices = [&] { return partNumbers(manager->selectedDevices()); };

        // CO-2, CO-3 and CO-4 have the same length, so swapping one for another need not make a
        // design at the limit any longer.
        ASSERT_TRUE(manager->setSelectedDevices(nullptr, {"MCU-1", "CO-3"}).isSuccess());
        ASSERT_TRUE(manager->setSelectedDevices(nullptr, {"MCU-1", "CO-4"}).isSuccess());
        const ZvStatus more = manager->setSelectedDevices(nullptr, {"MCU-1", "CO-4", "CO-2"});
        EXPECT_EQ(more.isSuccess(), c.oneMoreDeviceFits) << more.message().toStdString();
        // Both branches end after the second change, with CO-4 selected, so the chain below is the
        // same for both. The refused device added no step, and the accepted one is undone first.
        if (!c.oneMoreDeviceFits) {
            EXPECT_TRUE(more.message().contains(QStringLiteral(" than the %1 allowed").arg(cap)))
                << more.message().toStdString();
            EXPECT_EQ(devices(), QStringList({"MCU-1", "CO-4"}));
            EXPECT_EQ(manager->undoStack()->count(), 2);
        } else {
            manager->undoStack()->undo();
        }
        // The refusal may have left lines of its own; the check after the chain is meant for the
        // undo and redo steps alone.
        prompts->lines.clear();

        manager->undoStack()->undo();
        EXPECT_EQ(devices(), QStringList({"MCU-1", "CO-3"}));
        manager->undoStack()->undo();
        EXPECT_EQ(devices(), QStringList({"MCU-1", "CO-2"}));
        // With every step undone the design is the one that was opened, so it must not count as
        // changed.
        EXPECT_FALSE(manager->isModified());
        manager->undoStack()->redo();
        EXPECT_EQ(devices(), QStringList({"MCU-1", "CO-3"}));
        manager->undoStack()->undo();
        EXPECT_EQ(devices(), QStringList({"MCU-1", "CO-2"}));
        // Two redos lead back to CO-4. In the small case the third step is still on the stack and
        // is left undone, so both cases save the same devices.
        manager->undoStack()->redo();
        manager->undoStack()->redo();
        EXPECT_EQ(devices(), QStringList({"MCU-1", "CO-4"}));
        EXPECT_TRUE(prompts->errors().isEmpty()) << prompts->lines.join('\n').toStdString();

        // What the chain left is saved and read back.
        EXPECT_TRUE(manager->save(false)) << prompts->lines.join('\n').toStdString();
        EXPECT_TRUE(readFile(path).contains("CO-4"));
        // The saved file must still hold the parameter values: the snapshots carry the whole
        // design, not just its devices. A value that was made longer still contains the original
        // run of letters.
        EXPECT_TRUE(readFile(path).contains(values.front()));
        EXPECT_TRUE(manager->closeFile(true, false));
    }
}

// A save killed between its two renames left the design only under its
// hidden name: opening it opens the design, put back by its server, with
// nothing asked for a new one, as with the devices a run expects.
TEST_F(ManagerEndToEnd, OpeningADesignASaveLeftHiddenPutsItBack)
{
    // With part numbers expected, a missing file would normally mean a new design. The second
    // round shows that the hidden copy goes first: the design opens with MCU-1, not NEW-1.
    const std::optional<ZvExpectedDevices> expectations[] = {std::nullopt, ZvExpectedDevices{"", {}, {"NEW-1"}}};
    for (std::size_t round = 0; round < std::size(expectations); ++round) {
        const std::optional<ZvExpectedDevices> &expected = expectations[round];
        SCOPED_TRACE(expected ? "devices expected" : "no devices expected");
        // Each round a design of its own: the server of the round before may
        // still be ending, and would put back a copy left beside its name.
        const QString name = QStringLiteral("design-%1.norda").arg(round);
        const QString path = designPath(name);
        // The hidden name is a dot, the design's full name, ".replaced-" and a suffix. Nothing is
        // written at the design's own path, so the open finds just this copy.
        const QString hidden = designPath("." + name + ".replaced-1x2y3z");
        writeDesign(hidden, {"MCU-1"});
        const QString before = readFile(hidden);
        auto manager = makeManager(expected);

        ASSERT_TRUE(manager->openFile(path)) << prompts->lines.join('\n').toStdString();

        noteServerOf(path);
        EXPECT_EQ(partNumbers(manager->selectedDevices()), QStringList{"MCU-1"});
        // The same bytes at the proper name, with the hidden one gone, show that the design was
        // put back and not written anew.
        EXPECT_EQ(readFile(path), before);
        EXPECT_FALSE(QFileInfo::exists(hidden));
        EXPECT_TRUE(prompts->errors().isEmpty()) << prompts->lines.join('\n').toStdString();
        EXPECT_TRUE(manager->closeFile(true, false));
        QFile::remove(path);
    }
}

} // namespace
} // namespace lvxtest::design
