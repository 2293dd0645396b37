// The manager's reactions to every kind of reply, through a scripted server.
#include "scriptedserver.h"

#include "design/designfixup.h"
#include "foundation/records/fixit.h"
#include "foundation/records/location.h"
#include "foundation/records/noticefixup.h"
#include "foundation/records/noticetype.h"
#include "protocol/configurator_server_types.h"

#include <QAction>
#include <QTimer>
#include <QSignalSpy>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace lvxtest::design {
namespace {

namespace rpc = norda::config_hw::rpcapi;
using norda::config_toolkit::ZvDesignFileManager;
using norda::config_toolkit::ZvFixitChange;
using norda::config_toolkit::setDevicesChange;

// One kind of server reply and whether the manager is expected to count it as success. The flag
// holds for calls whose reply carries a result type; the tests below treat takeSnapshot, and the
// exception during code generation in a save, apart from it.
struct ReplyCase
{
    const char *name;
    ReplyKind kind;
    bool succeeds;
};

// Only OK succeeds. WARNING and INFO fail a call just as ERROR does, so a caller that looks only
// for errors would take a refused call for a finished one.
const ReplyCase replyCases[] = {
    {"OK", ReplyKind::Ok, true},
    {"WARNING", ReplyKind::Warning, false},
    {"INFO", ReplyKind::Info, false},
    {"ERROR", ReplyKind::Error, false},
    {"application exception", ReplyKind::ApplicationException, false},
};

// Crosses the five save replies with the five generation replies, 25 saves in all. The message,
// the prompts and the signal must agree on which of the two steps failed.
TEST(ManagerReplies, SaveReportsTheSaveAndTheCodeGeneration)
{
    for (const ReplyCase &save : replyCases) {
        for (const ReplyCase &generate : replyCases) {
            SCOPED_TRACE(std::string("save ") + save.name + ", generate " + generate.name);
            // Call counts, prompts and scripted replies pile up inside a fixture, so a new one is
            // built per combination. With a shared one, the check for zero generateCode calls
            // after a failed save would see the calls of earlier combinations.
            ScriptedServerFixture fixture;
            ASSERT_TRUE(fixture.opened) << fixture.prompts->lines.join('\n').toStdString();
            fixture.handler->setReply("saveFile", save.kind, "no save");
            fixture.handler->setReply("generateCode", generate.kind, "no code");
            QSignalSpy attempted(fixture.manager.get(), &ZvDesignFileManager::saveFileAttempted);
            QSignalSpy codeGenFailed(fixture.manager.get(), &ZvDesignFileManager::codeGenerationFailed);

            // A generation that is merely refused leaves the save valid: save OK with generate
            // ERROR still returns true, because the file was written. Save OK with a generation
            // exception returns false, and a save answered with WARNING returns false whatever the
            // generation is scripted to say.
            const bool saved = save.succeeds && generate.kind != ReplyKind::ApplicationException;
            EXPECT_EQ(fixture.manager->saveFile(true, false), saved);
            ASSERT_EQ(attempted.count(), 1);
            const QList<QVariant> signal = attempted.first();
            EXPECT_EQ(signal.at(0).toBool(), saved);
            // The message and the generation result are optionals, because an empty value has its
            // own meaning: no message means the save went through, and no generation result means
            // the generation never ran, which is not the same as false for one that ran and
            // failed.
            const auto message = signal.at(1).value<std::optional<QString>>();
            const auto codeGenSucceeded = signal.at(3).value<std::optional<bool>>();
            // An application exception of the code generation fails the
            // save itself; the interrupted generation never counts as done.
            if (save.succeeds && generate.kind == ReplyKind::ApplicationException) {
                EXPECT_FALSE(signal.at(0).toBool());
                EXPECT_EQ(message, std::optional<QString>("no code"));
                EXPECT_TRUE(signal.at(2).toBool());
                EXPECT_EQ(codeGenSucceeded, std::optional<bool>(false));
                // The exception is shown as an error prompt, while an ordinary generation failure
                // goes out through codeGenerationFailed and prompts no error, as the next branch
                // checks.
                EXPECT_EQ(fixture.prompts->errors(), QStringList{"no code"});
            } else if (save.succeeds) {
                EXPECT_FALSE(message.has_value());
                EXPECT_TRUE(signal.at(2).toBool());
                EXPECT_EQ(codeGenSucceeded, std::optional<bool>(generate.succeeds));
                // An ERROR, WARNING or INFO from the generation emits codeGenerationFailed once
                // although saveFile returned true, so a listener has to watch this signal and not
                // just the result of the save.
                EXPECT_EQ(codeGenFailed.count(), generate.succeeds ? 0 : 1);
                EXPECT_TRUE(fixture.prompts->errors().isEmpty());
            } else {
                EXPECT_EQ(message, std::optional<QString>("no save"));
                EXPECT_FALSE(signal.at(2).toBool());
                EXPECT_FALSE(codeGenSucceeded.has_value());
                EXPECT_EQ(fixture.prompts->errors(), QStringList{"no save"});
                // A failed save ends the operation before the generation, so no code is generated
                // from a state that was not written. The generation reply scripted for this
                // combination is never used.
                EXPECT_EQ(fixture.handler->callCount("generateCode"), 0);
            }
            EXPECT_FALSE(signal.at(4).value<std::optional<QString>>().has_value());
        }
    }
}

// The first argument of saveFile turns the code generation on. With it off, the signal says that
// no generation was attempted and leaves its result empty instead of reporting false.
TEST(ManagerReplies, SaveWithoutCodeGenerationAsksForNoNotices)
{
    ScriptedServerFixture fixture;
    ASSERT_TRUE(fixture.opened);
    QSignalSpy attempted(fixture.manager.get(), &ZvDesignFileManager::saveFileAttempted);
    EXPECT_TRUE(fixture.manager->saveFile(false, false));
    EXPECT_EQ(fixture.handler->callCount("generateCode"), 0);
    // The count starts with the fixture, so zero also shows that opening the design fetched no
    // notices. The notices belong to the generating save, which needs them as its baseline of
    // errors.
    EXPECT_EQ(fixture.handler->callCount("getNotices"), 0);
    ASSERT_EQ(attempted.count(), 1);
    EXPECT_FALSE(attempted.first().at(2).toBool());
    EXPECT_FALSE(attempted.first().at(3).value<std::optional<bool>>().has_value());
}

// Runs four operations against the same kind of reply, since they report failure in different
// ways: generateCode through its status, takeSnapshot and restoreState through an error prompt,
// and the poll not at all.
TEST(ManagerReplies, GenerateSnapshotRestoreAndPollFollowTheReply)
{
    for (const ReplyCase &reply : replyCases) {
        SCOPED_TRACE(reply.name);
        ScriptedServerFixture fixture;
        ASSERT_TRUE(fixture.opened);
        // A scripted reply is keyed by the call's text, which can include its argument. The
        // failure message is built from that key, so restoring "snap" is expected to fail with
        // "restoreSnapshot snap failed".
        for (const char *call : {"generateCode", "takeSnapshot", "restoreSnapshot snap", "getServerMessages"}) {
            fixture.handler->setReply(call, reply.kind, std::string(call) + " failed");
        }
        const auto status = fixture.manager->generateCode("out");
        EXPECT_EQ(status.isSuccess(), reply.succeeds);
        if (!reply.succeeds) {
            EXPECT_EQ(status.message(), "generateCode failed");
        }

        // Prompts add up over the life of the fixture. Without clearing them before an operation,
        // its check would also see the errors of the one before.
        fixture.prompts->lines.clear();
        const QByteArray snapshot = fixture.manager->takeSnapshot();
        // A snapshot reply has no type: only an exception fails it.
        const bool snapshotFails = reply.kind == ReplyKind::ApplicationException;
        EXPECT_EQ(snapshot, snapshotFails ? QByteArray() : QByteArray("snapshot"));
        EXPECT_EQ(fixture.prompts->errors(), snapshotFails ? QStringList{"takeSnapshot failed"} : QStringList{});

        fixture.prompts->lines.clear();
        fixture.manager->restoreState("snap");
        EXPECT_EQ(fixture.prompts->errors(),
                  reply.succeeds ? QStringList{} : QStringList{"restoreSnapshot snap failed"});

        fixture.prompts->lines.clear();
        // A failed poll must stay silent: it can run from a timer with no user action behind it.
        // Even an application exception gives no prompt and does not set the fatal error flag,
        // which is static and so would be seen by later cases as well.
        fixture.manager->pollServerMessages();
        EXPECT_TRUE(fixture.prompts->lines.isEmpty());
        EXPECT_FALSE(norda::config_toolkit::ZvDesignFileManager::fatalServerErrorOccurred());
    }
}

// Builds the manager directly, with no server and no open design. The operations must return empty
// results rather than reach for a connection that does not exist.
TEST(ManagerReplies, WithoutADesignEveryOperationSaysSo)
{
    auto *prompts = new RecordingPrompts;
    ScriptedManager manager(prompts, "unused");
    QSignalSpy attempted(&manager, &ZvDesignFileManager::saveFileAttempted);
    // The failed save still emits saveFileAttempted once, checked at the end, so a listener that
    // waits for the outcome of a save gets one even when there was nothing to save.
    EXPECT_FALSE(manager.saveFile(true, false));
    // generateCode hands its error back in the status and shows nothing. That is why the list of
    // prompts below holds just two entries, from saveFile and restoreState, and none from
    // generateCode, takeSnapshot or the poll.
    EXPECT_EQ(manager.generateCode(QString()).message(), "generateCode: design file is not open");
    EXPECT_EQ(manager.takeSnapshot(), QByteArray());
    manager.restoreState("x");
    manager.pollServerMessages();
    EXPECT_EQ(manager.serverLogFileName(), QString());
    EXPECT_TRUE(manager.notices().isEmpty());
    EXPECT_EQ(manager.catalog(), nullptr);
    EXPECT_EQ(prompts->errors(), QStringList({"Cannot save because the design file is not open.",
                                              "restoreState: design file is not open"}));
    EXPECT_EQ(attempted.count(), 1);
}

// A successful change puts one command on the stack whether undo is on or off; with undo off its
// text is empty. A refused change must leave no command, or Undo would offer a step that never
// took place.
TEST(ManagerReplies, FixitsLeaveTheStackAsTheUndoSettingSays)
{
    struct Case
    {
        const char *name;
        bool undoEnabled;
        ReplyKind reply;
        int expectedCount;
        QString expectedText;
    };
    const Case cases[] = {
        {"undo off, applied", false, ReplyKind::Ok, 1, ""},
        {"undo off, refused", false, ReplyKind::Warning, 0, ""},
        {"undo on, applied", true, ReplyKind::Ok, 1, "Change devices to: A, B"},
        {"undo on, refused", true, ReplyKind::Info, 0, ""},
        {"undo on, exception", true, ReplyKind::ApplicationException, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServerFixture fixture;
        ASSERT_TRUE(fixture.opened);
        if (c.undoEnabled) {
            fixture.manager->enableUndo();
        }
        fixture.handler->setReply("applyFixits", c.reply, "refused");
        const auto status = fixture.manager->setSelectedDevices(nullptr, {"A", "B"});
        // WARNING and INFO refuse the change too, so the status is compared with Ok alone and not
        // with the absence of an error.
        EXPECT_EQ(status.isSuccess(), c.reply == ReplyKind::Ok);
        QUndoStack *stack = fixture.manager->undoStack();
        EXPECT_EQ(stack->count(), c.expectedCount);
        if (c.expectedCount == 1) {
            EXPECT_EQ(stack->command(0)->text(), c.expectedText);
        }
        // A failed change sends no snapshot back; every fix-it polls after.
        EXPECT_EQ(fixture.handler->callCount("restoreSnapshot snapshot"), 0);
        // The count is one in all five cases, also with undo off and also when the change is
        // refused: the snapshot does not depend on how the change turns out.
        EXPECT_EQ(fixture.handler->callCount("takeSnapshot"), 1);
        // A lower bound and not an exact count, because the manager's own timer can poll as well.
        EXPECT_GE(fixture.handler->callCount("getServerMessages"), 1);
    }
}

// The comparison ignores order but counts repeats and heeds case. When the part numbers already
// match, the call succeeds without sending a fix-it.
TEST(ManagerReplies, SetSelectedDevicesComparesPartNumbersAsAMultiset)
{
    struct Case
    {
        std::vector<std::string> design;
        QStringList wanted;
        bool changes;
    };
    // A and A against A and B have equal length, and a check that the design's parts all occur in
    // the wanted list would call them equal; the mirrored row catches the same check made the
    // other way round. One MCU-1 against two differs just in the count, and an empty wanted list
    // is a real change that removes the device.
    const Case cases[] = {
        {{"MCU-1"}, {"MCU-1"}, false},
        {{"A", "B"}, {"B", "A"}, false},
        {{"A", "A"}, {"A", "B"}, true},
        {{"A", "B"}, {"A", "A"}, true},
        {{"MCU-1"}, {"MCU-1", "MCU-1"}, true},
        {{"MCU-1"}, {"mcu-1"}, true},
        {{"MCU-1"}, {}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.wanted.join(',').toStdString());
        // The callback scripts the server before the fixture opens the design, so the device list
        // is already in place when the open reads it. A null first argument leaves the choice of
        // prompts to the fixture.
        ScriptedServerFixture fixture(nullptr, [&](ScriptedHandler &server) { server.scriptDevices(c.design); });
        ASSERT_TRUE(fixture.opened);
        // Nothing to do counts as success, so the status alone does not tell whether the server
        // was asked; the number of applyFixits calls does.
        EXPECT_TRUE(fixture.manager->setSelectedDevices(nullptr, c.wanted).isSuccess());
        EXPECT_EQ(fixture.handler->callCount("applyFixits"), c.changes ? 1 : 0);
    }
}

// A part number that is repeated gets its running number; the part number
// itself is quoted as written, placeholders and all.
TEST(ManagerReplies, SelectedDevicesNumberRepeatedPartNumbers)
{
    struct Case
    {
        std::vector<std::string> design;
        QStringList displayNames;
    };
    // Numbers start at 0, run in list order and are counted per part number; one that occurs once
    // stays bare. The percent rows guard against chained QString::arg calls: "%1 (%2)" filled with
    // X%2 becomes "X%2 (%2)", and the next arg(0) would replace both markers and give "X0 (0)"
    // instead of "X%2 (0)".
    const Case cases[] = {
        {{"A", "B"}, {"A", "B"}},
        {{"A", "B", "A"}, {"A (0)", "B", "A (1)"}},
        {{"X%2", "X%2"}, {"X%2 (0)", "X%2 (1)"}},
        {{"X%1", "Y", "X%1"}, {"X%1 (0)", "Y", "X%1 (1)"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.displayNames.join(',').toStdString());
        ScriptedServerFixture fixture(nullptr, [&](ScriptedHandler &server) { server.scriptDevices(c.design); });
        ASSERT_TRUE(fixture.opened);
        QStringList displayNames;
        for (const auto &device : fixture.manager->selectedDevices())
            displayNames.append(device.displayName);
        EXPECT_EQ(displayNames.join(u'|').toStdString(), c.displayNames.join(u'|').toStdString());
    }
}

// Undo sends back the snapshot taken before the change, while redo applies the change again
// instead of restoring a later snapshot.
TEST(ManagerReplies, UndoRestoresTheSnapshotTakenBeforeTheChange)
{
    ScriptedServerFixture fixture;
    ASSERT_TRUE(fixture.opened);
    fixture.manager->enableUndo();
    ASSERT_TRUE(fixture.manager->setSelectedDevices(nullptr, {"A"}).isSuccess());
    QUndoStack *stack = fixture.manager->undoStack();
    stack->undo();
    stack->redo();
    stack->undo();
    // The scripted takeSnapshot returns "snapshot", which becomes the argument in this key. Two
    // undos give two restores.
    EXPECT_EQ(fixture.handler->callCount("restoreSnapshot snapshot"), 2);
    // One call for the change itself and one for the redo. QUndoStack::push runs a command's
    // redo() at once, so the count also shows that pushing does not apply the change twice.
    EXPECT_EQ(fixture.handler->callCount("applyFixits"), 2);
}

// A dry run reports its results but leaves no step on the stack, even with undo on. A real update
// leaves one step, and here that includes the failed one, unlike a refused fix-it.
TEST(ManagerReplies, PersonalityUpdatesReportTheirResults)
{
    struct Case
    {
        const char *name;
        bool dryRun;
        bool undoEnabled;
        ReplyKind reply;
        int expectedStatus;
        QString expectedName;
        int expectedStack;
    };
    // When the whole call fails there are no items from the server to report, so a single result
    // named "ALL" stands in their place.
    const Case cases[] = {
        {"dry run", true, true, ReplyKind::Ok, 3, "uart", 0},
        {"undo off", false, false, ReplyKind::Ok, 3, "uart", 1},
        {"undo on", false, true, ReplyKind::Ok, 3, "uart", 1},
        {"failed", false, false, ReplyKind::Error, 3, "ALL", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServerFixture fixture;
        ASSERT_TRUE(fixture.opened);
        if (c.undoEnabled) {
            fixture.manager->enableUndo();
        }
        // The dry run is scripted under a key of its own. The reply has to go to the key this case
        // will use, or the call would get the default reply.
        fixture.handler->setReply(c.dryRun ? "updateAllPersonalities dry" : "updateAllPersonalities", c.reply,
                                  "cannot");
        const auto results = fixture.manager->updatePersonalities(nullptr, c.dryRun);
        ASSERT_EQ(results.size(), 1);
        // The scripted item's status 7 is not a known one.
        EXPECT_EQ(results.first().status, c.expectedStatus);
        EXPECT_EQ(results.first().displayName, c.expectedName);
        EXPECT_EQ(fixture.manager->undoStack()->count(), c.expectedStack);
    }
}

// The Thrift setter stores the value and also marks the field as set. Assigning the field directly
// would leave the mark off, and an optional field without it is not written to the wire.
rpc::ServerMessage message(rpc::ServerMessageType::type type)
{
    rpc::ServerMessage result;
    result.__set_type(type);
    return result;
}

// Sends five messages in one poll and checks the signal each kind ends in. The change made first
// puts a step on the stack, so that the clearing of the history can be seen.
TEST(ManagerReplies, ServerMessagesReachTheirListeners)
{
    ScriptedServerFixture fixture;
    ASSERT_TRUE(fixture.opened);
    fixture.manager->enableUndo();
    ASSERT_TRUE(fixture.manager->setSelectedDevices(nullptr, {"A"}).isSuccess());
    ASSERT_EQ(fixture.manager->undoStack()->count(), 1);

    rpc::ServerMessage changed = message(rpc::ServerMessageType::STATE_CHANGED);
    // Two entries name the same device and one names a device the design does not have. The repeat
    // must not be reported twice and the unknown one not at all.
    for (const char *device : {"device0", "device0", "nodevice"}) {
        rpc::LocationInfo location;
        location.__set_deviceId(device);
        // The first letter picks the index: "device0" gives "uart[0]" and "nodevice" gives
        // "uart[9]".
        location.__set_id(std::string("uart[") + (device[0] == 'n' ? "9]" : "0]"));
        changed.changedLocations.push_back(location);
        // push_back goes past the Thrift setter, so the field has to be marked as set by hand;
        // otherwise an optional list would be left out when the message is sent.
        changed.__isset.changedLocations = true;
    }
    rpc::ServerMessage devices = message(rpc::ServerMessageType::DEVICES_CHANGED);
    devices.__set_deviceMapping({{"device0", "NEW-1"}});
    fixture.handler->setServerMessages({changed, message(rpc::ServerMessageType::SNAPSHOTS_INVALID),
                                        message(rpc::ServerMessageType::COMPLETE_REFRESH_REQUIRED), devices,
                                        message(rpc::ServerMessageType::DEVICES_CHANGED)});

    // The spies are attached after the first change, so signals from that change do not enter the
    // counts below.
    QSignalSpy locations(fixture.manager.get(), &ZvDesignFileManager::locationChanged);
    QSignalSpy modified(fixture.manager.get(), &ZvDesignFileManager::fileModified);
    QSignalSpy invalid(fixture.manager.get(), &ZvDesignFileManager::snapshotsInvalid);
    QSignalSpy refresh(fixture.manager.get(), &ZvDesignFileManager::completeRefreshRequired);
    QSignalSpy mapping(fixture.manager.get(), &ZvDesignFileManager::selectedDevicesChanged);
    fixture.manager->pollServerMessages();

    // Three reported locations end in one signal: the second device0 is a duplicate and "nodevice"
    // is dropped.
    ASSERT_EQ(locations.count(), 1);
    EXPECT_EQ(locations.first().at(0).toString(), "device0");
    EXPECT_EQ(modified.count(), 1);
    EXPECT_EQ(invalid.count(), 1);
    EXPECT_EQ(fixture.manager->undoStack()->count(), 0);
    EXPECT_EQ(refresh.count(), 1);
    // Device changes are not merged: two messages give two signals, in message order. The second
    // message carries no mapping, so its signal has an empty one.
    ASSERT_EQ(mapping.count(), 2);
    using Mapping = QMap<QString, QString>;
    // The alias and the extra parentheses keep commas away from the macro: the preprocessor splits
    // arguments at commas inside angle brackets and braces, but not inside parentheses.
    EXPECT_EQ(mapping.at(0).at(0).value<Mapping>(), (Mapping{{"device0", "NEW-1"}}));
    EXPECT_TRUE(mapping.at(1).at(0).value<Mapping>().isEmpty());
}

// Each reset or refresh stands for the whole design: a reply full of them
// costs one of each, done after the changes the reply reports with them.
TEST(ManagerReplies, ManyResetsAndRefreshesInOnePollAreDoneOnceAfterTheChanges)
{
    struct Case {
        const char *name;
        int refreshes;
        int resets;
    };
    const Case cases[] = {
        {"refreshes", 1000, 0},
        {"history resets", 0, 1000},
        {"both, interleaved", 1000, 1000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServerFixture fixture;
        ASSERT_TRUE(fixture.opened);
        fixture.manager->enableUndo();
        ASSERT_TRUE(fixture.manager->setSelectedDevices(nullptr, {"A"}).isSuccess());

        std::vector<rpc::ServerMessage> messages;
        // Builds the mixed case as refresh, reset, refresh, reset and so on, 2000 messages, and
        // the device change follows as number 2001. Coming last in the reply, it shows that the
        // manager puts off the resets and refreshes instead of working in message order.
        for (int i = 0; i < std::max(c.refreshes, c.resets); ++i) {
            if (i < c.refreshes)
                messages.push_back(message(rpc::ServerMessageType::COMPLETE_REFRESH_REQUIRED));
            if (i < c.resets)
                messages.push_back(message(rpc::ServerMessageType::SNAPSHOTS_INVALID));
        }
        rpc::ServerMessage devices = message(rpc::ServerMessageType::DEVICES_CHANGED);
        devices.__set_deviceMapping({{"device0", "NEW-1"}});
        messages.push_back(devices);
        fixture.handler->setServerMessages(messages);
        // The open and the first change have already called the server, so their calls are dropped
        // and the counts below belong to the poll alone.
        fixture.handler->clearCalls();

        // Separate signal spies could count the signals but not show their order relative to one
        // another, so the three slots write into one list.
        std::vector<std::string> order;
        QObject::connect(fixture.manager.get(), &ZvDesignFileManager::selectedDevicesChanged, fixture.manager.get(),
                         [&] { order.push_back("devices changed"); });
        QObject::connect(fixture.manager.get(), &ZvDesignFileManager::snapshotsInvalid, fixture.manager.get(),
                         [&] { order.push_back("history reset"); });
        QObject::connect(fixture.manager.get(), &ZvDesignFileManager::completeRefreshRequired, fixture.manager.get(),
                         [&] { order.push_back("refresh"); });
        fixture.manager->pollServerMessages();

        // The order is fixed and does not follow the reply: changes first, then the history reset,
        // then the refresh, with the parts that were not asked for left out.
        std::vector<std::string> expected {"devices changed"};
        if (c.resets > 0)
            expected.push_back("history reset");
        if (c.refreshes > 0)
            expected.push_back("refresh");
        EXPECT_EQ(order, expected);
        // A refresh reads the device list again and a reset asks whether the file is modified. A
        // thousand messages of one kind must cost a single such call.
        EXPECT_EQ(fixture.handler->callCount("getDevices"), c.refreshes > 0 ? 1 : 0);
        EXPECT_EQ(fixture.handler->callCount("isFileModified"), c.resets > 0 ? 1 : 0);
        // A refresh alone keeps the undo step; only a reset empties the stack.
        EXPECT_EQ(fixture.manager->undoStack()->count(), c.resets > 0 ? 0 : 1);
    }
}

// Builds an error notice in which just the text and the fix-its vary, so two notices made with the
// same arguments have equal content though they are separate objects.
rpc::Notice errorNotice(const std::string &text, const std::vector<rpc::Fixit> &fixits = {})
{
    rpc::Notice notice;
    notice.__set_severity(rpc::NoticeSeverity::ERROR);
    notice.__set_message(text);
    notice.__set_ownerPath({"server", "device0"});
    notice.__set_fixits(fixits);
    notice.__set_isRootCause(true);
    return notice;
}

// The argument is used as the part number to select; the fix-it's own description is made from it,
// so "A" gives "Change devices to: A".
rpc::Fixit deviceFixit(const std::string &description)
{
    return norda::config_toolkit::toRpcFixit(setDevicesChange({QString::fromStdString(description)}));
}

// A generating save records the errors present at that moment as a baseline. Later an error from
// the baseline keeps the error type, while one that is new since then is listed as a task.
TEST(ManagerReplies, ErrorsSinceTheLastSaveAreListedAsTasks)
{
    ScriptedServerFixture fixture;
    ASSERT_TRUE(fixture.opened);
    fixture.handler->setNotices({errorNotice("old", {deviceFixit("X")})});
    // The save has to generate code: a save without it does not fetch the notices, so "old" would
    // not enter the baseline.
    ASSERT_TRUE(fixture.manager->saveFile(true, false));
    // "old" is built anew here, fix-it included, so it has to be recognised by its content and not
    // by identity.
    fixture.handler->setNotices({errorNotice("old", {deviceFixit("X")}), errorNotice("new")});
    const auto notices = fixture.manager->notices();
    ASSERT_EQ(notices.size(), 2);
    EXPECT_EQ(notices[0].type(), norda::config_toolkit::errorNoticeType());
    EXPECT_EQ(notices[1].type(), norda::config_toolkit::taskNoticeType());
}

// The message for a failed generation lists up to three errors and then points to the notice list.
// With no errors to name, it falls back to the text of the server's reply.
TEST(ManagerReplies, FailedCodeGenerationNamesAtMostThreeBaselineErrors)
{
    struct Case
    {
        const char *name;
        std::vector<rpc::Notice> notices;
        QString expectedStart;
        QString expectedEnd;
    };
    // In the first row the details must both start and end with "no code". The empty start in the
    // second row matches anything, so there the end and the e3 and e4 checks below do the work.
    const Case cases[] = {
        {"no errors: the server's message", {}, "no code", "no code"},
        {"four errors", {errorNotice("e1"), errorNotice("e2"), errorNotice("e3"), errorNotice("e4")}, "",
         "See the 'Notice List' for a detailed list."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServerFixture fixture;
        ASSERT_TRUE(fixture.opened);
        fixture.handler->setNotices(c.notices);
        fixture.handler->setReply("generateCode", ReplyKind::Error, "no code");
        QSignalSpy failed(fixture.manager.get(), &ZvDesignFileManager::codeGenerationFailed);
        // The save itself went through, so this returns true even though the generation failed;
        // the signal carries the failure.
        EXPECT_TRUE(fixture.manager->saveFile(true, false));
        ASSERT_EQ(failed.count(), 1);
        EXPECT_EQ(failed.first().at(0).toString(),
                  "<p>File successfully saved but there were errors generating the configuration code.</p>");
        const QString details = failed.first().at(2).toString();
        EXPECT_TRUE(details.startsWith(c.expectedStart)) << details.toStdString();
        EXPECT_TRUE(details.endsWith(c.expectedEnd)) << details.toStdString();
        if (!c.notices.empty()) {
            EXPECT_TRUE(details.contains("e3"));
            EXPECT_FALSE(details.contains("e4"));
        }
    }
}

// Two fix-ups are equal when their fix-its match in what is compared: the display name of the
// location counts, the arm id and the index do not.
TEST(ManagerReplies, FixupsCompareByTheirFixits)
{
    ScriptedServerFixture fixture;
    using norda::config_toolkit::ZvDesignFileFixup;
    ZvDesignFileManager *manager = fixture.manager.get();
    rpc::Fixit base = deviceFixit("A");
    rpc::Fixit otherDisplay = base;
    otherDisplay.location.__set_displayName("other");
    rpc::Fixit otherArm = base;
    otherArm.__set_armId("arm");
    otherArm.location.__set_idx(4);
    rpc::FixitBatch two;
    // The batch gets the description of the single fix-it, so the two differ in the number of
    // fix-its and not in what a user would read.
    two.description = base.description;
    two.fixits = {base, base};
    struct Case
    {
        const char *name;
        ZvDesignFileFixup left;
        ZvDesignFileFixup right;
        bool equal;
    };
    const Case cases[] = {
        {"same fix-it", {manager, base}, {manager, base}, true},
        {"display name differs", {manager, base}, {manager, otherDisplay}, false},
        {"arm id and index are not compared", {manager, base}, {manager, otherArm}, true},
        {"batch of two against one", {manager, two}, {manager, base}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.left.isEqual(c.right), c.equal);
    }

    // Has the same description as the base fix-up and calls itself equal to anything. A false
    // result can therefore come only from the left side noticing that the other object is of a
    // different type.
    class OtherFixup : public norda::config_toolkit::ZvNoticeFixup
    {
    public:
        void apply(std::unique_ptr<norda::config_toolkit::ZvLocation> &&) override {}
        QString description() const override { return "Change devices to: A"; }
        bool isEqual(const ZvNoticeFixup &) const override { return true; }
    };
    EXPECT_FALSE(ZvDesignFileFixup(manager, base).isEqual(OtherFixup()));

    // An empty description is replaced by a fixed placeholder, so a fix-up still has a text to
    // show.
    rpc::Fixit undescribed = base;
    undescribed.description.clear();
    EXPECT_EQ(ZvDesignFileFixup(manager, undescribed).description(), "[No Description Provided]");
    EXPECT_EQ(ZvDesignFileFixup(manager, base).description(), "Change devices to: A");
}

// apply() returns nothing, so the failure has no status to travel in and has to be shown. It comes
// up as a warning, not as an error.
TEST(ManagerReplies, AFailedFixupIsShownAsAWarning)
{
    ScriptedServerFixture fixture;
    ASSERT_TRUE(fixture.opened);
    fixture.handler->setReply("applyFixits", ReplyKind::Error, "cannot apply");
    norda::config_toolkit::ZvDesignFileFixup(fixture.manager.get(), deviceFixit("Z")).apply(nullptr);
    EXPECT_EQ(fixture.prompts->warnings(), QStringList{"cannot apply"});
}

// The Undo and Redo actions ask the server for the edit permission before they touch the stack. If
// it is refused, the stack stays where it was.
TEST(ManagerReplies, TrampolinesAskForTheEditLockFirst)
{
    ScriptedServerFixture fixture;
    ASSERT_TRUE(fixture.opened);
    fixture.manager->enableUndo();
    // The caller owns the actions it asks for, hence the unique_ptr. They follow the stack:
    // disabled while it is empty, enabled and renamed once a change is pushed.
    std::unique_ptr<QAction> undo(fixture.manager->createUndoAction());
    std::unique_ptr<QAction> redo(fixture.manager->createRedoAction());
    EXPECT_FALSE(undo->isEnabled());
    ASSERT_TRUE(fixture.manager->setSelectedDevices(nullptr, {"A"}).isSuccess());
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_EQ(undo->text(), "&Undo Change devices to: A");

    fixture.handler->setReply("acquireEditPermission", ReplyKind::Error, "held elsewhere");
    undo->trigger();
    // The index is still 1, so the refused undo did not move the stack. The prompt uses the
    // manager's own wording, and the server's "held elsewhere" does not appear in it.
    EXPECT_EQ(fixture.manager->undoStack()->index(), 1);
    EXPECT_EQ(fixture.prompts->errors(),
              QStringList{"Another configurator has the edit lock. You cannot 'undo' an operation."});

    // Back at the clean state: the server discards its edits.
    fixture.handler->setReply("acquireEditPermission", ReplyKind::Ok);
    undo->trigger();
    EXPECT_EQ(fixture.manager->undoStack()->index(), 0);
    EXPECT_EQ(fixture.handler->callCount("discardEdits"), 1);
    EXPECT_EQ(redo->text(), "&Redo Change devices to: A");
    redo->trigger();
    EXPECT_EQ(fixture.manager->undoStack()->index(), 1);
    // The count stays at the one from the undo: the redo leaves the clean state, and discarding
    // there would throw away the change it has just made again.
    EXPECT_EQ(fixture.handler->callCount("discardEdits"), 1);
}

// A redo repeats its change over the design as it is now. When the server
// has said, in messages the window has not read yet, that the design moved
// since the undo (another client saved it, or its file was read again), the
// redo is refused as the undo would be, and the history goes with a word to
// the window.
TEST(ManagerReplies, ARedoOverADesignThatMovedIsRefused)
{
    struct Case
    {
        const char *name;
        std::vector<rpc::ServerMessage> beforeRedo;
        int applies;
        int stepsLeft;
        QStringList errors;
        int historyGone;
    };
    // The first change accounts for one applyFixits call in both rows; an accepted redo makes it
    // two, a refused one leaves it at one. The refusal also empties the stack, shows the reason
    // and emits the signal once.
    const Case cases[] = {
        {"design as the undo left it", {}, 2, 1, {}, 0},
        {"design moved, not polled yet",
         {message(rpc::ServerMessageType::SNAPSHOTS_INVALID)},
         1,
         0,
         {"The design changed after this step was undone (saved by another client, or read again from its file); "
          "redoing it would undo that change."},
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServerFixture fixture;
        ASSERT_TRUE(fixture.opened);
        fixture.manager->enableUndo();
        std::unique_ptr<QAction> undo(fixture.manager->createUndoAction());
        std::unique_ptr<QAction> redo(fixture.manager->createRedoAction());
        ASSERT_TRUE(fixture.manager->setSelectedDevices(nullptr, {"A"}).isSuccess());
        undo->trigger();
        ASSERT_TRUE(redo->isEnabled());
        // Scripted after the undo on purpose: the changes before it poll the server and would take
        // the message, and the redo would then meet a history that is already cleared.
        fixture.handler->setServerMessages(c.beforeRedo);
        QSignalSpy historyGone(fixture.manager.get(), &ZvDesignFileManager::snapshotsInvalid);

        redo->trigger();
        EXPECT_EQ(fixture.handler->callCount("applyFixits"), c.applies);
        EXPECT_EQ(fixture.manager->undoStack()->count(), c.stepsLeft);
        // Disabled in both rows, for different reasons: after the accepted redo there is nothing
        // further to redo, and after the refusal the stack is empty.
        EXPECT_FALSE(redo->isEnabled());
        EXPECT_EQ(fixture.prompts->errors(), c.errors);
        EXPECT_EQ(historyGone.count(), c.historyGone);
    }
}

// A step the server did not restore leaves the history out of step with the
// design (another client saved it, or its file was read again): Undo clears
// the history instead of going past the step. The design then counts as
// modified exactly while the server holds unsaved edits; without any, the
// window discards, which gives back the permission it asked for.
TEST(ManagerReplies, AnUndoTheServerDidNotRestoreClearsTheHistory)
{
    struct Case
    {
        const char *name;
        ReplyKind restore;
        bool serverModified;
        ReplyKind modifiedReply;
        int stepsLeft;
        bool modified;
        int discards;
    };
    // In the restored row both steps stay on the stack, since the undone one can still be redone.
    // In the others the history goes, and the modified state comes from the server's answer: false
    // leads to one discard, true or no answer to none.
    const Case cases[] = {
        {"restored", ReplyKind::Ok, true, ReplyKind::Ok, 2, true, 0},
        {"refused, nothing unsaved", ReplyKind::Error, false, ReplyKind::Ok, 0, false, 1},
        {"refused, edits unsaved", ReplyKind::Error, true, ReplyKind::Ok, 0, true, 0},
        {"application exception", ReplyKind::ApplicationException, false, ReplyKind::Ok, 0, false, 1},
        // Unknown is kept as modified: a discard could drop edits.
        {"refused, modified state unknown", ReplyKind::Error, false, ReplyKind::ApplicationException, 0, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServerFixture fixture;
        ASSERT_TRUE(fixture.opened);
        fixture.manager->enableUndo();
        std::unique_ptr<QAction> undo(fixture.manager->createUndoAction());
        ASSERT_TRUE(fixture.manager->setSelectedDevices(nullptr, {"A"}).isSuccess());
        // Two changes are needed to tell clearing the history from dropping one step: with just
        // one, the count would be zero either way.
        ASSERT_TRUE(fixture.manager->setSelectedDevices(nullptr, {"B"}).isSuccess());
        QUndoStack *stack = fixture.manager->undoStack();
        // Marks index 2 as clean. A successful undo moves to index 1 and so makes the design
        // modified, which is why the restored row expects modified and no discard.
        stack->setClean(); // saved
        fixture.handler->setReply("restoreSnapshot snapshot", c.restore, "changed under you");
        fixture.handler->setReply("isFileModified", c.modifiedReply, "no answer");
        fixture.handler->scriptFileModified(c.serverModified);
        QSignalSpy historyGone(fixture.manager.get(), &ZvDesignFileManager::snapshotsInvalid);

        undo->trigger();
        // One restore only: after the refusal the manager must not go on to the snapshot of the
        // step below.
        EXPECT_EQ(fixture.handler->callCount("restoreSnapshot snapshot"), 1);
        EXPECT_EQ(stack->count(), c.stepsLeft);
        EXPECT_EQ(undo->isEnabled(), c.stepsLeft > 0);
        // QUndoStack::clear() leaves the stack clean, so a cleared history alone would read as
        // unmodified. The rows that expect true need the manager to remember the server's unsaved
        // edits apart from the stack.
        EXPECT_EQ(fixture.manager->isModified(), c.modified);
        EXPECT_EQ(fixture.handler->callCount("discardEdits"), c.discards);
        EXPECT_EQ(fixture.prompts->errors(),
                  c.restore == ReplyKind::Ok ? QStringList{} : QStringList{"changed under you"});
        EXPECT_EQ(historyGone.count(), c.stepsLeft == 0 ? 1 : 0);
        EXPECT_FALSE(fixture.manager->connectionLost());
    }
}

// Snapshots the server calls invalid take the whole history with them; edits
// the server still holds keep the design modified, so they are not closed
// away unsaved.
TEST(ManagerReplies, InvalidSnapshotsClearTheHistoryButNotTheUnsavedEdits)
{
    // The stack is the same in both runs, cleared after being marked clean, so the server's answer
    // alone decides whether the design counts as modified.
    for (const bool serverModified : {false, true}) {
        SCOPED_TRACE(serverModified ? "edits unsaved" : "nothing unsaved");
        ScriptedServerFixture fixture;
        ASSERT_TRUE(fixture.opened);
        fixture.manager->enableUndo();
        ASSERT_TRUE(fixture.manager->setSelectedDevices(nullptr, {"A"}).isSuccess());
        QUndoStack *stack = fixture.manager->undoStack();
        stack->setClean();
        fixture.handler->scriptFileModified(serverModified);
        fixture.handler->setServerMessages({message(rpc::ServerMessageType::SNAPSHOTS_INVALID)});
        QSignalSpy invalid(fixture.manager.get(), &ZvDesignFileManager::snapshotsInvalid);

        fixture.manager->pollServerMessages();
        EXPECT_EQ(stack->count(), 0);
        EXPECT_EQ(fixture.manager->isModified(), serverModified);
        EXPECT_EQ(invalid.count(), 1);
        // Unlike the failed undo, this path discards nothing even when nothing is unsaved: a poll
        // asks for no edit permission, so there is none to give back.
        EXPECT_EQ(fixture.handler->callCount("discardEdits"), 0);
    }
}

// An application exception that the server answers to a call becomes the
// error that call reports; it never escapes the manager and never counts as
// a lost connection.
TEST(ManagerReplies, AnApplicationExceptionIsTheCallsOwnError)
{
    struct Case
    {
        const char *name;
        // Runs against the server before the design is opened, so it can also make the open itself
        // fail.
        std::function<void(ScriptedHandler &)> prepare;
        // Runs after the open and has to look at the open's result itself, because the initialize
        // case expects it to have failed.
        std::function<void(ScriptedServerFixture &)> check;
    };
    const Case cases[] = {
        {"initialize",
         [](ScriptedHandler &server) { server.setReply("initialize", ReplyKind::ApplicationException, "refused"); },
         [](ScriptedServerFixture &fixture) {
             EXPECT_FALSE(fixture.opened);
             EXPECT_FALSE(fixture.manager->isConnected());
             EXPECT_EQ(fixture.prompts->errors(),
                       QStringList{"Error loading file. Failed to initialize connection to tesserad. refused  | "
                                   + fixture.design});
         }},
        // The open lists the devices twice; the next list is refused.
        {"getDevices", [](ScriptedHandler &server) { server.failDevicesAfter(2, "refused"); },
         [](ScriptedServerFixture &fixture) {
             ASSERT_TRUE(fixture.opened);
             // readSelectedDevices keeps the failure and its message, whereas selectedDevices
             // turns the same failure into an empty list. Code that must tell "no devices" from
             // "could not read them" needs the former.
             const auto devices = fixture.manager->readSelectedDevices();
             ASSERT_FALSE(devices.hasValue());
             EXPECT_EQ(devices.status().message(), "refused");
             EXPECT_TRUE(fixture.manager->selectedDevices().empty());
         }},
        {"getDevices of a complete refresh",
         [](ScriptedHandler &server) {
             server.failDevicesAfter(2, "refused");
             server.setServerMessages({message(rpc::ServerMessageType::COMPLETE_REFRESH_REQUIRED)});
         },
         [](ScriptedServerFixture &fixture) {
             ASSERT_TRUE(fixture.opened);
             QSignalSpy refresh(fixture.manager.get(), &ZvDesignFileManager::completeRefreshRequired);
             fixture.manager->pollServerMessages();
             // The refresh signal is still sent when reading the device list fails, so listeners
             // are not left showing the old state.
             EXPECT_EQ(refresh.count(), 1);
         }},
        {"acquireEditPermission",
         [](ScriptedHandler &server) {
             server.setReply("acquireEditPermission", ReplyKind::ApplicationException, "refused");
         },
         [](ScriptedServerFixture &fixture) {
             ASSERT_TRUE(fixture.opened);
             // The stack is empty here and the prompt still appears, because the permission is
             // asked for first. An exception counts as not getting the permission and gives the
             // same text as an ordinary refusal.
             fixture.manager->trampolineUndo();
             EXPECT_EQ(fixture.prompts->errors(),
                       QStringList{"Another configurator has the edit lock. You cannot 'undo' an operation."});
         }},
        {"getEnabledLocationsWithBehavior",
         [](ScriptedHandler &server) {
             server.setReply("getEnabledLocationsWithBehavior", ReplyKind::ApplicationException, "refused");
         },
         [](ScriptedServerFixture &fixture) {
             ASSERT_TRUE(fixture.opened);
             // The caller gets an empty list, which looks the same as a device without such
             // locations; the error prompt is what tells the two apart.
             EXPECT_TRUE(fixture.manager->getEnabledLocationsWithBehavior("device0", "uart").isEmpty());
             EXPECT_EQ(fixture.prompts->errors(), QStringList{"refused"});
         }},
        {"getParameterChoiceDisplayName",
         [](ScriptedHandler &server) {
             server.setReply("getParameterChoiceDisplayName", ReplyKind::ApplicationException, "refused");
         },
         [](ScriptedServerFixture &fixture) {
             ASSERT_TRUE(fixture.opened);
             EXPECT_EQ(fixture.manager->getParameterChoiceDisplayName("device0", "L1", "baud", "fast"), QString());
             EXPECT_EQ(fixture.prompts->errors(), QStringList{"refused"});
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Held by pointer so that building the fixture can sit inside the no-throw check. That
        // check does not end the test, so a constructor that throws leaves the pointer null and
        // the case is skipped below.
        std::unique_ptr<ScriptedServerFixture> fixture;
        EXPECT_NO_THROW(fixture = std::make_unique<ScriptedServerFixture>(nullptr, c.prepare));
        if (!fixture)
            continue;
        EXPECT_NO_THROW(c.check(*fixture));
        EXPECT_FALSE(fixture->manager->connectionLost());
        EXPECT_FALSE(norda::config_toolkit::ZvDesignFileManager::fatalServerErrorOccurred());
    }
}

} // namespace
} // namespace lvxtest::design

namespace lvxtest::design {
namespace {

// Fires the manager's poll timer from inside a dialog of the open, as a
// nested event loop would.
class TimerFiringPrompts : public RecordingPrompts
{
public:
    void showWarning(const QString &text, const QString &informativeText, const QString &detailedText) override
    {
        // The warning is recorded before the timers fire, so it is in the list even if a poll set
        // off from here were to add prompts.
        RecordingPrompts::showWarning(text, informativeText, detailedText);
        // The manager adopted its prompts.
        for (QTimer *timer : parent()->findChildren<QTimer *>()) {
            // The timeout signal is private to QTimer and cannot be emitted from outside, so it is
            // invoked by name. The direct connection runs the call before showWarning returns,
            // that is, while the open is still going on.
            QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
        }
    }
};

// A poll in the middle of an open would call the server between the steps of that open. The format
// warning makes the open show a dialog, which gives the timer its chance to fire there.
TEST(ManagerReplies, ATimerPollWaitsWhileAnOperationRuns)
{
    auto *prompts = new TimerFiringPrompts;
    ScriptedServerFixture fixture(prompts, [&](ScriptedHandler &handler) {
        handler.setFormatWarning("saving changes the format");
    });
    ASSERT_TRUE(fixture.opened);
    // Shows that the dialog did come up during the open. Without this, the zero polls checked next
    // would prove nothing.
    ASSERT_EQ(prompts->warnings().size(), 1);
    EXPECT_EQ(fixture.handler->callCount("getServerMessages"), 0);
    EXPECT_EQ(fixture.manager->formatChangeWarning(), "saving changes the format");

    // Outside an operation the timer polls.
    prompts->showWarning("x", "", "");
    EXPECT_EQ(fixture.handler->callCount("getServerMessages"), 1);
}

} // namespace
} // namespace lvxtest::design

namespace lvxtest::design {
namespace {

// Opens a design a second time and makes that open fail at different points. Once the server is
// running, a failure must also tell it to discard; a failure before that has nothing to end.
TEST(ManagerReplies, OpenFailuresBeforeAndAfterTheServerStarted)
{
    struct Case
    {
        const char *name;
        QString libraryFailure;
        std::string failingCall;
        QString expectedError;
        bool discards;
        // getDevices fails after the modifiers got the device list, when the
        // open lists the devices for the log and the memory export.
        bool devicesFailAfterCatalog = false;
    };
    // The missing library stops the open before there is a server, so it expects no discard and
    // the shorter headline. The other three fail while the data is loaded and expect the server to
    // be let go.
    const Case cases[] = {
        {"library lookup", "No libraries.", "", "Error loading file. No libraries.  | ", false},
        {"file properties", "", "getFilePropertyMessages", "Error loading file data. broken  | ", true},
        {"library paths", "", "getDeviceLibraryPaths", "Error loading file data. broken  | ", true},
        {"device list after the catalog", "", "", "Error loading file data. broken  | ", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServerFixture fixture;
        ASSERT_TRUE(fixture.opened);
        fixture.manager->closeFile(true, true);
        // The discard is asynchronous. Without waiting, the count taken below could still miss it,
        // and its late arrival would pass for the discard of the failed open.
        ASSERT_TRUE(fixture.handler->waitForCalls("discardEditsAsync", 1));
        if (!c.failingCall.empty()) {
            fixture.handler->setReply(c.failingCall, ReplyKind::ApplicationException, "broken");
        }
        if (c.devicesFailAfterCatalog) {
            // One more device list is answered, the one for the modifiers, and the next is
            // refused, so the open fails with its catalog already built.
            fixture.handler->failDevicesAfter(1, "broken");
        }
        fixture.prompts->lines.clear();
        fixture.manager->libraryFailure = c.libraryFailure;
        const int discardsBefore = fixture.handler->callCount("discardEditsAsync");
        EXPECT_FALSE(fixture.manager->openFile(fixture.design));
        EXPECT_EQ(fixture.prompts->errors(), QStringList{c.expectedError + fixture.design});
        if (c.discards) {
            EXPECT_TRUE(fixture.handler->waitForCalls("discardEditsAsync", discardsBefore + 1));
        } else {
            // Nothing was started: the close before the open was the last.
            EXPECT_EQ(fixture.handler->callCount("getFilePropertyMessages"), 1);
        }
        // Wherever the open failed, the manager ends up with no connection and no catalog, also in
        // the last case, where the catalog had already been filled.
        EXPECT_FALSE(fixture.manager->isConnected());
        EXPECT_EQ(fixture.manager->catalog(), nullptr);
        EXPECT_FALSE(norda::config_toolkit::ZvDesignFileManager::fatalServerErrorOccurred());
    }
}

} // namespace
} // namespace lvxtest::design
