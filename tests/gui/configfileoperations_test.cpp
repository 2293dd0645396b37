// The configuration window's file operations: the start-up step, the save
// chains and their reports, the questions before changes are lost or a
// configuration with notices is saved, links, the containing folder and the
// timed log entries of a load.
#include "binding/widgets/application.h"
#include "design/scopedguards.h"
#include "foundation/commandlineparser.h"
#include "foundation/records/genericlocation.h"
#include "gui/windows/configmainwindow.h"
#include "support/gui/modalresponder.h"
#include "support/gui/testconfigfile.h"
#include "support/gui/urlcapture.h"
#include "support/toolkit/messagerecorder.h"
#include "toolkit/widgets/messageboxes.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>

using namespace norda::config_toolkit;
using lvxtest::TestConfigFileManager;
using varentek::lvx::shared_toolkit::BoxText;
using varentek::lvx::shared_toolkit::boxLabelText;

namespace {

// Shared by the manager and the files written for it, so both name the same tool and version.
const ZvLastSavedWithInfo fileOpsConfigurator{"lvx-tools-4.1", "Pin Configurator", ZvVersion{4, 1, 0, -1}};

const QString retryQuestion = "Code generation failed on the last save.\nDo you want to retry code generation?";
const QString changesQuestion = "The configuration has been modified.\nDo you want to save your changes?";
const QString codeGenerationWarning =
    "<p>File successfully saved but there were errors generating the configuration code.</p>";

// Opens the protected steps and lets a test choose the answers of the
// overridable questions.
class FileOpsWindow : public ZvMainWindowExt
{
public:
    FileOpsWindow()
        : ZvMainWindowExt(nullptr)
    {}
    ~FileOpsWindow() override = default;

    // The overrides read public fields at each call, so a test can change an answer after the
    // window has been built.
    bool reopenLastFile() override { return reopenLast; }
    bool noticesBlockSaving() override { return blockSaving; }
    bool confirmSaveWithNotices() override { return confirmNotices; }
    // Can only add a refusal: with openAllowed set, the decision of the base class still counts.
    bool canOpen() override { return openAllowed ? ZvMainWindowExt::canOpen() : false; }
    ZvStatus afterSave() override { return afterSaveStatus; }
    // Keeps the status before handing it on, so a test can tell whether this step was reached and
    // with what result. An empty loadFinished means it was not.
    ZvStatus commandLineLoadFinished(const ZvStatus& status) override
    {
        loadFinished = status;
        return ZvMainWindowExt::commandLineLoadFinished(status);
    }

    using ZvMainWindowExt::m_actionClose;
    using ZvMainWindowExt::m_actionNew;
    using ZvMainWindowExt::m_actionOpen;
    using ZvMainWindowExt::m_actionSaveAs;
    using ZvMainWindowExt::m_codeGenerationFailed;
    using ZvMainWindowExt::m_lastFileName;
    using ZvMainWindowExt::m_readyToOpen;
    using ZvMainWindowExt::m_recentFileActions;
    using ZvMainWindowExt::on_actionOpenContainingFolderTriggered;
    using ZvMainWindowExt::on_linkActivated;

    bool reopenLast = false;
    bool blockSaving = false;
    bool confirmNotices = true;
    bool openAllowed = true;
    ZvStatus afterSaveStatus = successStatus();
    std::optional<ZvStatus> loadFinished;
};

// A copy of what a message box showed, taken while it was open, since the tests look at it after
// the box has been answered.
struct SeenBox
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString text;
    QString details;
};

// Answers the dialogs of one operation in order: message boxes with a
// button, file dialogs with a path (empty: cancelled). A dialog beyond the
// script is recorded as unexpected and closed, so that a wrong question
// fails the test instead of blocking it.
class DialogScript
{
public:
    DialogScript() = default;
    DialogScript(const DialogScript&) = delete;
    DialogScript& operator=(const DialogScript&) = delete;
    // The armed callback uses this object, so events are processed until the responder has stopped
    // waiting. As arm() runs again after every dialog, the wait normally ends with the responder
    // reporting that no further dialog came; that is no test failure here.
    ~DialogScript()
    {
        // The last poll must not outlive the script.
        while (m_polling && m_responder.failure().isEmpty())
            QCoreApplication::processEvents();
    }

    // Only queues the answer. Nothing is watched until start(), and the order of the box() and
    // file() calls has to be the order in which the dialogs appear.
    DialogScript& box(int button)
    {
        m_steps.push_back({false, button, {}});
        return *this;
    }
    DialogScript& file(const QString& path)
    {
        m_steps.push_back({true, 0, path});
        return *this;
    }
    // Call before the operation.
    void start() { arm(); }

    QList<SeenBox> boxes;
    QStringList fileDialogTitles;
    // Counts dialogs that came after the steps had run out. Together with unanswered(), which
    // tells of steps no dialog asked for, it shows whether the script matched exactly.
    int unexpected = 0;
    std::size_t unanswered() const { return m_steps.size(); }

private:
    // isFile decides whether path or button is used; the other one is left unset.
    struct Step
    {
        bool isFile;
        int button;
        QString path;
    };

    // Waits for one dialog, records it, answers it with the front step and then arms itself again.
    // That is how one operation can open several dialogs in a row, such as a file dialog and then
    // an error box.
    void arm()
    {
        m_polling = true;
        m_responder.answerNext([this](QWidget* dialog) {
            m_polling = false;
            // Recorded before the answer, because answering closes the dialog.
            if (auto* box = qobject_cast<QMessageBox*>(dialog))
                boxes.append({box->icon(), box->text(), box->detailedText()});
            if (qobject_cast<QFileDialog*>(dialog))
                fileDialogTitles << dialog->windowTitle();
            if (m_steps.empty()) {
                ++unexpected;
                dialog->close();
            } else {
                // Copied, not referenced, because pop_front() destroys the element while its
                // values are still needed.
                const Step step = m_steps.front();
                m_steps.pop_front();
                if (step.isFile)
                    lvxtest::fillFileDialog(dialog, step.path);
                else
                    lvxtest::pressStandardButton(dialog, step.button);
            }
            // Has to come after the answer, so that the next wait is for a new dialog and not for
            // this one.
            arm();
        });
    }

    lvxtest::ModalResponder m_responder{200};
    std::deque<Step> m_steps;
    bool m_polling = false;
};

// One window over one test manager.
struct FileOpsRig
{
    FileOpsRig()
    {
        window.setConfigFileManager(&manager);
    }

    lvxtest::TestConfiguration* config() const { return manager.testConfiguration(); }
    // Matches whole entries only: "save" does not count "saveAs " with a path, and calls logged
    // with a path are not found by their verb alone.
    int callsNamed(const QString& name) const { return int(manager.calls().count(name)); }

    // Declared before the window, so that it is destroyed after it; the window has been given its
    // address.
    TestConfigFileManager manager{fileOpsConfigurator};
    FileOpsWindow window;
};

class ConfigFileOperations : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_folder.isValid()); }

    QString writeConfig(const QString& name)
    {
        const QString path = m_folder.filePath(name);
        // An ASSERT is not possible in a function that returns a value, so a failed write is only
        // noted and the path is returned all the same.
        EXPECT_TRUE(TestConfigFileManager::writeFile(path, {{"clock", "48"}}, fileOpsConfigurator));
        return path;
    }

    // The rig with `name` open and one edit made.
    void openEdited(FileOpsRig& rig, const QString& name)
    {
        // Opened through the manager and not the window, so the window's recent files stay empty.
        // The save cases count on that when they expect no entry after a failure.
        ASSERT_TRUE(rig.manager.openFile(writeConfig(name)).isSuccess());
        rig.config()->setEntry("clock", "96");
        ASSERT_TRUE(rig.config()->isModified());
    }

    QTemporaryDir m_folder;
};

// Shows the order of choice: the fixed file of --config, then an existing positional file, then
// the last file sent early, then the last open file if reopening is on and the file exists, and
// finally a new configuration. Each later source counts only when the earlier ones gave nothing.
TEST_F(ConfigFileOperations, StartUpPicksTheFileToOpen)
{
    struct Case
    {
        const char* name;
        QStringList arguments;
        QStringList sentEarly;
        bool reopenLast;
        QString lastFile;
        // Names in the folder; "new" for a new configuration.
        QString opened;
        bool fixed;
    };
    const Case cases[] = {
        {"existing positional", {"existing.tcfg"}, {}, false, {}, "existing.tcfg", false},
        {"missing positional", {"missing.tcfg"}, {}, false, {}, "new", false},
        {"missing positional, last file", {"missing.tcfg"}, {}, true, "last.tcfg", "last.tcfg", false},
        {"last file gone", {}, {}, true, "gone.tcfg", "new", false},
        {"last file not asked for", {}, {}, false, "last.tcfg", "new", false},
        {"two sent early", {}, {"existing.tcfg", "other.tcfg"}, false, {}, "other.tcfg", false},
        {"positional before the sent file", {"existing.tcfg"}, {"other.tcfg"}, true, "last.tcfg", "existing.tcfg",
         false},
        {"sent file before the last file", {"missing.tcfg"}, {"other.tcfg"}, true, "last.tcfg", "other.tcfg", false},
        {"fixed file", {"--config", "existing.tcfg"}, {}, false, {}, "existing.tcfg", true},
        {"fixed file over positional and sent", {"--config", "existing.tcfg", "other.tcfg"}, {"other.tcfg"}, true,
         "last.tcfg", "existing.tcfg", true},
    };
    // missing.tcfg and gone.tcfg are deliberately not written; the cases that name them need paths
    // without a file.
    writeConfig("existing.tcfg");
    writeConfig("other.tcfg");
    writeConfig("last.tcfg");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileOpsRig rig;
        rig.window.reopenLast = c.reopenLast;
        if (!c.lastFile.isEmpty())
            rig.window.m_lastFileName = m_folder.filePath(c.lastFile);
        // Requests that come before the command line has been processed are accepted but only
        // remembered, so the manager has seen no call yet. With two of them, the later one is
        // opened.
        for (const QString& sent : c.sentEarly)
            EXPECT_TRUE(rig.window.openFileRequest(m_folder.filePath(sent)));
        EXPECT_TRUE(rig.manager.calls().isEmpty());

        // Relative names on the command line are resolved against the temporary folder, which is
        // why the expected calls carry full paths.
        ZvCommandLineParser parser("test", false, QDir(m_folder.path()));
        parser.addConfigOption();
        parser.addOutputDirOption();
        ASSERT_TRUE(parser.parser().parse(QStringList{"configurator"} + c.arguments));
        rig.window.processCommandLine(&parser);

        const QString expected = c.opened == "new" ? QStringLiteral("new") : "open " + m_folder.filePath(c.opened);
        // The comparison takes the whole list, so it also shows that nothing else was opened or
        // created on the way.
        EXPECT_EQ(rig.manager.calls(), QStringList({expected}));
        EXPECT_EQ(rig.manager.isFixedFile(), c.fixed);
        // With a fixed file the window takes no other files later, neither by request nor by drop.
        // Only this start reports through commandLineLoadFinished().
        EXPECT_EQ(rig.window.m_readyToOpen, !c.fixed);
        EXPECT_EQ(rig.window.acceptDrops(), !c.fixed);
        EXPECT_EQ(rig.window.loadFinished.has_value(), c.fixed);
    }
}

TEST_F(ConfigFileOperations, FixedFileStartLocksTheFileActions)
{
    const QString fixed = writeConfig("fixed.tcfg");
    const QString later = writeConfig("later.tcfg");
    FileOpsRig rig;
    // Added before the start so that there is a recent file whose action has to be hidden; with an
    // empty list the check below would prove little.
    rig.window.addRecentFile(later);

    ZvCommandLineParser parser("test", false, QDir(m_folder.path()));
    parser.addConfigOption();
    parser.addOutputDirOption();
    ASSERT_TRUE(parser.parser().parse({"configurator", "-c", "fixed.tcfg", "--output-dir", "../gen out"}));
    rig.window.processCommandLine(&parser);

    // The output folder is passed as written, not made absolute.
    EXPECT_EQ(rig.manager.outputDir(), "../gen out");
    EXPECT_EQ(rig.manager.calls(), QStringList({"open " + fixed}));
    ASSERT_TRUE(rig.window.loadFinished.has_value());
    EXPECT_TRUE(rig.window.loadFinished->isSuccess());
    for (QAction* action : {rig.window.m_actionNew, rig.window.m_actionClose, rig.window.m_actionOpen,
                            rig.window.m_actionSaveAs}) {
        SCOPED_TRACE(action->objectName().toStdString());
        EXPECT_FALSE(action->isEnabled());
    }
    for (QAction* action : rig.window.m_recentFileActions)
        EXPECT_FALSE(action->isVisible());

    // Files the application sends later are only remembered.
    EXPECT_TRUE(rig.window.openFileRequest(later));
    EXPECT_EQ(rig.manager.calls(), QStringList({"open " + fixed}));
}

// A fixed file that cannot be loaded shows its error and then ends the application with code 1.
// The test needs a running event loop for this, since the exit code is what exec() returns.
TEST_F(ConfigFileOperations, AFailedFixedFileLoadEndsTheRunWithExitCodeOne)
{
    FileOpsRig rig;
    ZvCommandLineParser parser("test", false, QDir(m_folder.path()));
    parser.addConfigOption();
    ASSERT_TRUE(parser.parser().parse({"configurator", "--config", "absent.tcfg"}));

    DialogScript script;
    script.box(QMessageBox::Ok).start();
    // Runs the start from inside the loop: a call to exit before exec() would have no effect, and
    // the loop would then not end.
    QTimer::singleShot(0, [&] {
        rig.window.processCommandLine(&parser);
        // A load that did not fail would leave the loop running.
        if (!rig.window.loadFinished || rig.window.loadFinished->isSuccess())
            QCoreApplication::exit(2);
    });
    EXPECT_EQ(QApplication::exec(), 1);
    ASSERT_EQ(script.boxes.size(), 1);
    EXPECT_EQ(script.boxes[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(script.boxes[0].text.startsWith("Failed to open the configuration.\n"));
    EXPECT_EQ(script.unexpected, 0);
}

// Follows one window through the states of a request: remembered before the start, opened at once
// afterwards, failing with the load, and refused by canOpen().
TEST_F(ConfigFileOperations, ApplicationFileRequests)
{
    const QString first = writeConfig("first.tcfg");
    const QString second = writeConfig("second.tcfg");
    FileOpsRig rig;
    EXPECT_TRUE(rig.window.openFileRequest(first));
    EXPECT_TRUE(rig.manager.calls().isEmpty());

    ZvCommandLineParser parser("test", false, QDir(m_folder.path()));
    ASSERT_TRUE(parser.parser().parse({"configurator"}));
    rig.window.processCommandLine(&parser);
    // The remembered file is opened by the start itself, in place of a new configuration.
    EXPECT_EQ(rig.manager.calls(), QStringList({"open " + first}));

    // Ready: opened at once, the answer is the load's.
    EXPECT_TRUE(rig.window.openFileRequest(second));
    EXPECT_EQ(rig.manager.calls().last(), "open " + second);
    {
        DialogScript script;
        script.box(QMessageBox::Ok).start();
        // The load fails and shows a box, so false here reports a failed load and not a refusal.
        EXPECT_FALSE(rig.window.openFileRequest(m_folder.filePath("absent.tcfg")));
        EXPECT_EQ(script.boxes.size(), 1);
    }
    // With opening refused, the answer is false and the manager is not called, which the unchanged
    // number of calls shows.
    rig.window.openAllowed = false;
    const qsizetype calls = rig.manager.calls().size();
    EXPECT_FALSE(rig.window.openFileRequest(first));
    EXPECT_EQ(rig.manager.calls().size(), calls);
}

enum class SaveOp { Save, SaveAs, Export };

struct SaveCase
{
    const char* name;
    SaveOp op;
    // Goes into the result the manager is told to return. With 0 the manager saves for real. The
    // cases Save3 and SaveAs3 keep 0 too and fail in the step after the save.
    int outcome;
    QString message;
    // Makes afterSave() fail once the file itself has been written. The configuration is then
    // expected to stay modified and the file not to enter the recent list.
    bool afterSaveFails;
    QMessageBox::Icon icon;
    QString text;
    // Whether edits still count as unsaved afterwards. A successful export leaves this true,
    // unlike Save and Save As, since the open file has not been written.
    bool modified;
    bool codeGenerationFailed;
    // "open" for the open file, "saved" for the Save As name.
    QString recent;
};

// One outcome per test: each builds a window of its own.
const SaveCase saveCases[] = {
    {"Save0", SaveOp::Save, 0, {}, false, QMessageBox::NoIcon, {}, false, false, "open"},
    {"Save1", SaveOp::Save, 1, "disk full", false, QMessageBox::Critical,
     "Failed to save the configuration.\ndisk full", true, false, {}},
    {"Save2", SaveOp::Save, 2, "no generator", false, QMessageBox::Warning, codeGenerationWarning, true, true, {}},
    {"Save2Quiet", SaveOp::Save, 2, {}, false, QMessageBox::NoIcon, {}, true, true, {}},
    {"Save3", SaveOp::Save, 0, "design locked", true, QMessageBox::Critical,
     "Failed to save the design.norda file.\ndesign locked", true, false, {}},
    {"Save4", SaveOp::Save, 4, {}, false, QMessageBox::NoIcon, {}, true, false, {}},
    {"SaveAs0", SaveOp::SaveAs, 0, {}, false, QMessageBox::NoIcon, {}, false, false, "saved"},
    {"SaveAs1", SaveOp::SaveAs, 1, "read-only", false, QMessageBox::Critical,
     "Failed to save the configuration.\nread-only", true, false, {}},
    {"SaveAs2", SaveOp::SaveAs, 2, "no generator", false, QMessageBox::Warning, codeGenerationWarning, true, true,
     {}},
    {"SaveAs3", SaveOp::SaveAs, 0, "design locked", true, QMessageBox::Critical,
     "Failed to save the design.norda file.\ndesign locked", true, false, {}},
    {"SaveAs4", SaveOp::SaveAs, 4, {}, false, QMessageBox::NoIcon, {}, true, false, {}},
    {"Export0", SaveOp::Export, 0, {}, false, QMessageBox::NoIcon, {}, true, false, "open"},
    {"Export1", SaveOp::Export, 1, "no space", false, QMessageBox::Critical,
     "Failed to export the configuration.\nno space", true, false, {}},
    {"Export4", SaveOp::Export, 4, {}, false, QMessageBox::NoIcon, {}, true, false, {}},
};

// Adds the case as a test parameter to the file fixture, so every outcome gets its own folder as
// well as its own window.
class ConfigFileSaveOutcomes : public ConfigFileOperations, public ::testing::WithParamInterface<SaveCase>
{};

TEST_P(ConfigFileSaveOutcomes, SaveOutcomesAndTheirReports)
{
    const SaveCase& c = GetParam();
    FileOpsRig rig;
    openEdited(rig, "open.tcfg");
    const QString open = rig.manager.filePath();
    const QString saved = m_folder.filePath("saved.tcfg");
    QFile::remove(saved);
    // A cancelled operation carries the code -1 and a failed one 5 with its message.
    const ZvStatus status = c.message.isEmpty() && c.outcome == 0 ? successStatus()
                                                                    : ZvStatus(c.outcome == 4 ? -1 : 5, c.message);
    // Outcome 0 writes for real, so that a saved name becomes the open file.
    if (c.outcome != 0) {
        // All three operations are prepared, since the case triggers only one of them. An export
        // has no outcome of its own and gets just the status.
        rig.manager.nextSave = ZvSaveResult{c.outcome, status};
        rig.manager.nextSaveAs = ZvSaveResult{c.outcome, status};
        rig.manager.nextExport = status;
    }
    if (c.afterSaveFails)
        rig.window.afterSaveStatus = ZvStatus(7, c.message);

    DialogScript script;
    // Save writes to the open file and asks for no name. The file step has to be queued before the
    // box, because the report follows the choice of the name; outcome 4 is made by cancelling that
    // dialog.
    if (c.op != SaveOp::Save)
        script.file(c.outcome == 4 ? QString() : saved);
    if (c.icon != QMessageBox::NoIcon)
        script.box(QMessageBox::Ok);
    script.start();
    // Goes through the actions, not the methods, so that the checks, the save, the step after it
    // and the report all run as one chain.
    switch (c.op) {
    case SaveOp::Save:
        rig.window.findChild<QAction*>("SaveConfig")->trigger();
        break;
    case SaveOp::SaveAs:
        rig.window.findChild<QAction*>("SaveAsConfig")->trigger();
        break;
    case SaveOp::Export:
        rig.window.findChild<QAction*>("actionExport")->trigger();
        break;
    }

    // Both counts must be zero: the first finds a dialog that did not come, the second one that
    // should not have come.
    EXPECT_EQ(script.unanswered(), 0u);
    EXPECT_EQ(script.unexpected, 0);
    if (c.icon == QMessageBox::NoIcon) {
        EXPECT_TRUE(script.boxes.isEmpty());
    } else {
        ASSERT_EQ(script.boxes.size(), 1);
        EXPECT_EQ(script.boxes[0].icon, c.icon);
        // The box shows its markup rebuilt.
        EXPECT_EQ(script.boxes[0].text, boxLabelText(BoxText::markup(c.text)));
        // Only the warning about code generation puts the message in the details. The critical
        // boxes carry it in their text, as in "Failed to save the configuration." followed by
        // "disk full".
        EXPECT_EQ(script.boxes[0].details, c.icon == QMessageBox::Warning ? c.message : QString());
    }
    EXPECT_EQ(rig.config()->isModified(), c.modified);
    EXPECT_EQ(rig.window.m_codeGenerationFailed, c.codeGenerationFailed);
    // Only a full success enters the recent files, for Save As with the new name. An export adds
    // the open file and not the one it wrote.
    const QStringList recent = c.recent == "open" ? QStringList{open}
                               : c.recent == "saved" ? QStringList{saved}
                                                     : QStringList{};
    EXPECT_EQ(rig.window.recentFiles(), recent);
}

// The case name becomes part of the test name, so it has to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Outcomes, ConfigFileSaveOutcomes, ::testing::ValuesIn(saveCases),
                         [](const ::testing::TestParamInfo<SaveCase>& info) { return std::string(info.param.name); });

// Only the end of the name counts, in any letter case: "A.TCFG" stays, while "c.tcfg.bak" ends in
// something else and becomes "c.tcfg.bak.tcfg".
TEST_F(ConfigFileOperations, SaveAsAppendsAMissingExtensionOnly)
{
    struct Case
    {
        QString typed;
        QString saved;
    };
    const Case cases[] = {
        {"a", "a.tcfg"},
        {"A.TCFG", "A.TCFG"},
        {"b.tcfg", "b.tcfg"},
        {"c.tcfg.bak", "c.tcfg.bak.tcfg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        FileOpsRig rig;
        openEdited(rig, "open.tcfg");
        DialogScript script;
        script.file(m_folder.filePath(c.typed)).start();
        // The argument chooses between saving and exporting; with true, further down, the dialog
        // carries the export title.
        const ZvSaveResult result = rig.window.saveConfigAs(false);
        EXPECT_EQ(result.outcome, ZvSaveResult::Saved);
        EXPECT_EQ(rig.manager.calls().last(), "saveAs " + m_folder.filePath(c.saved));
        EXPECT_EQ(script.fileDialogTitles, QStringList({"Save Configuration File"}));
    }

    FileOpsRig rig;
    openEdited(rig, "open.tcfg");
    DialogScript script;
    script.file(QString()).start();
    const ZvSaveResult result = rig.window.saveConfigAs(true);
    // Cancelling is an outcome of its own with the code -1, and no message box reports it.
    EXPECT_EQ(result.outcome, ZvSaveResult::Cancelled);
    EXPECT_EQ(result.status.code(), -1);
    EXPECT_EQ(script.fileDialogTitles, QStringList({"Export Configuration File"}));
    EXPECT_TRUE(script.boxes.isEmpty());
}

// maybeSave() returns true when the caller may go on and drop the configuration. After a failed
// code generation it first offers a retry. If that is declined and there were edits since the
// failed save, it asks about those as well.
TEST_F(ConfigFileOperations, MaybeSaveAsksBeforeEditsAreLost)
{
    const int yes = QMessageBox::Yes;
    const int no = QMessageBox::No;
    const int cancel = QMessageBox::Cancel;
    struct Case
    {
        const char* name;
        bool codeGenerationFailed;
        bool modified;
        bool editsSinceFailedSave;
        // Answers in the order of the boxes. A last Ok closes the warning of a save that failed
        // again; it is not an answer to a question.
        QList<int> answers;
        // The result of a save made by maybeSave() itself; left empty, the manager saves for real.
        std::optional<int> saveOutcome;
        bool result;
        QStringList questions;
        int saves;
    };
    // In "failed, edits, no, yes" the retry is declined, the divider edit brings up the changes
    // question, and Yes saves once and gives true. In "failed, no" there is no later edit, so one
    // question is enough.
    const Case cases[] = {
        {"unmodified", false, false, false, {}, {}, true, {}, 0},
        {"modified, cancel", false, true, false, {cancel}, {}, false, {changesQuestion}, 0},
        {"modified, no", false, true, false, {no}, {}, true, {changesQuestion}, 0},
        {"modified, yes", false, true, false, {yes}, {}, true, {changesQuestion}, 1},
        {"modified, yes, code generation fails", false, true, false, {yes, QMessageBox::Ok}, 2, false,
         {changesQuestion, codeGenerationWarning}, 1},
        {"failed, cancel", true, true, false, {cancel}, {}, false, {retryQuestion}, 0},
        {"failed, no", true, true, false, {no}, {}, true, {retryQuestion}, 0},
        {"failed, yes", true, true, false, {yes}, {}, true, {retryQuestion}, 1},
        {"failed, edits, no, cancel", true, true, true, {no, cancel}, {}, false, {retryQuestion, changesQuestion}, 0},
        {"failed, edits, no, no", true, true, true, {no, no}, {}, true, {retryQuestion, changesQuestion}, 0},
        {"failed, edits, no, yes", true, true, true, {no, yes}, {}, true, {retryQuestion, changesQuestion}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileOpsRig rig;
        openEdited(rig, "open.tcfg");
        if (c.codeGenerationFailed) {
            // The flag is set by a real call to saveConfig() and not by hand, so the window is in
            // the state a user would leave it in.
            rig.manager.nextSave = ZvSaveResult{ZvSaveResult::SavedCodeGenerationFailed, ZvStatus(3, "no generator")};
            rig.window.saveConfig();
            ASSERT_TRUE(rig.window.m_codeGenerationFailed);
        }
        if (c.editsSinceFailedSave)
            rig.config()->setEntry("divider", "2");
        // Comes last in the preparation, because opening with an edit has set the mark.
        if (!c.modified)
            rig.config()->setModified(false);
        if (c.saveOutcome)
            rig.manager.nextSave = ZvSaveResult{*c.saveOutcome, ZvStatus(3, "no generator")};
        // The failed save of the preparation is a save call too. Counting from here leaves only
        // those made by maybeSave().
        const int savesBefore = rig.callsNamed("save");

        DialogScript script;
        for (int answer : c.answers)
            script.box(answer);
        script.start();
        EXPECT_EQ(rig.window.maybeSave(), c.result);

        QStringList questions;
        for (const SeenBox& box : script.boxes)
            questions << box.text;
        // The boxes show their text rebuilt from markup, so the expected questions take the same
        // way before they are compared.
        QStringList shownQuestions;
        for (const QString& question : c.questions)
            shownQuestions << boxLabelText(BoxText::markup(question));
        EXPECT_EQ(questions, shownQuestions);
        EXPECT_EQ(script.unexpected, 0);
        EXPECT_EQ(rig.callsNamed("save") - savesBefore, c.saves);
    }
}

// Runs the same questions through the Close action and checks what is at stake: after Cancel the
// manager has had no close call, and both entries, clock and divider, are still there.
TEST_F(ConfigFileOperations, CloseAfterAFailedCodeGenerationKeepsLaterEdits)
{
    FileOpsRig rig;
    openEdited(rig, "open.tcfg");
    rig.manager.nextSave = ZvSaveResult{ZvSaveResult::SavedCodeGenerationFailed, ZvStatus(3, "no generator")};
    {
        DialogScript script;
        script.box(QMessageBox::Ok).start();
        rig.window.findChild<QAction*>("SaveConfig")->trigger();
    }
    rig.config()->setEntry("divider", "2");

    // No to the retry, then Cancel to the changes question: nothing is closed.
    DialogScript script;
    script.box(QMessageBox::No).box(QMessageBox::Cancel).start();
    rig.window.findChild<QAction*>("actionClose")->trigger();
    EXPECT_EQ(script.boxes.size(), 2);
    EXPECT_EQ(rig.callsNamed("close"), 0);
    EXPECT_EQ(rig.config()->entries().size(), 2);
}

// Tries the two switches for notices. Blocking is looked at first and refuses with a single Ok,
// even if confirming is on too. With confirming alone the user decides, and with both off nothing
// is asked.
TEST_F(ConfigFileOperations, NoticesQuestionBeforeASave)
{
    struct Case
    {
        const char* name;
        bool withNotices;
        bool blocking;
        bool confirm;
        bool exporting;
        // Empty when no box is expected; any box then counts as unexpected.
        std::optional<int> answer;
        bool result;
        QMessageBox::Icon icon;
        QString ending;
    };
    const QString saveQuestion = "\nDo you want to save the configuration?";
    const QString exportQuestion = "\nDo you want to export the configuration?";
    const QString fixThem = "\nPlease fix them in order to save the configuration.";
    // The verb of the question follows the operation, save or export, but a blocked export ends
    // with the same sentence as a blocked save.
    const Case cases[] = {
        {"no notices", false, true, true, false, {}, true, QMessageBox::NoIcon, {}},
        {"blocking", true, true, true, false, QMessageBox::Ok, false, QMessageBox::Critical, fixThem},
        {"blocking an export", true, true, true, true, QMessageBox::Ok, false, QMessageBox::Critical, fixThem},
        {"not confirmed", true, false, false, false, {}, true, QMessageBox::NoIcon, {}},
        {"yes", true, false, true, false, QMessageBox::Yes, true, QMessageBox::Warning, saveQuestion},
        {"no", true, false, true, false, QMessageBox::No, false, QMessageBox::Warning, saveQuestion},
        {"export yes", true, false, true, true, QMessageBox::Yes, true, QMessageBox::Warning, exportQuestion},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileOpsRig rig;
        rig.manager.newFile();
        if (c.withNotices) {
            // One warning and one error: the heading is expected to name the errors only, while
            // the list below it comes from noticesText().
            rig.config()->setNotices(
                {ZvNotice(warningNoticeType(), std::make_shared<ZvGenericLocation>("clock", QStringList()),
                          "Clock is slow.", {}),
                 ZvNotice(errorNoticeType(), std::make_shared<ZvGenericLocation>("pin", QStringList()),
                          "Pin is taken.", {})});
        }
        rig.window.blockSaving = c.blocking;
        rig.window.confirmNotices = c.confirm;
        DialogScript script;
        if (c.answer)
            script.box(*c.answer);
        script.start();
        EXPECT_EQ(c.exporting ? rig.window.canExport() : rig.window.canSaveAs(), c.result);
        EXPECT_EQ(script.unexpected, 0);
        if (c.icon == QMessageBox::NoIcon) {
            EXPECT_TRUE(script.boxes.isEmpty());
        } else {
            ASSERT_EQ(script.boxes.size(), 1);
            EXPECT_EQ(script.boxes[0].icon, c.icon);
            EXPECT_EQ(script.boxes[0].text, "The configuration contains " + errorNoticeType().pluralName().toLower()
                                                + ":\n" + rig.config()->noticesText() + c.ending);
        }
    }
}

// The question comes only when the timestamp has changed. OK lets the save go on, Cancel stops it,
// and an unchanged file is saved without asking.
TEST_F(ConfigFileOperations, ChangedFileTimestampAsksBeforeRewriting)
{
    struct Case
    {
        bool changed;
        std::optional<int> answer;
        bool result;
    };
    const Case cases[] = {{false, {}, true}, {true, QMessageBox::Ok, true}, {true, QMessageBox::Cancel, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.changed);
        FileOpsRig rig;
        openEdited(rig, "stamp.tcfg");
        rig.manager.timestampChanged = c.changed;
        {
            DialogScript script;
            if (c.answer)
                script.box(*c.answer);
            script.start();
            // First the check alone, then below the whole Save action, to show that the action
            // really obeys the answer.
            EXPECT_EQ(rig.window.checkFileTimestamp(), c.result);
            EXPECT_EQ(script.unexpected, 0);
            if (c.answer) {
                ASSERT_EQ(script.boxes.size(), 1);
                EXPECT_EQ(script.boxes[0].text,
                          "Date/time of file '" + rig.manager.filePath() + "' changed. Rewrite anyway?");
            }
        }
        // Save asks the same question and saves only with OK.
        DialogScript again;
        if (c.answer)
            again.box(*c.answer);
        again.start();
        rig.window.findChild<QAction*>("SaveConfig")->trigger();
        EXPECT_EQ(rig.callsNamed("save"), c.result ? 1 : 0);
    }
}

// A link has to match exactly: "#Open" differs in case and "#open " has a space at the end, so
// neither does anything.
TEST_F(ConfigFileOperations, LinksAndTheContainingFolder)
{
    struct Case
    {
        QString link;
        bool openDialog;
        bool created;
    };
    const Case cases[] = {
        {"#open", true, false}, {"#new", false, true}, {"#Open", false, false},
        {"#open ", false, false}, {"#NEW", false, false}, {"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        FileOpsRig rig;
        DialogScript script;
        // The open dialog is cancelled, so "#open" is recognised by the title of the dialog and
        // leaves the manager without a call.
        if (c.openDialog)
            script.file(QString());
        script.start();
        rig.window.on_linkActivated(c.link);
        EXPECT_EQ(script.fileDialogTitles,
                  c.openDialog ? QStringList({"Open Configuration File"}) : QStringList());
        EXPECT_EQ(script.unexpected, 0);
        EXPECT_EQ(rig.manager.calls(), c.created ? QStringList({"new"}) : QStringList());
    }

    lvxtest::UrlCapture capture;
    FileOpsRig rig;
    // A new configuration has no file yet and so no folder to show; no address may be opened for
    // it.
    rig.manager.newFile();
    rig.window.on_actionOpenContainingFolderTriggered();
    EXPECT_TRUE(capture.urls().isEmpty());
    // The file lies in a folder below the temporary one, so that the expected address shows it is
    // the file's own folder that opens.
    QDir(m_folder.path()).mkdir("sub");
    ASSERT_TRUE(rig.manager.openFile(writeConfig("sub/in.tcfg")).isSuccess());
    rig.window.on_actionOpenContainingFolderTriggered();
    EXPECT_EQ(capture.urls(), QList<QUrl>({QUrl::fromLocalFile(m_folder.filePath("sub"))}));
}

TEST_F(ConfigFileOperations, ImportReportsWithItsOwnVerb)
{
    FileOpsRig rig;
    rig.manager.newFile();
    rig.manager.nextImport = ZvStatus(4, "wrong format");
    DialogScript script;
    // The file has to exist to be chosen in the dialog. The failure comes from nextImport and not
    // from its content.
    script.file(writeConfig("import.tcfg")).box(QMessageBox::Ok).start();
    rig.window.findChild<QAction*>("actionImport")->trigger();
    EXPECT_EQ(script.fileDialogTitles, QStringList({"Import Configuration File"}));
    ASSERT_EQ(script.boxes.size(), 1);
    EXPECT_EQ(script.boxes[0].text, "Failed to import the configuration.\nwrong format");
}

// The steps log at debug level, so the category has to be switched on. The rules hold for the
// whole process, and the empty text afterwards drops them again.
class TimedStepLog : public ::testing::Test
{
protected:
    void SetUp() override { QLoggingCategory::setFilterRules(QStringLiteral("LOCAL.debug=true")); }
    void TearDown() override { QLoggingCategory::setFilterRules(QString()); }
};

TEST_F(TimedStepLog, ElapsedTextAndTheLinePerLimit)
{
    struct TextCase
    {
        qint64 elapsed;
        QString text;
    };
    // From one minute on, the hours, minutes and seconds are added: 3723000 ms are 3723 seconds,
    // that is 1 hour, 2 minutes and 3 seconds. At 59999 ms they are still left out.
    const TextCase texts[] = {
        {999, "999 ms"},
        {59999, "59999 ms"},
        {60000, "60000 ms (00:01:00)"},
        {3723000, "3723000 ms (01:02:03)"},
    };
    for (const TextCase& c : texts) {
        SCOPED_TRACE(c.elapsed);
        EXPECT_EQ(ZvTimedStep::elapsedText(c.elapsed), c.text);
    }

    struct LineCase
    {
        int limit;
        qint64 elapsed;
        QStringList lines;
    };
    // A limit of 0 or below logs every step. A positive limit logs only steps that took longer:
    // with 10, a step of 11 ms is logged and one of exactly 10 ms is not.
    const LineCase lines[] = {
        {0, 12, {"step. Elapsed 12 ms"}},
        {-5, 61000, {"step. Elapsed 61000 ms (00:01:01)"}},
        {10, 11, {"step. Time expired. Elapsed 11 ms. Max = 10 ms"}},
        {10, 10, {}},
        {10, 3, {}},
    };
    for (const LineCase& c : lines) {
        SCOPED_TRACE(c.elapsed);
        qint64 now = 1000;
        lvxtest::MessageRecorder recorder;
        {
            // The step writes its line when it is destroyed, so it needs this inner block. The
            // clock is the variable now: going from 1000 to 1012 gives exactly 12 ms, without
            // waiting.
            const ZvTimedStep step(c.limit, "step", [&now] { return now; });
            now += c.elapsed;
        }
        QStringList logged;
        for (const lvxtest::RecordedMessage& message : recorder.messages("LOCAL")) {
            EXPECT_EQ(message.level, QtDebugMsg);
            logged << message.text;
        }
        EXPECT_EQ(logged, c.lines);
    }
}

TEST_F(TimedStepLog, LoadLogsItsStepAndShowsTheWaitCursor)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("timed.tcfg");
    ASSERT_TRUE(TestConfigFileManager::writeFile(path, {}, fileOpsConfigurator));
    FileOpsRig rig;
    Qt::CursorShape during = Qt::ArrowCursor;
    // Looks at the cursor in the middle of the load, when the signal comes. The arrow set
    // beforehand would remain if there were no override cursor.
    QObject::connect(rig.config(), &ZvConfigurationBase::configLoading, [&] {
        if (const QCursor* cursor = QGuiApplication::overrideCursor())
            during = cursor->shape();
    });
    lvxtest::MessageRecorder recorder;
    EXPECT_TRUE(rig.window.loadConfig(path, false).isSuccess());
    EXPECT_EQ(during, Qt::WaitCursor);
    // The cursor has to be taken back once the load is over, or the application would keep showing
    // it.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    bool found = false;
    // The real time is not known beforehand, so only the start of the line is compared.
    for (const lvxtest::RecordedMessage& message : recorder.messages("LOCAL"))
        found = found || message.text.startsWith("loadConfig: " + path + ". Elapsed ");
    EXPECT_TRUE(found);

    QString target = "a";
    // Drops the lines of the load, so that the count below covers only the two assignments. The
    // first changes nothing and logs nothing, the second logs the new value "b".
    recorder.clear();
    setAndLogIfChanged(target, "a");
    setAndLogIfChanged(target, "b");
    EXPECT_EQ(target, "b");
    ASSERT_EQ(recorder.messages("LOCAL").size(), 1);
    EXPECT_EQ(recorder.messages("LOCAL")[0].text, "b");
}

} // namespace
