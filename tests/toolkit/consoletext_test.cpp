/*
 * Checks the text helpers of the console: markup turned into plain text, level names, error lists
 * to and from JSON, and the comparison of paths and links. The first tests work on strings alone.
 * Those on ConsoleTextPathTest need a real folder tree, because exact letter case and canonical
 * links can only be read from the disk.
 */
#include "support/queryapi/errorlines.h"
#include "toolkit/consoletext.h"

#include "queryapi/queryapierror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace varentek::lvx::shared_toolkit;
using varentek::lvx::lvxqueryapi::LoggingLevels;
using varentek::lvx::lvxqueryapi::QueryAPIError;
using varentek::lvx::lvxqueryapi::QueryAPIErrorList;
using lvxtest::errorLines;

// A link's target is put in brackets before its text, an item starts with a dash, and several
// breaks in a row shrink to one. An anchor without a target leaves just its text.
TEST(ConsoleText, HtmlToText)
{
    // The escape codes wrap the address only; the brackets around it stay unstyled.
    const QString link = "\x1b[1;4;97mhttps://x.org/a\x1b[0m";
    struct Case
    {
        const char *name;
        QString html;
        bool ansiLinks;
        QString text;
    } cases[] = {
        {"paragraph, item and link", "<p>First</p><ul><li>item</li></ul><a href=\"https://x.org/a\">site</a>", false,
         "\nFirst\n- item[https://x.org/a]site"},
        {"styled link", "<p>First</p><ul><li>item</li></ul><a href=\"https://x.org/a\">site</a>", true,
         "\nFirst\n- item[" + link + "]site"},
        {"blank lines collapse", "<p>one</p>\n\n   \n  <P>two</P>", false, "\none\ntwo\n"},
        {"tags in any case, with attributes", "<DIV class=\"x\">a<BR/>b</DIV><A HREF = \"u\" target=\"_blank\">t</A>",
         false, "\na\nb\n[u]t"},
        {"heading and rule", "<h2>Title</h2><hr>x", false, "\nTitle\nx"},
        {"anchor without target", "<a name=\"x\">text</a> <b>bold</b>", false, "text bold"},
        {"plain text", "no markup", true, "no markup"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(htmlToText(c.html, c.ansiLinks), c.text);
    }
    EXPECT_EQ(ansiLinkStyle("x"), "\x1b[1;4;97mx\x1b[0m");
}

// Names must match exactly, in case and without blanks. An unknown name gives 0, the same as
// "NONE", so a caller cannot tell the two apart. "INVALID" is only ever written: reading it gives
// 0 as well.
TEST(ConsoleText, LevelNames)
{
    const std::pair<const char *, int> cases[] = {
        {"NONE", 0}, {"DEBUG", 1}, {"INFO", 2}, {"WARNING", 3}, {"ERROR", 4}, {"FATAL", 5},
        {"Warning", 0}, {"INVALID", 0}, {"", 0}, {"ERROR ", 0},
    };
    for (const auto &[name, level] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(levelFromName(name), level);
    }
    EXPECT_EQ(levelName(6), "INVALID");
    EXPECT_EQ(levelName(-1), "INVALID");
}

TEST(ConsoleText, LevelFromNameFromManyThreads)
{
    // Unknown names leave the table alone, so first calls may race.
    std::atomic_int wrong = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &wrong] {
            for (int i = 0; i < 2000; ++i) {
                // Thread and index make each of the 8000 unknown names unique, so a lookup that
                // inserted what it missed would keep changing the table under the other threads.
                if (levelFromName(QString("unknown-%1-%2").arg(t).arg(i)) != 0 || levelFromName("ERROR") != 4)
                    ++wrong;
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
}

// A round trip keeps order, duplicates and letters beyond ASCII, but not an unknown level: 7 is
// written as "INVALID" and comes back as NONE.
TEST(ConsoleText, ErrorListsAsJson)
{
    const QueryAPIErrorList errors{QueryAPIError(LoggingLevels::ERROR, "disk full"),
                                   QueryAPIError(LoggingLevels::WARNING, "Prüfung läuft"),
                                   QueryAPIError(static_cast<LoggingLevels>(7), "odd"),
                                   QueryAPIError(LoggingLevels::ERROR, "disk full")};
    const QString json = errorsToJson(errors);
    EXPECT_TRUE(json.contains("\"type\": \"INVALID\"")) << json.toStdString();
    EXPECT_TRUE(json.contains("\n    {")) << "indented";

    // The entry placed here must be gone after a successful read, which replaces the list instead
    // of adding to it.
    QueryAPIErrorList read{QueryAPIError(LoggingLevels::INFO, "replaced")};
    ASSERT_TRUE(errorsFromJson(json, read));
    EXPECT_EQ(errorLines(read),
              (QStringList{"ERROR:disk full", "WARNING:Prüfung läuft", "NONE:odd", "ERROR:disk full"}));

    struct Case
    {
        const char *name;
        QString json;
        // Tells whether the text was JSON, not whether it held errors: a lone object is parsed and
        // empties the list. Only text that fails to parse leaves the list alone. Within an array,
        // a missing type becomes NONE and a missing text becomes empty, even for the bare number
        // 3.
        bool parsed;
        QStringList errors;
    } cases[] = {
        {"not JSON keeps the list", "ERROR: disk full", false, {"INFO:kept"}},
        {"truncated", "[{\"type\": \"ERROR\"", false, {"INFO:kept"}},
        {"empty array", "[]", true, {}},
        {"object instead of array", "{\"type\": \"ERROR\", \"what\": \"x\"}", true, {}},
        {"missing members", "[{\"type\": \"ERROR\"}, {\"what\": \"x\"}, 3]", true, {"ERROR:", "NONE:x", "NONE:"}},
        {"names are exact", "[{\"type\": \"error\", \"what\": \"x\"}]", true, {"NONE:x"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QueryAPIErrorList list{QueryAPIError(LoggingLevels::INFO, "kept")};
        EXPECT_EQ(errorsFromJson(c.json, list), c.parsed);
        EXPECT_EQ(errorLines(list), c.errors);
    }
}

// Each line of a message gets the level in front, so "a\nb" becomes two ERROR lines. Exception
// lines that are blank are dropped, but the indent of the others stays.
TEST(ConsoleText, ErrorsTextAndExceptionLines)
{
    EXPECT_EQ(errorsText({QueryAPIError(LoggingLevels::ERROR, "a\nb"), QueryAPIError(LoggingLevels::WARNING, "c")}),
              "ERROR:a\nERROR:b\nWARNING:c\n");
    EXPECT_EQ(errorsText({}), "");
    EXPECT_EQ(exceptionLines(std::runtime_error("first\n  \n second\n")), (QStringList{"first", " second"}));
    EXPECT_EQ(exceptionLines(std::runtime_error("")), QStringList{});
}

class ConsoleTextPathTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // "Twin" and "twin" have to be two folders, so the temporary folder must lie on a file
        // system that tells letter case apart.
        for (const char *folder : {"Mixed/Sub", "star*dir", "Twin", "twin"})
            ASSERT_TRUE(QDir(m_dir.path()).mkpath(folder));
        for (const char *file : {"Mixed/Sub/File.txt", "star*dir/q?.txt"}) {
            QFile f(m_dir.filePath(file));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        ASSERT_TRUE(QFile::link(m_dir.filePath("Mixed"), m_dir.filePath("link")));
    }

    QString path(const QString &relative) const { return m_dir.path() + '/' + relative; }
    QString fileUrl(const QString &relative) const { return QUrl::fromLocalFile(path(relative)).toString(); }

    QTemporaryDir m_dir;
};

// An exact match wins over one in other case: "twin" stays "twin", and only "TWIN" has to settle
// for one of the two. "*" and "?" are ordinary characters, so "s*" finds nothing although
// "star*dir" exists.
TEST_F(ConsoleTextPathTest, ExactCasePath)
{
    struct Case
    {
        const char *path;
        const char *onDisk; // empty: not found
    } cases[] = {
        {"mixed/SUB/file.TXT", "Mixed/Sub/File.txt"},
        {"Mixed/Sub/File.txt", "Mixed/Sub/File.txt"},
        {"mixed/sub/../SUB/./file.txt", "Mixed/Sub/File.txt"},
        {"STAR*DIR/Q?.TXT", "star*dir/q?.txt"},
        {"star?dir", ""},
        {"s*", ""},
        {"twin", "twin"},
        {"Twin", "Twin"},
        {"TWIN", "Twin"},
        {"Mixed/missing/File.txt", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(exactCasePath(path(c.path)), *c.onDisk ? path(c.onDisk) : QString());
    }
    // The root has no name to look up and gives an empty result.
    EXPECT_EQ(exactCasePath("/"), "");
}

TEST_F(ConsoleTextPathTest, CanonicalUrlAndSameLocation)
{
    // Taken from the disk and not from path(), since the temporary folder may itself be reached
    // through a symbolic link, which the canonical form resolves.
    const QString canonicalFile =
        QUrl::fromLocalFile(QFileInfo(path("Mixed/Sub/File.txt")).canonicalFilePath()).toString();
    struct Case
    {
        const char *name;
        QString url;
        // Empty for a local file that does not exist; a web link comes back unchanged, capitals in
        // the host included.
        QString canonical;
    } cases[] = {
        {"letter case", fileUrl("mixed/sub/FILE.txt"), canonicalFile},
        {"dots", fileUrl("Mixed/./Sub/../Sub/File.txt"), canonicalFile},
        {"link", fileUrl("link/Sub/File.txt"), canonicalFile},
        {"missing file", fileUrl("Mixed/none.txt"), ""},
        {"web link", "https://Example.org/A", "https://Example.org/A"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(canonicalUrl(c.url), c.canonical);
    }

    const struct
    {
        QString first;
        QString second;
        bool same;
    } locations[] = {
        {"file:///data/a.txt", "file:///data/a.txt", true},
        {"file:///data/a.txt", "file:/data/a.txt", true},
        {"file:///data/a.txt", "file:///DATA/a.txt", false},
        {"https://example.org/A", "https://example.org/A", true},
        {"https://example.org/A", "https://example.org/a", false},
        {"file:///data/a.txt", "/data/a.txt", false},
    };
    for (const auto &l : locations) {
        SCOPED_TRACE((l.first + " " + l.second).toStdString());
        EXPECT_EQ(sameLocation(l.first, l.second), l.same);
    }
}
