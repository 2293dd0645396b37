// The application helpers: identity set-up, help-document lookup, palette
// test, progress line, about box and its texts.
#include "queryapi/filehelpers.h"
#include "queryapi/queryapierror.h"
#include "queryapi/tools/tooldb.h"
#include "support/gui/modalresponder.h"
#include "support/queryapi/errorlines.h"
#include "support/queryapi/toolsfolder.h"
#include "toolkit/widgets/applicationhelpers.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QLocale>
#include <QMessageBox>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QUrl>

#include <gtest/gtest.h>

#include <stdexcept>

using varentek::lvx::lvxqueryapi::IToolDb;
using varentek::lvx::lvxqueryapi::localFileHref;
using varentek::lvx::lvxqueryapi::QueryAPIErrorList;
using namespace varentek::lvx::shared_toolkit;

namespace {

// Puts the application's identity back, so that no other test sees ours.
class ApplicationIdentity : public ::testing::Test
{
protected:
    void TearDown() override
    {
        QCoreApplication::setApplicationName(m_name);
        QCoreApplication::setApplicationVersion(m_version);
        QGuiApplication::setApplicationDisplayName(m_displayName);
        QApplication::setWindowIcon(m_icon);
        QApplication::setFont(m_font);
        QLocale::setDefault(m_locale);
    }

    // These initialisers run when the fixture is built, before the test body, and so hold the
    // state from before the test.
    QString m_name = QCoreApplication::applicationName();
    QString m_version = QCoreApplication::applicationVersion();
    QString m_displayName = QGuiApplication::applicationDisplayName();
    QIcon m_icon = QApplication::windowIcon();
    QFont m_font = QApplication::font();
    // A QLocale built without arguments is the default locale of that moment, which makes this the
    // value to restore.
    QLocale m_locale;
};

TEST_F(ApplicationIdentity, InitApplicationSetsIdentityOrNothing)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::red);
    const QIcon icon(pixmap);
    struct Case
    {
        const char *name;
        // The value -1 stands for a component that is not given. Components may be left out only
        // from the end: 3, 5, -1, -1 gives "3.5", but 3, -1, 2, -1 has a gap and throws. Other
        // negative numbers throw too, and so does a version with no component.
        int major, minor, patch, build;
        QIcon icon;
        bool throws;
        QString version;
        // Holds only the first two components, so 3.5.0.1234 is shown as "Name 3.5".
        QString displayName;
    } cases[] = {
        {"four components", 3, 5, 0, 1234, icon, false, "3.5.0.1234", "Name 3.5"},
        {"two components", 3, 5, -1, -1, QIcon(), false, "3.5", "Name 3.5"},
        {"gap", 3, -1, 2, -1, icon, true, {}, {}},
        {"negative", 3, -2, -1, -1, icon, true, {}, {}},
        {"no component", -1, -1, -1, -1, icon, true, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every round starts from values that differ from those initApplication() would set, so
        // both a change and its absence can be seen.
        QCoreApplication::setApplicationName("Before");
        QCoreApplication::setApplicationVersion("0.1");
        QGuiApplication::setApplicationDisplayName("Before 0.1");
        QApplication::setWindowIcon(QIcon());
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        if (c.throws) {
            try {
                initApplication("Name", c.major, c.minor, c.patch, c.build, c.icon);
                // Reached only when the call did not throw.
                ADD_FAILURE() << "no error";
            } catch (const std::runtime_error &error) {
                EXPECT_STREQ(error.what(), "Invalid version");
            }
            // A rejected version must leave everything as it was, so the version has to be checked
            // before the first setting is changed.
            EXPECT_EQ(QCoreApplication::applicationName(), "Before");
            EXPECT_EQ(QCoreApplication::applicationVersion(), "0.1");
            EXPECT_EQ(QGuiApplication::applicationDisplayName(), "Before 0.1");
            EXPECT_TRUE(QApplication::windowIcon().isNull());
            EXPECT_EQ(QLocale().language(), QLocale::German);
            continue;
        }
        initApplication("Name", c.major, c.minor, c.patch, c.build, c.icon);
        EXPECT_EQ(QCoreApplication::applicationName(), "Name");
        EXPECT_EQ(QCoreApplication::applicationVersion(), c.version);
        EXPECT_EQ(QGuiApplication::applicationDisplayName(), c.displayName);
        // The window icon was reset to a null one above, so it must be null afterwards exactly
        // when a null icon was passed.
        EXPECT_EQ(QApplication::windowIcon().isNull(), c.icon.isNull());
        // The default locale becomes US English although it was German just before.
        EXPECT_EQ(QLocale().name(), "en_US");
        EXPECT_EQ(QApplication::font(), QApplication::font("QMenu"));
    }
}

TEST(ToolkitApplicationHelpers, HelpDocumentIsTheFirstHelpEntryNamingTheTool)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString tools = dir.filePath("tools");
    // The tool folders do not carry the tool ids: locations are joined to
    // them, and a folder name with the id would match every entry.
    lvxtest::writeToolFolder(tools, "first", R"({
        "core": {"id": "lvx-guide", "name": "Guide", "version": "1.0"},
        "opt": {"documentation": [
            {"type": "help", "title": "Suite", "location": "suite/index.html", "path": []},
            {"type": "guide", "title": "Guide", "location": "lvx-guide/guide.html", "path": []},
            {"type": "help", "title": "Help", "location": "lvx-guide/help.html", "path": []},
            {"type": "help", "title": "More", "location": "lvx-guide/more.html", "path": []}]}})");
    lvxtest::writeToolFolder(tools, "second", R"({
        "core": {"id": "lvx-other", "name": "Other", "version": "1.0"},
        "opt": {"documentation": [
            {"type": "help", "title": "Suite", "location": "suite/index.html", "path": []}]}})");
    QueryAPIErrorList errors;
    const std::shared_ptr<IToolDb> db = lvxtest::scanToolsFolder(tools, errors);
    ASSERT_TRUE(errors.isEmpty()) << lvxtest::errorLines(errors).join('\n').toStdString();
    // Both tools must have been read: an entry missing from the database would also give the empty
    // answer that some cases expect.
    ASSERT_EQ(db->toolCount(), 2);

    struct Case
    {
        const char *name;
        QString toolId;
        std::shared_ptr<IToolDb> db;
        // An empty string means that no document was found; neither a null database nor an unknown
        // id is an error.
        QString expected;
    } cases[] = {
        {"no database", "lvx-guide", nullptr, {}},
        {"no such tool", "lvx-missing", db, {}},
        {"ids are case-sensitive", "LVX-GUIDE", db, {}},
        {"first help entry naming the tool", "lvx-guide", db, QDir(tools).filePath("first/lvx-guide/help.html")},
        {"help entry without the id", "lvx-other", db, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // For "lvx-guide" the first entry is passed over because its location lacks the id, and
        // the second because its type is "guide". The third fits both and gives help.html; the
        // fourth would fit too but comes later. The only help entry of "lvx-other" does not name
        // its tool, so there is no answer.
        EXPECT_EQ(findToolHelpDocument(c.toolId, c.db), c.expected);
    }
}

TEST(ToolkitApplicationHelpers, LightPaletteComparesTextAndWindowValues)
{
    // The palette is light when the window colour has the greater HSV value: black on 240 is 0
    // against 240, white on 40 is 255 against 40. Dark red and dark blue both have the value 100,
    // and a tie does not count as light.
    struct Case
    {
        const char *name;
        QColor text;
        QColor window;
        bool light;
    } cases[] = {
        {"dark text on light window", Qt::black, QColor(240, 240, 240), true},
        {"light text on dark window", Qt::white, QColor(40, 40, 40), false},
        {"equal values", QColor(100, 0, 0), QColor(0, 0, 100), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget widget;
        QPalette palette = widget.palette();
        palette.setColor(QPalette::WindowText, c.text);
        palette.setColor(QPalette::Window, c.window);
        // Set on this widget alone, so the palette of the application stays as it is for other
        // tests.
        widget.setPalette(palette);
        EXPECT_EQ(isLightPalette(&widget), c.light);
    }
}

TEST(ToolkitApplicationHelpers, ProgressLineOverwritesTheLastLine)
{
    struct Case
    {
        const char *name;
        QList<int> percentages;
        // The line is one "#" for each percent, a blank and the number. At 0 and below there is no
        // bar, but the blank and the number remain, as in " -5%".
        QString expected;
    } cases[] = {
        {"fifty", {50}, "first\n" + QString(50, '#') + " 50%"},
        {"zero", {0}, "first\n 0%"},
        {"negative", {-5}, "first\n -5%"},
        {"repeated calls keep one line", {10, 20, 30}, "first\n" + QString(30, '#') + " 30%"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTextEdit edit;
        // Two lines, so that each case shows both rules: the last line gives way to the progress,
        // and the one before it stays.
        edit.setPlainText("first\nreplaced");
        for (int percentage : c.percentages)
            showProgressLine(&edit, percentage);
        EXPECT_EQ(edit.toPlainText(), c.expected);
    }
}

TEST_F(ApplicationIdentity, AboutBoxShowsYearsAndLinksTheLogFolder)
{
    QCoreApplication::setApplicationName("Configurator");
    QCoreApplication::setApplicationVersion("3.5.0.1234");
    // Taken from the helper instead of being written out, because the year changes with the build.
    const QString buildYear = applicationBuildYear();
    ASSERT_EQ(buildYear.size(), 4);
    // The blank and the "#" need encoding in a URL. A bare "#" would start the fragment and cut
    // the path off after "/tmp/log files ".
    const QString logFolder = "/tmp/log files #1";
    struct Case
    {
        const char *name;
        QString firstYear;
        QString logFolder;
        // A first year equal to the build year is shown once; a different one is joined to it with
        // a hyphen.
        QString years;
        bool logLink;
    } cases[] = {
        {"one year", buildYear, {}, buildYear, false},
        {"a span", "1999", {}, "1999-" + buildYear, false},
        {"a log folder", buildYear, logFolder, buildYear, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString title;
        QString body;
        lvxtest::ModalResponder responder;
        // The texts are copied out while the box is open, since they are read only after
        // showAboutBox() has returned.
        responder.answerNext([&](QWidget *dialog) {
            auto *box = qobject_cast<QMessageBox *>(dialog);
            if (box) {
                title = box->windowTitle();
                body = box->text();
            }
            // Done for any dialog, even one that is no message box, so that showAboutBox() can
            // return.
            dialog->close();
        });
        showAboutBox(nullptr, c.firstYear, c.logFolder);
        EXPECT_TRUE(responder.failure().isEmpty()) << responder.failure().toStdString();
        // Also fails when no message box appeared, because the title then stays empty.
        EXPECT_EQ(title, "About Configurator");
        // The box shows its markup rebuilt: judged by what it reads as.
        QTextDocument document;
        document.setHtml(body);
        EXPECT_TRUE(document.toPlainText().startsWith("Configurator 3.5.0.1234\n")) << body.toStdString();
        EXPECT_TRUE(document.toPlainText().contains(QStringLiteral("\u00a9 ") + c.years + ' ')) << body.toStdString();
        EXPECT_EQ(document.toPlainText().contains("Log(s): " + logFolder), c.logLink);
        EXPECT_EQ(body.contains(QUrl::fromLocalFile(logFolder).toString(QUrl::FullyEncoded)), c.logLink);
        if (c.logLink) {
            // The link leads back to the folder, blank and "#" included.
            const qsizetype start = body.lastIndexOf("href=\"") + 6;
            const QString href = body.mid(start, body.indexOf('"', start) - start);
            EXPECT_EQ(QUrl(href).toLocalFile(), logFolder);
        }
    }
}


TEST_F(ApplicationIdentity, AboutTextFillsNameVersionAndYearsOnce)
{
    // aboutText() is not given the version but takes it from the application. This one contains a
    // placeholder, as do the name and the first year in the last case.
    QCoreApplication::setApplicationVersion("1.2 %3");
    struct Case
    {
        const char *name;
        QString first;
        QString last;
        QString years;
    } const cases[] = {
        {"App", "2018", "2024", "2018-2024"},
        {"App", "2024", "2024", "2024"},
        // Placeholders in the filled texts are not filled again.
        {"App %2", "%1", "2024", "%1-2024"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.name + (' ' + c.years)).toStdString());
        // The years are joined as text and not read as numbers, so "%1" and "2024" give "%1-2024",
        // while two equal years give just one.
        const QString years = aboutYearSpan(c.first, c.last);
        EXPECT_EQ(years, c.years);
        // All values have to go in together: filled one after another, the "%2" inside the name
        // "App %2" would be replaced by a later value.
        const QString text = aboutText(c.name, years);
        // A single arg() fills only the lowest placeholder, here %1, so the "%3" of the version
        // stays in the expected text: "<h2>App %2 1.2 %3</h2>".
        EXPECT_TRUE(text.startsWith(QStringLiteral("<h2>%1 1.2 %3</h2>").arg(c.name))) << text.toStdString();
        EXPECT_TRUE(text.contains("<p>Copyright &copy; " + c.years + " Varentek. All rights reserved.</p>"))
            << text.toStdString();
        EXPECT_TRUE(text.endsWith("<p>Visit: <a href=\"https://www.varentek.com\">www.varentek.com</a></p>"))
            << text.toStdString();
    }
}

TEST(LocalFileHref, LeadsBackToThePathAndIsSafeInAnAttribute)
{
    for (const QString path : {"/tmp/plain.log", "/var/log/my tool/run #1.log", "/tmp/a&b/<c>\"d\".log",
                               "/tmp/100%.log"}) {
        SCOPED_TRACE(path.toStdString());
        const QString href = localFileHref(path);
        // A bare quote would end the attribute in which the address is placed, so none may be left
        // in it.
        EXPECT_FALSE(href.contains('"'));
        EXPECT_FALSE(href.contains('<'));
        // Reading the link back undoes two layers in turn: the HTML parser resolves entities such
        // as the one for "&", then QUrl decodes the percent codes. A path comes back unchanged
        // only if both were applied in the matching order.
        QTextDocument document;
        document.setHtml("<a href=\"" + href + "\">x</a>");
        // The first fragment of the first block is the "x", the text that carries the link.
        const QTextCharFormat format = document.begin().begin().fragment().charFormat();
        // Text that is no link has an empty address, so this is settled before the address is
        // compared.
        ASSERT_TRUE(format.isAnchor());
        EXPECT_EQ(QUrl(format.anchorHref()).toLocalFile(), path);
    }
}

} // namespace
