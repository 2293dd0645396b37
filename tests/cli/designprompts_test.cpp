// Design management's own prompts where no widget layer is installed, as in
// the command-line program: nothing is shown, every question gets the answer
// of a dismissed dialog, and nothing waits for a user.
#include "design/designfileuserprompts.h"
#include "design/keyboardfocus.h"
#include "design/promptdialogs.h"
#include "design/scopedguards.h"
#include "foundation/designdata.h"
#include "foundation/records/noticetype.h"
#include "foundation/records/selectableitem.h"
#include "toolkit/icons/iconhelpers.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace norda::config_toolkit;

TEST(DesignPromptsWithoutWidgets, QuestionsGetTheDismissedAnswer)
{
    // The answers below hold only without a widget layer, so the test stops here if one is
    // installed.
    ASSERT_EQ(promptDialogs(), nullptr);
    ZvDesignFileUserPrompts prompts;
    struct Case
    {
        const char *name;
        // The callables capture `prompts` by reference, so it has to outlive the table.
        std::function<bool()> answeredAsDismissed;
    };
    // What counts as dismissed depends on the return type: Cancel for the save questions, false
    // for yes or no, an empty text for a choice. The libraries prompt returns no value at all,
    // which keeps a cancelled dialog apart from an accepted empty list.
    const Case cases[] = {
        {"save, with discard: cancel",
         [&] { return prompts.promptUserShouldSaveModifiedFiles(true) == ZvPromptButton::Cancel; }},
        {"save, without discard: cancel",
         [&] { return prompts.promptUserShouldSaveModifiedFiles(false) == ZvPromptButton::Cancel; }},
        {"save before launch: cancel",
         [&] { return prompts.promptUserShouldSaveBeforeLaunch(true, "tool") == ZvPromptButton::Cancel; }},
        {"yes or no: no", [&] { return !prompts.askYesNo("Go on?", "", ""); }},
        {"foreign lock: kept", [&] { return !prompts.confirmDeleteForeignLock("host", "kim"); }},
        {"design file: none", [&] { return prompts.promptForDesignFileToOpen().isEmpty(); }},
        {"libraries: cancelled",
         [&] { return !prompts.promptForLibraries({"/nowhere/devicesupport.xml"}, {}).has_value(); }},
        {"device: none",
         [&] { return prompts.promptForDeviceId({{"MCU", "device0", "MCU (0)", "main"}}).isEmpty(); }},
        {"item: none",
         [&] { return prompts.promptForItem("Pick one", {{"t1", "Template 1", true, 0, "", ""}}).isEmpty(); }},
        {"no window to put a dialog over", [&] { return prompts.dialogParent() == nullptr; }},
    };
    for (const Case &c : cases) {
        // Adds the case's name to a failure message; EXPECT then lets the remaining cases run.
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.answeredAsDismissed());
    }
}

// The message calls return nothing to check. The test passes by reaching its end, and a call that
// waited for a user would hang it.
TEST(DesignPromptsWithoutWidgets, MessagesAndFocusSettlingReturnAtOnce)
{
    ZvDesignFileUserPrompts prompts;
    prompts.showError("Failed", "why", "details");
    prompts.showError("Failed");
    prompts.showError("Failed", "why");
    // Text with a link and a line break has to go through without a widget layer too.
    prompts.showError("See <a href=\"file:///tmp/log.txt\">the log</a>\nfor more", "", "");
    prompts.showWarning("Careful", "", "");
    prompts.showInformation("Done", "", "");
    EXPECT_EQ(prompts.askToSaveChanges(true, "Save?"), ZvPromptButton::Cancel);
    settleKeyboardFocus();
}

// No graphical application, so no cursor: Qt Gui's cursor calls are
// undefined here and must not be made at all.
TEST(DesignPromptsWithoutWidgets, WaitCursorsDoNothing)
{
    // Guards the premise: under a graphical application the calls below would no longer test the
    // case without a cursor.
    ASSERT_FALSE(QCoreApplication::instance()->inherits("QGuiApplication"));
    ZvDesignFileUserPrompts prompts;
    prompts.beginWaitCursor();
    prompts.beginWaitCursor();
    prompts.endWaitCursor();
    prompts.endWaitCursor();
    {
        // The guards nest like the calls above; `inner` is destroyed first, then `outer`.
        const ZvWaitCursorGuard outer;
        const ZvWaitCursorGuard inner;
    }
    // One end more than there were begins, which has to be harmless as well.
    prompts.endWaitCursor();
}

// Pixmaps need a graphical application as well: the drawing helpers give
// null icons here instead of reaching into Qt Gui.
TEST(DesignPromptsWithoutWidgets, IconDrawingGivesNullIcons)
{
    using namespace varentek::lvx::shared_toolkit;
    // The second argument is the fallback for a name that the icon theme lacks.
    const QIcon themed = QIcon::fromTheme("vrk-none", QIcon(":/images/undo"));
    EXPECT_TRUE(transparentIcon().isNull());
    EXPECT_TRUE(composeIcon(themed, themed, themed).isNull());
    // Unlike the other helpers, this one hands back the icon it was given: equal cache keys show
    // that nothing was drawn.
    EXPECT_EQ(markedIcon(themed, 4, Qt::red).cacheKey(), themed.cacheKey());
    EXPECT_TRUE(fadedIcon(themed, QSize(16, 16)).isNull());
}

// The exception among the prompts: with nobody to ask, the result is accepted, not cancelled. The
// first device and the further ones become one list in that order, so "MCU" and {"Radio"} give
// {"MCU", "Radio"}.
TEST(DesignPromptsWithoutWidgets, NewDesignDataTakesTheDevicesAsGiven)
{
    ZvDesignFileUserPrompts prompts;
    const std::unique_ptr<ZvOpenNewFileData> data =
        prompts.promptForNewDesignData("/tmp/new.norda", QString("MCU"), QStringList{"Radio"});
    // The prompt returns the base type. The cast gives null for another type and for a null
    // result, so the next check covers both.
    const auto *design = dynamic_cast<const ZvDesignData *>(data.get());
    ASSERT_NE(design, nullptr);
    EXPECT_EQ(design->result, ZvOpenNewFileData::accepted);
    EXPECT_EQ(design->devices, (QStringList{"MCU", "Radio"}));
}

} // namespace
