// Reading the fault script that tests hand the stand-in server.
#include "tools/tesserad/faultscript.h"

#include <gtest/gtest.h>

namespace lvx::standin {
namespace {

TEST(FaultScript, ReadsEveryFault)
{
    struct Case
    {
        const char* text;
        FaultScript expected;
    };
    // Holds every fault at once, to show that they combine in one script without one undoing
    // another.
    FaultScript all;
    all.refuseSave = all.failCodeGeneration = all.failPersonalityUpdate = all.refuseEditPermission = true;
    all.skipLockFile = all.stallSave = all.stallCreate = true;
    all.breakOnCalls = {"getDevices"};
    all.silentOnCalls = {"saveFile"};
    all.exitCode = 7;
    FaultScript exitZero;
    exitZero.exitCode = 0;
    FaultScript breakOnly;
    breakOnly.breakOnCalls = {"saveFile"};
    // A fault that takes a call name may be given again: the names add up instead of the last one
    // winning.
    FaultScript breakTwice;
    breakTwice.breakOnCalls = {"saveFile", "getNotices"};
    FaultScript breakAfter;
    breakAfter.breakAfterCalls = {"saveFile"};

    // Blank items between commas are skipped and spaces around an item are dropped, so " , ,"
    // reads like an empty script.
    const Case cases[] = {
        {"", FaultScript{}},
        {" , ,", FaultScript{}},
        {"refuse-save,fail-codegen,fail-update,refuse-edit,no-lock,stall-save,stall-create,break-on=getDevices,"
         "exit=7,silent-on=saveFile",
         all},
        {"exit=0", exitZero},
        {" break-on=saveFile ", breakOnly},
        {"break-on=saveFile,break-on=getNotices", breakTwice},
        {"break-after=saveFile", breakAfter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Result<FaultScript> script = FaultScript::parse(c.text);
        ASSERT_TRUE(script.ok()) << script.error().toStdString();
        // Compares the whole script, so a fault that also sets a field it should not is caught.
        EXPECT_EQ(script.value(), c.expected);
    }
}

TEST(FaultScript, RefusesWhatItDoesNotKnow)
{
    struct Case
    {
        const char* text;
        const char* messagePart;
    };
    // Names must match whole: one letter too many makes "refuse-saves" unknown. A missing and an
    // empty call name get the same refusal. For the exit code, 256 and -1 lie just outside the
    // range, and "exit" without a value is answered with that range too.
    const Case cases[] = {
        {"refuse-saves", "unknown fault \"refuse-saves\""},
        {"refuse-save=1", "takes no value"},
        {"break-on", "needs a call name"},
        {"break-on=", "needs a call name"},
        {"silent-on=", "fault \"silent-on\" needs a call name"},
        {"break-after=", "fault \"break-after\" needs a call name"},
        {"exit=x", "not \"x\""},
        {"exit=256", "from 0 to 255"},
        {"exit=-1", "from 0 to 255"},
        {"exit", "from 0 to 255"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Result<FaultScript> script = FaultScript::parse(c.text);
        ASSERT_FALSE(script.ok());
        EXPECT_TRUE(script.error().contains(c.messagePart)) << script.error().toStdString();
    }
}

} // namespace
} // namespace lvx::standin
