// The configurator's base main window: help documents, the about box, the
// "Ready" rule and the start-up step, the stored geometry and layout, and
// the places derived windows insert their menus and actions.
#include "focussettlingprobe.h"
#include "foundation/commandlineparser.h"
#include "gui/windows/aboutcontent.h"
#include "gui/windows/helpdocuments.h"
#include "gui/windows/mainwindow.h"
#include "toolkit/widgets/messageboxes.h"
#include "gui/windows/windowplacement.h"
#include "shell/windowsettings.h"
#include "support/gui/modalresponder.h"
#include "support/gui/urlcapture.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <optional>

using namespace norda::config_toolkit;

using varentek::lvx::shared_toolkit::BoxText;
using varentek::lvx::shared_toolkit::boxLabelText;

namespace {

// Exposes what derived windows may use, and counts the start-up hook.
class ProbeWindow : public ZvMainWindow
{
public:
    ProbeWindow()
        : ZvMainWindow(nullptr)
    {}

    // Records the call instead of handling arguments. The status bar text has to be copied here,
    // while the step runs, because "Ready" has replaced it by the time a test can look.
    void processCommandLine(ZvCommandLineParser* parser) override
    {
        parsersSeen << parser;
        messageDuringStep = statusBar()->currentMessage();
    }

    using ZvMainWindow::aboutAction;
    using ZvMainWindow::exitAction;
    using ZvMainWindow::fileMenu;
    using ZvMainWindow::helpActions;
    using ZvMainWindow::helpMenu;
    using ZvMainWindow::insertFileAction;
    using ZvMainWindow::insertFileSeparator;
    using ZvMainWindow::insertFileSubmenu;
    using ZvMainWindow::insertHelpAction;
    using ZvMainWindow::insertMenu;
    using ZvMainWindow::setDefaultSize;
    using ZvMainWindow::viewHelp;

    // A list rather than a flag: empty means the step has not run, and a second run would show as
    // a second entry.
    QList<ZvCommandLineParser*> parsersSeen;
    QString messageDuringStep;
};

// Flattens a menu to one string per action, with "|" for a separator, so that a single comparison
// covers order, texts and separators. Mnemonic ampersands stay in, as in "E&xit".
QStringList actionTexts(const QList<QAction*>& actions)
{
    QStringList texts;
    for (const QAction* action : actions)
        texts << (action->isSeparator() ? QStringLiteral("|") : action->text());
    return texts;
}

// Turns the event loop until `done` holds or the turns run out.
template<typename Done>
bool turnEventLoopUntil(Done done, int maxTurns = 1000)
{
    // The condition is asked before each turn, so one that already holds costs no turn. With a
    // condition that is never true and a limit of 10, exactly ten turns run, which the tests use
    // to give an unwanted event its chance to arrive.
    for (int turn = 0; turn < maxTurns && !done(); ++turn)
        QCoreApplication::processEvents();
    // Asked once more after the loop, so that a condition met by the very last turn still counts
    // as met.
    return done();
}

void forgetWindowSettings()
{
    // Removing a group's name from QSettings removes the keys below it too, so geometry and layout
    // go together.
    settings()->remove(QStringLiteral("ZvMainWindow"));
}

// Gives an invalid QVariant for a key that was never stored; the tests rely on that to tell "not
// stored" from "stored".
QVariant storedWindowValue(const QString& key)
{
    settings()->beginGroup(QStringLiteral("ZvMainWindow"));
    const QVariant value = settings()->value(key);
    // The group must be closed again before returning, or the keys of later settings calls would
    // be looked up below "ZvMainWindow".
    settings()->endGroup();
    return value;
}

void storeWindowValue(const QString& key, const QVariant& value)
{
    settings()->beginGroup(QStringLiteral("ZvMainWindow"));
    settings()->setValue(key, value);
    settings()->endGroup();
}

// Sets application properties for one test and takes them away again.
class ScopedApplicationProperty
{
public:
    // An invalid `value` leaves the property unset, because QObject drops a dynamic property that
    // is given an invalid variant. The year cases use this for a missing year. Only the pointer
    // `name` is kept, so it must outlive this object, as a string literal does.
    ScopedApplicationProperty(const char* name, const QVariant& value)
        : m_name(name)
    {
        qApp->setProperty(m_name, value);
    }
    // Removes the property rather than bringing back an earlier value, so this suits properties
    // that the test program does not set itself.
    ~ScopedApplicationProperty() { qApp->setProperty(m_name, QVariant()); }
    // A copy would remove the property when the first of the two objects dies, while the other
    // still counts on it.
    ScopedApplicationProperty(const ScopedApplicationProperty&) = delete;
    ScopedApplicationProperty& operator=(const ScopedApplicationProperty&) = delete;

private:
    const char* m_name;
};

// Any window of the configurator, not only the design window, gives design
// management its dialogs and lets a save commit the editor that has the focus.
TEST(ZvMainWindowServices, EveryWindowInstallsTheDesignDialogsAndTheFocusSettling)
{
    // Both services outlive a window, so an earlier test's window may have left them installed.
    // Taking them away first makes the checks depend on this window's constructor alone.
    uninstallDesignWidgetServices();
    ProbeWindow window;
    EXPECT_NE(promptDialogs(), nullptr);
    // Exactly one loss means that settling took the focus from the editor once. 0 would mean that
    // settling left the focus alone, and -1 that the probe could not set up its window or editor.
    EXPECT_EQ(focusLossesWhenSettling(window), 1);
}

TEST(ZvMainWindowHelp, DocumentsBesideTheProgram)
{
    struct Case
    {
        const char* name;
        QStringList files;
        const char* executable;
        // "text|F1" or "text" per document, in order, as found relative to the folder.
        QStringList expected;
    };
    // One document gets the plain "&View Help" and F1, whichever kind it is. With both, the HTML
    // one comes first and holds F1, and the texts name the format. For "tool.gui.exe" the name
    // looked up is "tool", so docs/tool.gui.pdf is passed over although it lies beside
    // docs/tool.pdf.
    const Case cases[] = {
        {"none", {}, "tool", {}},
        {"PDF only", {"docs/tool.pdf"}, "tool", {"docs/tool.pdf:&View Help|F1"}},
        {"HTML only", {"docs/help/index.html"}, "tool", {"docs/help/index.html:&View Help|F1"}},
        {"both", {"docs/tool.pdf", "docs/help/index.html"}, "tool",
         {"docs/help/index.html:&View Help (HTML)|F1", "docs/tool.pdf:View Help (PDF)"}},
        {"a name with dots looks up the name up to the first dot", {"docs/tool.pdf", "docs/tool.gui.pdf"}, "tool.gui.exe",
         {"docs/tool.pdf:&View Help|F1"}},
        {"another program's PDF", {"docs/other.pdf"}, "tool", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so that documents created for an earlier case cannot be
        // found in a later one.
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QDir dir(folder.path());
        for (const QString& file : c.files) {
            // Opening a file for writing creates the file but not its folders, so "docs/help" has
            // to exist first. The files stay empty: being there under the right name is enough to
            // be found.
            ASSERT_TRUE(dir.mkpath(QFileInfo(dir.filePath(file)).path()));
            QFile out(dir.filePath(file));
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        }
        QStringList found;
        for (const ZvHelpDocument& document : helpDocuments(dir, QString::fromLatin1(c.executable))) {
            found << dir.relativeFilePath(document.filePath) + ':' + document.actionText
                         + (document.takesF1 ? QStringLiteral("|F1") : QString());
        }
        EXPECT_EQ(found, c.expected);
    }
}

TEST(ZvMainWindowHelp, AFailingDocumentIsReportedAndAnOpenedOneIsNot)
{
    // "&amp;" in a file name stays as written, in the link and in the text.
    const QUrl url = QUrl::fromLocalFile(QStringLiteral("/opt/my docs/tool#1 &amp; notes.pdf"));
    struct Case
    {
        const char* name;
        bool handled;
    };
    for (const Case& c : {Case{"no handler: the offscreen platform cannot open it", false}, Case{"handled", true}}) {
        SCOPED_TRACE(c.name);
        // Optional because the capture may exist only in the handled case; without it the open
        // request reaches the platform and fails. It ends with the loop's pass, so it does not
        // leak into the next case.
        std::optional<lvxtest::UrlCapture> capture;
        if (c.handled)
            capture.emplace();
        QWidget parent;
        lvxtest::ModalResponder responder(c.handled ? 3 : 1000);
        QString title;
        QString text;
        // Has to be registered before the document is opened: the error box is modal, and
        // openHelpDocument() returns only once this handler has pressed Ok.
        responder.answerNext([&](QWidget* dialog) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            // Inside a lambda a failed ASSERT leaves just the lambda, not the test, so the box
            // would stay unanswered by this handler.
            ASSERT_NE(box, nullptr);
            title = box->windowTitle();
            text = box->text();
            EXPECT_EQ(box->icon(), QMessageBox::Critical);
            EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
            lvxtest::pressStandardButton(box, QMessageBox::Ok);
        });
        openHelpDocument(&parent, url);
        if (c.handled) {
            EXPECT_EQ(capture->urls(), QList<QUrl>{url});
            // No box is expected here, so the responder ends by reporting a failure. Waiting for
            // that report gives an unwanted box the time to appear before the answers are counted.
            turnEventLoopUntil([&] { return !responder.failure().isEmpty(); });
            EXPECT_EQ(responder.answeredCount(), 0);
        } else {
            EXPECT_EQ(responder.answeredCount(), 1);
            EXPECT_EQ(title, QCoreApplication::applicationName());
            // Two escapes meet in the link. For the URL, the space becomes %20 and "#" becomes
            // %23, since a bare "#" would start a fragment. For the markup, the "&" of the literal
            // "&amp;" becomes "&amp;", which gives "&amp;amp;" in link and text alike. The visible
            // text keeps its spaces and its "#".
            EXPECT_EQ(text, boxLabelText(BoxText::markup(
                                "Unable to open document: <a href=\"file:///opt/my%20docs/tool%231%20&amp;amp;%20notes.pdf\">"
                                "/opt/my docs/tool#1 &amp;amp; notes.pdf</a>")));
        }
    }
}

TEST(ZvMainWindowHelp, WithoutDocumentsTheHelpMenuHoldsOnlyAbout)
{
    // The test program has no documents beside it.
    ProbeWindow window;
    EXPECT_TRUE(window.helpActions().isEmpty());
    // The separator in front of the About entry is there even when no help entry precedes it.
    EXPECT_EQ(actionTexts(window.helpMenu()->actions()),
              (QStringList{"|", "&About " + QCoreApplication::applicationName()}));
    lvxtest::ModalResponder responder(3);
    responder.answerNext([](QWidget* dialog) { dialog->close(); });
    // With no document to show, asking for help must pass silently. The responder would close a
    // box if one came, and the zero below shows that none did.
    window.viewHelp();
    turnEventLoopUntil([&] { return !responder.failure().isEmpty(); });
    EXPECT_EQ(responder.answeredCount(), 0);
}

TEST(ZvMainWindowAbout, YearsFromTheApplicationProperties)
{
    struct Case
    {
        const char* name;
        QVariant startingYear;
        QVariant reviseYear;
        const char* expected; // a pattern
    };
    // A missing start counts as 2018 and a missing end as the build year, which the pattern 20\d\d
    // leaves open so that the test does not age. Equal years shrink to one: with only the end
    // given as 2018, the range would be 2018-2018 and is shown as "2018".
    const Case cases[] = {
        {"both", "2015", "2021", "^2015-2021$"},
        {"equal", "2021", "2021", "^2021$"},
        {"only the start", "2019", {}, "^2019-20\\d\\d$"},
        {"neither: 2018 and the build year", {}, {}, "^2018-20\\d\\d$"},
        {"only the end", {}, "2018", "^2018$"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString years = aboutYears(c.startingYear, c.reviseYear);
        EXPECT_TRUE(QRegularExpression(QString::fromLatin1(c.expected)).match(years).hasMatch())
            << years.toStdString();

        // The same two values go in a second time through the application properties, where
        // aboutText() reads them, so both ways must give the same years.
        ScopedApplicationProperty start("startingYear", c.startingYear);
        ScopedApplicationProperty revise("reviseYear", c.reviseYear);
        // The space after the years matters: without it, an expected "2021" would also be found at
        // the start of a range such as "2021-2022".
        EXPECT_TRUE(ZvMainWindow::aboutText().contains("Copyright &copy; " + years + ' '));
    }
}

TEST(ZvMainWindowAbout, TitleNameFallsBackToTheApplicationName)
{
    // A null string and an empty one both count as no title name.
    EXPECT_EQ(titleNameFrom(QString(), "app"), "app");
    EXPECT_EQ(titleNameFrom("", "app"), "app");
    EXPECT_EQ(titleNameFrom("Pin Planner", "app"), "Pin Planner");

    // The test program sets no "unsafeApplicationName".
    ProbeWindow window;
    const QString name = QCoreApplication::applicationName();
    EXPECT_EQ(window.aboutAction()->text(), "&About " + name);
    EXPECT_EQ(window.aboutAction()->statusTip(), "Show the " + name + " About box.");
    EXPECT_TRUE(ZvMainWindow::aboutText().startsWith("<h2>" + name + ' ' + QCoreApplication::applicationVersion()
                                                     + "</h2>"));
}

TEST(ZvMainWindowAbout, LogLinksLeadBackToTheirFiles)
{
    EXPECT_EQ(ZvMainWindow::logsText({}), QString());

    // The first path has a space and a "#", which a URL must encode; the second has "&" and "<",
    // which markup must escape; the third needs neither.
    const QStringList logs{"/var/log/my tool/run #1.log", "/tmp/a&b/<c>.log", "/tmp/plain.log"};
    const QString html = ZvMainWindow::logsText(logs);
    EXPECT_TRUE(html.startsWith("<p>Log(s): "));

    // The markup is parsed back instead of being compared as text, so the test holds the links to
    // what a reader gets from them, not to one way of escaping.
    QTextDocument document;
    document.setHtml(html);
    QStringList hrefs;
    QStringList shown;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // A fragment is a run of text in one character format, so each link arrives as a fragment
        // of its own and the text between links is skipped as no anchor.
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextCharFormat format = fragment.fragment().charFormat();
            if (format.isAnchor()) {
                hrefs << QUrl(format.anchorHref()).toLocalFile();
                shown << fragment.fragment().text();
            }
        }
    }
    EXPECT_EQ(hrefs, logs);
    EXPECT_EQ(shown, logs);
}

TEST(ZvMainWindowAbout, TheAboutEntryShowsTitleBodyAndLogs)
{
    ProbeWindow window;
    // logFiles() hands out the window's own list, so the path added here is what the About box
    // shows later.
    window.logFiles() << "/tmp/tool.log";
    lvxtest::ModalResponder responder;
    QString title;
    QString text;
    responder.answerNext([&](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        box->accept();
    });
    // The About box is modal, so trigger() returns only after the handler above has accepted it,
    // and title and text are filled in by then.
    window.aboutAction()->trigger();
    EXPECT_TRUE(responder.failure().isEmpty());
    EXPECT_EQ(title, "About");
    EXPECT_EQ(text, boxLabelText(BoxText::markup(ZvMainWindow::aboutText() + ZvMainWindow::logsText({"/tmp/tool.log"}))));
    EXPECT_TRUE(text.contains("Visit: "));
}

// The status bar hands its own message on by reference: a slot called
// after the window's "Ready" rule sees "Ready" for the emptied message too.
class StatusMessages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Qt calls slots in the order they were connected. The window made its connections while
        // it was constructed, so this one runs after them, and messages from the construction are
        // not recorded.
        QObject::connect(window.statusBar(), &QStatusBar::messageChanged,
                         [this](const QString& message) { messages << message; });
    }

    // initialize() takes the parser's address and the step uses it later from the event loop, so
    // the parser is declared before the window and outlives it.
    ZvCommandLineParser parser{QStringLiteral("probe"), false, QDir::current()};
    // Declared before the window: messages may come while it closes.
    QStringList messages;
    ProbeWindow window;
};

TEST_F(StatusMessages, AnEmptiedStatusBarShowsReady)
{
    window.statusBar()->showMessage("Saving...");
    window.statusBar()->clearMessage();
    // Clearing sends "", on which the window's rule shows "Ready". That sends a nested signal,
    // recorded as the first "Ready". The outer signal then reaches the recorder, and its reference
    // reads "Ready" by now, which gives the second.
    EXPECT_EQ(messages, (QStringList{"Saving...", "Ready", "Ready"}));
    EXPECT_EQ(window.statusBar()->currentMessage(), "Ready");
}

TEST_F(StatusMessages, StartUpStepRunsOnceFromTheEventLoop)
{
    window.initialize(qApp, &parser, true, true);
    // initialize() only queues the step. Nothing may have run before the event loop turns.
    EXPECT_TRUE(window.parsersSeen.isEmpty());
    ASSERT_TRUE(turnEventLoopUntil([this] { return !window.parsersSeen.isEmpty(); }));
    // Ten further turns let a step that was queued twice show itself as a second entry in the
    // list.
    turnEventLoopUntil([] { return false; }, 10);
    EXPECT_EQ(window.parsersSeen, QList<ZvCommandLineParser*>{&parser});
    EXPECT_EQ(window.messageDuringStep, "Initializing application...");
    EXPECT_EQ(messages, (QStringList{"Initializing application...", "Ready", "Ready"}));
    EXPECT_EQ(window.statusBar()->currentMessage(), "Ready");
}

TEST_F(StatusMessages, WithoutStartUpNeitherReadyNorTheStep)
{
    // The last argument switches the start-up part off, and with it the "Ready" rule: the cleared
    // message below stays empty and is recorded once, as "".
    window.initialize(qApp, &parser, true, false);
    turnEventLoopUntil([] { return false; }, 10);
    window.statusBar()->showMessage("Saving...");
    window.statusBar()->clearMessage();
    EXPECT_TRUE(window.parsersSeen.isEmpty());
    EXPECT_EQ(messages, (QStringList{"Saving...", ""}));
}

TEST(ZvMainWindowStartUp, AWindowDeletedBeforeItsStepIsLeftAlone)
{
    ZvCommandLineParser parser(QStringLiteral("probe"), false, QDir::current());
    auto* window = new ProbeWindow;
    window->initialize(qApp, &parser, true, true);
    delete window;
    // Would reach the deleted window, if its step outlived it.
    turnEventLoopUntil([] { return false; }, 10);
}

TEST(ZvMainWindowStartUp, QuittingMarksTheApplicationClosing)
{
    ProbeWindow window;
    // No parser is needed, since the start-up step that would receive it is switched off.
    window.initialize(qApp, nullptr, true, false);
    ASSERT_FALSE(qApp->property("isClosing").isValid());
    // Emits the application's signal through the meta-object, so that its slots run although the
    // application does not quit and the remaining tests can go on.
    ASSERT_TRUE(QMetaObject::invokeMethod(qApp, "aboutToQuit"));
    EXPECT_EQ(qApp->property("isClosing"), QVariant(true));
    // The application object is shared by the tests, and a property left behind would break the
    // precondition above in a repeated run.
    qApp->setProperty("isClosing", QVariant());
}

TEST(ZvMainWindowPlacement, FirstRunSizeAndCentre)
{
    struct Case
    {
        const char* name;
        QRect available;
        std::optional<QSize> defaultSize;
        QRect expected;
    };
    // Half sizes round up: 801 by 601 gives 401 by 301. Offsets round down: below the panel, (1050
    // - 525) / 2 = 262.5 becomes 262, and 30 + 262 = 292. The area's own origin is added, so on
    // the second monitor x is 1920 + (1280 - 1000) / 2 = 2060. A default size is capped per side:
    // 1000 by 200 becomes 800 by 200.
    const Case cases[] = {
        {"half of the area", {0, 0, 800, 600}, std::nullopt, {200, 150, 400, 300}},
        {"odd sizes round to the nearest", {0, 0, 801, 601}, std::nullopt, {200, 150, 401, 301}},
        {"default size capped by the area", {0, 0, 800, 600}, QSize(1000, 200), {0, 200, 800, 200}},
        {"default size that fits", {0, 0, 800, 600}, QSize(300, 100), {250, 250, 300, 100}},
        {"a panel at the top", {0, 30, 1920, 1050}, std::nullopt, {480, 292, 960, 525}},
        {"a second monitor", {1920, 0, 1280, 1024}, QSize(1000, 800), {2060, 112, 1000, 800}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QSize size = firstRunWindowSize(c.available, c.defaultSize);
        EXPECT_EQ(QRect(centredWindowPosition(c.available, size), size), c.expected);
    }
}

class StoredWindowState : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Windows closed in other tests store their state under the same keys, so each test starts
        // and ends without it.
        forgetWindowSettings();
        // The offscreen platform's one screen.
        ASSERT_EQ(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 800, 800));
    }
    void TearDown() override { forgetWindowSettings(); }
};

TEST_F(StoredWindowState, FirstRunTakesHalfTheScreenOrTheCappedDefaultSize)
{
    struct Case
    {
        const char* name;
        std::optional<QSize> defaultSize;
        QRect expected;
    };
    // On the 800 by 800 screen, half is 400 by 400 at (800 - 400) / 2 = 200. The default width of
    // 1000 is capped to 800, which leaves x at 0, and y is (800 - 200) / 2 = 300.
    const Case cases[] = {
        {"no default size", std::nullopt, {200, 200, 400, 400}},
        {"capped default size", QSize(1000, 200), {0, 300, 800, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Restoring stores the layout, so without this the second case would no longer be a first
        // run.
        forgetWindowSettings();
        ProbeWindow window;
        window.setDefaultSize(c.defaultSize);
        window.restoreWindowState();
        EXPECT_EQ(QRect(window.pos(), window.size()), c.expected);
        // The layout was stored before it was restored.
        EXPECT_EQ(storedWindowValue("windowState").toByteArray(), window.saveState(0));
        // Restoring writes only the layout; the geometry is first stored when a window closes.
        EXPECT_FALSE(storedWindowValue("geometry").isValid());
    }
}

TEST_F(StoredWindowState, StoredGeometryOffEveryScreenIsNotUsed)
{
    {
        ProbeWindow elsewhere;
        // Far outside the 800 by 800 screen. The window need not be shown for its geometry to be
        // saved.
        elsewhere.setGeometry(5000, 4000, 300, 200);
        storeWindowValue("geometry", elsewhere.saveGeometry());
    }
    ProbeWindow window;
    window.restoreWindowState();
    // Asks only for an overlap with the screen, as it is the window's visibility that counts here,
    // not the exact place.
    EXPECT_TRUE(window.geometry().intersects(window.screen()->geometry())) << window.geometry().x();
}

TEST_F(StoredWindowState, CloseStoresGeometryAndLayoutForTheNextRun)
{
    {
        ProbeWindow window;
        window.setGeometry(100, 120, 320, 240);
        window.show();
        ASSERT_TRUE(window.close());
        EXPECT_FALSE(storedWindowValue("geometry").toByteArray().isEmpty());
        EXPECT_EQ(storedWindowValue("windowState").toByteArray(), window.saveState(0));
    }
    ProbeWindow next;
    next.restoreWindowState();
    // A first run on this screen would give 400 by 400, so 320 by 240 can only come from the
    // stored geometry.
    EXPECT_EQ(next.size(), QSize(320, 240));
}

TEST_F(StoredWindowState, ExitClosesTheWindowAndStoresItsState)
{
    ProbeWindow window;
    window.show();
    // The action goes through closing the window, so the same storing takes place as for a window
    // closed directly.
    window.exitAction()->trigger();
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(storedWindowValue("geometry").isValid());
    EXPECT_EQ(window.exitAction()->shortcut(), QKeySequence("Alt+F4"));
}

TEST(ZvMainWindowMenus, InsertedMenusAndFileEntriesKeepTheirPlaces)
{
    ProbeWindow window;
    // "[*]" is Qt's placeholder for the mark of unsaved changes. windowTitle() returns it as it
    // was set, even while the mark is not shown.
    EXPECT_EQ(window.windowTitle(), "Untitled[*] - " + QGuiApplication::applicationDisplayName());

    window.insertMenu("&Edit");
    window.insertMenu("&View");
    window.insertFileAction(ZvMainWindow::createOpenAction(&window));
    window.insertFileSeparator();
    // Adding a menu to another one does not pass on its ownership in Qt, so the window is made its
    // parent.
    auto* recent = new QMenu("&Recent", &window);
    window.insertFileSubmenu(recent);
    window.insertHelpAction(new QAction("&Tutorial", &window));

    // Inserted menus keep the order of the calls and land between "&File" and the separator before
    // "&Help".
    EXPECT_EQ(actionTexts(window.menuBar()->actions()), (QStringList{"&File", "&Edit", "&View", "|", "&Help"}));
    // The first "|" is the separator inserted above. The second belongs to the window itself and
    // keeps "E&xit" last, below whatever is inserted.
    EXPECT_EQ(actionTexts(window.fileMenu()->actions()), (QStringList{"&Open...", "|", "&Recent", "|", "E&xit"}));
    EXPECT_EQ(actionTexts(window.helpMenu()->actions()),
              (QStringList{"&Tutorial", "|", "&About " + QCoreApplication::applicationName()}));
}

TEST(ZvMainWindowMenus, ActionFactories)
{
    // Parent of the actions created in the table below, so they are deleted with it however the
    // checks end.
    QObject owner;
    struct Case
    {
        QAction* action;
        const char* text;
        const char* shortcut;
        const char* statusTip;
        bool enabled;
        bool hasIcon;
    };
    const Case cases[] = {
        {ZvMainWindow::createNewAction(&owner), "&New...", "Ctrl+N", "Create a new design file.", true, true},
        {ZvMainWindow::createOpenAction(&owner), "&Open...", "Ctrl+O", "Open an existing design file.", true, true},
        {ZvMainWindow::createSaveAction(false, &owner), "&Save", "Ctrl+S", "Save file.", false, true},
        {ZvMainWindow::createCloseAction(true, &owner), "&Close", "Ctrl+W", "Close the open design file.", true, false},
        {ZvMainWindow::createOpenInExplorerAction(false, &owner), "Open in S&ystem Explorer", "",
         "Opens the containing folder in the system explorer for the currently open file.", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.action->parent(), &owner);
        EXPECT_EQ(c.action->text(), c.text);
        // An empty text makes an empty key sequence, which equals the shortcut of an action that
        // has none.
        EXPECT_EQ(c.action->shortcut(), QKeySequence(QString::fromLatin1(c.shortcut)));
        EXPECT_EQ(c.action->statusTip(), c.statusTip);
        EXPECT_EQ(c.action->isEnabled(), c.enabled);
        EXPECT_EQ(!c.action->icon().isNull(), c.hasIcon);
    }
}

} // namespace
