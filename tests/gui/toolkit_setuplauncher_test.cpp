// Unsupported-feature notices and the setup-tool launcher: texts, the notice
// label, and which way the launcher goes for each tool database.
#include "support/queryapi/eventwait.h"
#include "support/gui/modalresponder.h"
#include "support/gui/urlcapture.h"
#include "support/queryapi/errorlines.h"
#include "support/queryapi/toolsfolder.h"
#include "queryapi/queryapierror.h"
#include "queryapi/tools/program.h"
#include "queryapi/tools/programrunner.h"
#include "queryapi/tools/runner.h"
#include "queryapi/tools/tooldb.h"
#include "toolkit/lvxenv.h"
#include "toolkit/widgets/setuplauncher.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using varentek::lvx::lvxqueryapi::IToolDb;
using varentek::lvx::lvxqueryapi::QueryAPIErrorList;
using varentek::lvx::lvxqueryapi::ToolDb;
using namespace varentek::lvx::shared_toolkit;

namespace {

// The table pairs each availability value with its two expected texts. Values 1 and 2 have wording
// of their own, while 0, 3 and -1, the last two outside the named cases, must give an empty string
// from both functions.
TEST(ToolkitSetupNotices, TextsByAvailability)
{
    const QString installed =
        "The selected %1 offers support for features that are not currently installed. To use this %1, use "
        "<a href=\"lumivexsetup\">Lumivex Setup</a> to install additional software package(s), and then restart "
        "this tool. ";
    const QString enabled = "The selected %1 offers support for features that are not currently enabled. To use "
                            "this %1, enable the software package, and then restart this tool.";
    const QString unavailableInstalled = "This element is unavailable because the selected %1 offers support for "
                                         "features that are not currently installed.";
    const QString unavailableEnabled = "This element is unavailable because the selected %1 are not currently enabled.";
    struct Case
    {
        int availability;
        QString notice;
        QString unavailable;
    } cases[] = {
        {0, {}, {}}, {1, installed, unavailableInstalled}, {2, enabled, unavailableEnabled}, {3, {}, {}}, {-1, {}, {}},
    };
    // Both kinds run through the same patterns, so the kind has to be inserted as given.
    // QString::arg replaces each occurrence of %1, so the one call fills both places in the
    // installed and enabled notices.
    for (const QString kind : {"BSP", "library"}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(kind.toStdString() + ' ' + std::to_string(c.availability));
            // An empty pattern is compared as it is, because QString::arg prints a warning when
            // the string holds no place marker.
            EXPECT_EQ(noticeText(kind, c.availability), c.notice.isEmpty() ? QString() : c.notice.arg(kind));
            EXPECT_EQ(unavailableText(kind, c.availability),
                      c.unavailable.isEmpty() ? QString() : c.unavailable.arg(kind));
        }
    }
    EXPECT_EQ(setupToolLink(), "lumivexsetup");
    EXPECT_EQ(setupToolFallbackPage().scheme(), "https");
}

TEST(ToolkitSetupNotices, NoticeLabelTakesTheToolTipColours)
{
    // The tool-tip colours are put on a widget apart from the label, so the style sheet checked
    // below can take them only from the widget passed to showNotice, not from the label's own
    // palette.
    QWidget paletteWidget;
    QPalette palette = paletteWidget.palette();
    palette.setColor(QPalette::ToolTipBase, QColor(255, 255, 220));
    palette.setColor(QPalette::ToolTipText, QColor(16, 32, 48));
    paletteWidget.setPalette(palette);
    QLabel label;
    // Switched on beforehand so that the later check proves showNotice switches it off, and does
    // not merely see QLabel's default.
    label.setOpenExternalLinks(true);

    // Either pointer may be null. Such a call must return without touching the label, which is
    // checked before the first complete call fills it.
    showNotice(nullptr, &label, "BSP", 1);
    showNotice(&paletteWidget, nullptr, "BSP", 1);
    EXPECT_TRUE(label.text().isEmpty());
    EXPECT_FALSE(label.isVisible());

    showNotice(&paletteWidget, &label, "BSP", 1);
    // The colours appear as hexadecimal RGB: 255, 255, 220 becomes #ffffdc and 16, 32, 48 becomes
    // #102030.
    EXPECT_EQ(label.styleSheet(),
              "QLabel {border: 1px solid black; background-color: #ffffdc; color: #102030; padding: 2px;}");
    EXPECT_FALSE(label.openExternalLinks());
    EXPECT_EQ(label.textFormat(), Qt::RichText);
    EXPECT_EQ(label.text(), noticeText("BSP", 1));
    EXPECT_TRUE(label.isVisible());

    // Hiding accepts a null label too. For a real one it clears the text and the style sheet as
    // well as the visibility, so nothing of the old notice is left behind.
    hideNotice(nullptr);
    hideNotice(&label);
    EXPECT_FALSE(label.isVisible());
    EXPECT_TRUE(label.text().isEmpty());
    EXPECT_TRUE(label.styleSheet().isEmpty());
}

// Each test gets its own temporary folder, which holds the tools folders and the marker file. The
// marker is the evidence of a start: it exists once the script has run, whichever database the
// program came from.
class ToolkitSetupLauncher : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // A tools folder `name` with one tool whose program `program` is a
    // script appending "started" to the marker; without the script when
    // `missing`.
    std::shared_ptr<ToolDb> toolDb(const QString &name, const QString &program, bool missing = false)
    {
        const QString tools = m_dir.filePath(name);
        // The short name is the name the program is looked up by, so passing "other" yields a
        // valid database that lacks the setup tool. The exe is relative to the tool's folder,
        // which is why the script is written to setup/setup.sh below.
        lvxtest::writeToolFolder(tools, "setup", QStringLiteral(R"({
            "core": {"id": "setup-tool", "name": "Setup", "version": "1.0"},
            "opt": {"programs": [{"id": "setup", "display-name": "Setup", "type": "none",
                                  "short-name": "%1", "exe": "setup.sh"}]}})")
                                                     .arg(program)
                                                     .toUtf8());
        const QString script = QDir(tools).filePath("setup/setup.sh");
        // The marker's path is put in single quotes for the shell, so a temporary path with blanks
        // still works. The >> creates the file on the first start.
        lvxtest::writeScript(script, "#!/bin/sh\necho started >> '" + marker().toUtf8() + "'\n");
        QueryAPIErrorList errors;
        std::shared_ptr<ToolDb> db = lvxtest::scanToolsFolder(tools, errors);
        // EXPECT is used here because the ASSERT macros return without a value, which a function
        // returning a pointer cannot do.
        EXPECT_TRUE(errors.isEmpty()) << lvxtest::errorLines(errors).join('\n').toStdString();
        EXPECT_EQ(db->toolCount(), 1);
        // Removed after the scan, not before, so the database still lists the program and the
        // failure comes when it is started.
        if (missing)
            QFile::remove(script);
        return db;
    }

    QString marker() const { return m_dir.filePath("started"); }

    QTemporaryDir m_dir;
};

TEST_F(ToolkitSetupLauncher, StartsTheSetupToolOrOpensItsPage)
{
    // The capture adds up over the whole test, so the expected list grows by one page for each
    // launch that falls back and stays the same for one that starts the tool.
    lvxtest::UrlCapture capture(QStringLiteral("https"));
    const QList<QUrl> fallback{setupToolFallbackPage()};

    // No database anywhere (the bundle, when one exists, has none either).
    ASSERT_TRUE(!LvxEnv::isInstantiated() || !LvxEnv::instance()->toolDb());
    launchSetupTool(setupToolLink(), nullptr);
    EXPECT_EQ(capture.urls(), fallback);

    // A database without the program.
    launchSetupTool(setupToolLink(), toolDb("without", "other"));
    // Two launches have opened the page by now, hence the page twice in the list.
    EXPECT_EQ(capture.urls(), fallback + fallback);
    EXPECT_FALSE(QFile::exists(marker()));

    // A database with it: started, no page.
    launchSetupTool(setupToolLink(), toolDb("with", "lumivexsetup"));
    // The script runs in a process of its own and may not have finished when launchSetupTool
    // returns, so the marker is waited for up to a limit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(marker()); }, lvxtest::eventWaitLimitMs));
    EXPECT_EQ(capture.urls(), fallback + fallback);
}

TEST_F(ToolkitSetupLauncher, FailedStartShowsTheRunnersError)
{
    lvxtest::UrlCapture capture(QStringLiteral("https"));
    // The program is found in this database but its script is gone, so the launcher has something
    // to start and the start fails.
    const std::shared_ptr<ToolDb> db = toolDb("missing", "lumivexsetup", true);
    // What the runner reports for this program.
    const auto runner = db->findProgram("lumivexsetup")->createRunner({});
    // The program is run directly first, and the error text it leaves is the text the launcher's
    // box must show. Taking it from the runner keeps the test free of wording that depends on the
    // system.
    runner->run(false);
    const QString expected = runner->runner()->errorText();
    // An empty text would let the comparison with the box pass without proving anything.
    ASSERT_FALSE(expected.isEmpty());

    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;
    // Starts as a value the launcher is not expected to use, so Critical below can come only from
    // a message box that was really seen.
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    lvxtest::ModalResponder responder;
    // The answer is set up before the launch, because the box is modal and holds launchSetupTool
    // until it is closed. OK is pressed even if the widget is no message box; the values above
    // then stay unset and the checks fail.
    responder.answerNext([&](QWidget *box) {
        if (auto *message = qobject_cast<QMessageBox *>(box)) {
            title = message->windowTitle();
            text = message->text();
            buttons = message->standardButtons();
            icon = message->icon();
        }
        lvxtest::pressStandardButton(box, QMessageBox::Ok);
    });
    launchSetupTool(setupToolLink(), db);
    EXPECT_TRUE(responder.failure().isEmpty()) << responder.failure().toStdString();
    EXPECT_EQ(title, "Lumivex Setup launching error");
    EXPECT_EQ(text, expected);
    EXPECT_EQ(buttons, QMessageBox::Ok);
    EXPECT_EQ(icon, QMessageBox::Critical);
    // A start that fails is reported and does not fall back to the web page: the page is for a
    // missing program, not for a broken one.
    EXPECT_TRUE(capture.urls().isEmpty());
    EXPECT_FALSE(QFile::exists(marker()));
}

TEST_F(ToolkitSetupLauncher, BundlesToolDatabaseServesWithoutOne)
{
    lvxtest::UrlCapture capture(QStringLiteral("https"));
    LvxEnv *env = LvxEnv::instance();
    // The environment is one object shared by the tests of this process. The database set here has
    // to be taken out again, since StartsTheSetupToolOrOpensItsPage requires that there is none.
    env->setToolDb(toolDb("bundle", "lumivexsetup"));
    EXPECT_TRUE(env->toolDb());

    // A database given by the caller comes first, even without the program.
    launchSetupTool(setupToolLink(), toolDb("given", "other"));
    EXPECT_EQ(capture.urls(), (QList<QUrl>{setupToolFallbackPage()}));
    EXPECT_FALSE(QFile::exists(marker()));

    // With no database from the caller, the one set on the environment is used, and it does hold
    // the program.
    launchSetupTool(setupToolLink(), nullptr);
    // Reset before the ASSERT below, which would leave the test early and let the database reach
    // later tests.
    env->setToolDb(nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(marker()); }, lvxtest::eventWaitLimitMs));
    EXPECT_EQ(capture.urls().size(), 1);
}

} // namespace

// The bundle's environment gives no tool database before its tools are
// loaded; the launcher then opens the page as without one. A process of its
// own, because the bundle keeps its environment.
TEST_F(ToolkitSetupLauncher, BundleWithoutLoadedToolsOpensThePage)
{
    // In this style the child process runs the test binary again from the start up to the
    // EXPECT_EXIT, so it goes through SetUp and builds its own tools folder instead of continuing
    // from a fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString tools = lvxtest::makeToolsFolder(m_dir.path(), QStringLiteral("tools_5.50"));
    // The child reports through its exit code: 0 needs both the environment loaded and exactly one
    // fallback page captured. Checking the loading as well keeps the test from passing just
    // because the bundle was not found.
    EXPECT_EXIT(
        {
            qputenv("HOME", m_dir.path().toLocal8Bit());
            qputenv("TEST_SETTINGS_FILE", m_dir.filePath("settings.json").toLocal8Bit());
            qputenv("ZV_TOOLS_PATHS", tools.toLocal8Bit());
            lvxtest::UrlCapture capture(QStringLiteral("https"));
            LvxEnv::instance()->reloadEnvironment();
            const bool loaded = LvxEnv::instance()->envWrapper() != nullptr;
            launchSetupTool(setupToolLink(), nullptr);
            const bool opened = capture.urls() == QList<QUrl>{setupToolFallbackPage()};
            // This process made a folder of its own, and exit does not unwind
            // to remove it.
            m_dir.remove();
            std::exit(loaded && opened ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
