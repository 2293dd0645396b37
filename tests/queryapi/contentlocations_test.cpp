/*
 * These tests check where content is looked up and how names and addresses are derived from paths,
 * pages and URLs. Each test gets its own temporary home from the fixture, writes the files it
 * needs below it and compares results with paths built from the same home. Environment variables
 * and settings are changed step by step within a test, so the order of its expectations matters.
 * The last test also touches a flag shared by the whole process and puts it back to false.
 */
#include "queryapi/contentlocations.h"

#include "queryapi/logger.h"
#include "queryapi/queryapierror.h"
#include "queryapi/settings/settingids.h"
#include "queryapi/settings/settings.h"
#include "queryapi/settings/standardsettings.h"
#include "queryapi/wholefileread.h"
#include "support/queryapi/qtprinters.h"
#include "support/queryapi/refusedfiles.h"
#include "support/queryapi/temporaryhome.h"
#include "support/queryapi/toolsfolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace varentek::lvx::lvxqueryapi;

namespace {

class ContentLocationsTest : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so no test writes below an invalid
    // home.
    void SetUp() override { ASSERT_TRUE(home.isValid()); }

    // The text is taken by value because QString::replace changes the string it is called on.
    QString expand(QString text) const { return text.replace("%D", home.path()); }

    // The fatal assertion only leaves this helper; the calling test goes on and fails later at its
    // own expectations.
    void writeFile(const QString &relative, const QByteArray &content) const
    {
        const QString path = home.filePath(relative);
        // QFile::open doesn't create missing folders, so the parent path has to exist first.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    lvxtest::TemporaryHome home;
};

} // namespace

TEST_F(ContentLocationsTest, ToolsDirFromEnvironment)
{
    QDir().mkpath(home.filePath("a/tools_3.4"));
    QDir().mkpath(home.filePath("b/tools_3.5"));
    writeFile("file_3.6", "not a folder");
    struct Case
    {
        const char *variable;
        const char *expected;
    };
    // The variable holds blank-separated folders and the first that exists wins, whatever its
    // version: 3.5 is taken ahead of 3.4 only because it is listed first. A regular file is passed
    // over, and the result is a cleaned path without "/./", ".." or a trailing slash.
    const Case cases[] = {
        {"%D/none %D/a/./tools_3.4/", "%D/a/tools_3.4"},
        {"  %D/b/tools_3.5  %D/a/tools_3.4", "%D/b/tools_3.5"},
        {"%D/file_3.6 %D/b/../b/tools_3.5", "%D/b/tools_3.5"},
        {"%D/none", ""},
        {"", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.variable);
        lvxtest::ScopedEnvironment environment;
        environment.set("ZV_TOOLS_PATHS", expand(c.variable));
        EXPECT_EQ(toolsDirFromEnvironment(), expand(c.expected));
    }
}

TEST_F(ContentLocationsTest, NewestToolsVersion)
{
    struct Case
    {
        QStringList names;
        const char *expected;
    };
    // Version parts compare as numbers, so 3.10 beats 3.2, and the major part comes first, so 2.99
    // loses to both. The pattern may sit anywhere in the name, as in "old_tools_4.0_x". A name
    // without a numeric version is ignored, and no candidate gives an empty string.
    const Case cases[] = {
        {{"tools_3.2", "tools_3.10", "tools_2.99"}, "tools_3.10"},
        {{"tools_3.10", "tools_3.11.zip", "tools_3.2"}, "tools_3.11.zip"},
        {{"old_tools_4.0_x", "tools_3.9"}, "old_tools_4.0_x"},
        {{"tools_3.4", "copy-tools_3.4"}, "tools_3.4"},
        {{"notes", "tools_x.1"}, ""},
        {{}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.names.join(',').toStdString());
        EXPECT_EQ(newestToolsVersionName(c.names), c.expected);
    }

    // Nothing has been created yet, so the search must cope with a missing Lumivex folder. QString
    // treats null and empty as equal here.
    EXPECT_EQ(newestToolsDir(), QString());
    for (const char *name : {"tools_3.2", "tools_3.10", "tools_2.99", "readme"})
        lvxtest::makeToolsFolder(home.filePath("Lumivex"), name, lvxtest::NoShellPrograms);
    EXPECT_EQ(newestToolsDir(), home.filePath("Lumivex/tools_3.10"));
    // An archive competes with the folders by version: 3.11 as a zip replaces the 3.10 folder as
    // the newest.
    writeFile("Lumivex/tools_3.11.zip", "archive");
    EXPECT_EQ(newestToolsDir(), home.filePath("Lumivex/tools_3.11.zip"));
}

TEST_F(ContentLocationsTest, ContentFoldersFromSettingsOrDefaults)
{
    home.useSettingsFile();
    QueryAPIErrorList errors;
    Logger logger;
    auto settings = std::make_shared<Settings>(&errors, &logger);
    registerStandardSettings(*settings);

    const QString dot = QDir(home.path()).absoluteFilePath(".lumivex");
    // The defaults are fixed on first use in the process; only their place
    // inside a per-user folder is checked.
    EXPECT_TRUE(defaultGlobalContentDir().endsWith("/.lumivex/global"));
    // While no value has been set, the getters return the defaults; a null settings pointer is
    // accepted for the global folder too.
    EXPECT_EQ(globalContentPathSetting(settings), defaultGlobalContentDir());
    EXPECT_EQ(localContentPathSetting(settings), defaultLocalContentDir());
    EXPECT_EQ(manifestLocPathSetting(settings), defaultManifestLocPath());
    EXPECT_EQ(globalContentPathSetting(nullptr), defaultGlobalContentDir());

    // Three different paths are set before any is read back, so a getter that used the wrong
    // setting would return a visibly wrong path.
    ASSERT_TRUE(settings->setValue(settingid::GlobalContentPath, home.filePath("g")));
    ASSERT_TRUE(settings->setValue(settingid::LocalContentPath, home.filePath("l")));
    ASSERT_TRUE(settings->setValue(settingid::ManifestLocPath, home.filePath("m.loc")));
    EXPECT_EQ(globalContentPathSetting(settings), home.filePath("g"));
    EXPECT_EQ(localContentPathSetting(settings), home.filePath("l"));
    EXPECT_EQ(manifestLocPathSetting(settings), home.filePath("m.loc"));

    EXPECT_EQ(offlineContentPath(), dot + "/offline");
    // The variable replaces the default as it stands: a relative path is returned unchanged, not
    // made absolute.
    home.environment().set("ZV_GETLIBS_OFFLINE_PATH", "relative/offline");
    EXPECT_EQ(offlineContentPath(), "relative/offline");
}

TEST_F(ContentLocationsTest, AppInfoCacheSwitch)
{
    // The cache file is missing in all three checks, so only the variable can change the answer.
    // Set but empty counts the same as not set.
    EXPECT_FALSE(isGetAppInfoCacheInvalid(home.filePath("missing.cache")));
    home.environment().set("LVX__GAI_CACHE_INVALID", "");
    EXPECT_FALSE(isGetAppInfoCacheInvalid(home.filePath("missing.cache")));
    home.environment().set("LVX__GAI_CACHE_INVALID", "1");
    EXPECT_TRUE(isGetAppInfoCacheInvalid(home.filePath("missing.cache")));
}

TEST_F(ContentLocationsTest, RedirectPages)
{
    writeFile("doc/plain.html", "<html><head><title>Plain Page</title></head></html>\n");
    writeFile("doc/untitled.html", "<html><body>no title</body></html>\n");
    writeFile("doc/two.html", "<title>First</title><title>Second</title>\n<title>Third</title>\n");
    // The title after the redirect tells the two modes apart. Without following, the whole page is
    // read and the last title wins; with following, the redirect line ends the reading and the
    // target supplies the title.
    writeFile("doc/redirect.html", "<title>Moved</title>\n"
                                   "<script>window.location='sub/target.html'</script>\n"
                                   "<title>Never read</title>\n");
    writeFile("doc/sub/target.html", "<title>Target Guide</title>\n<p>location='../plain.html'</p>\n");
    writeFile("doc/dangling.html", "<title>Dangling</title><a>location='gone.html'</a>\n");
    // The literal is split because a hex escape takes every hex digit that follows, and the 'e'
    // would become part of \x9f.
    writeFile("doc/utf8.html", "<title>Gr\xc3\xbc\xc3\x9f" "e</title>\n");
    struct Case
    {
        const char *file;
        bool follow;
        QString expected;
    };
    // Only one redirect is followed: redirect.html leads to "Target Guide", although that page
    // redirects further and gives "Plain Page" when opened directly. Targets are relative to the
    // folder of the page naming them, hence "../plain.html". A page without a title, or one that
    // is missing, yields its file name.
    const Case cases[] = {
        {"plain.html", true, "Plain Page"},
        {"untitled.html", true, "untitled.html"},
        {"two.html", false, "Third"},
        {"redirect.html", false, "Never read"},
        {"redirect.html", true, "Target Guide"},
        {"sub/target.html", true, "Plain Page"},
        {"dangling.html", true, "gone.html"},
        {"missing.html", true, "missing.html"},
        {"utf8.html", false, QString::fromUtf8("Gr\xc3\xbc\xc3\x9f" "e")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(parseRedirectHtml(home.filePath(QString("doc/") + c.file), c.follow), c.expected);
    }
    // The greedy title runs from the first opening to the last closing tag.
    writeFile("doc/greedy.html", "<title>A</title> and <title>B</title>\n");
    EXPECT_EQ(parseRedirectHtml(home.filePath("doc/greedy.html"), false), "A</title> and <title>B");
}

// Help pages come with the tools: one that is not a regular file, or is too
// large, gives its file name as a page that cannot be read does, also when
// a redirect leads to it.
TEST_F(ContentLocationsTest, RefusedRedirectPagesGiveTheirFileName)
{
    writeFile("doc/redirect.html", "<title>Moved</title>\n<script>window.location='refused.html'</script>\n");
    const QString refusedPage = home.filePath("doc/refused.html");
    for (const lvxtest::RefusedFile &refused : lvxtest::refusedFiles) {
        SCOPED_TRACE(refused.name);
        // The content carries a title, so a reader that accepted the page would return "Read" and
        // fail both checks below.
        ASSERT_TRUE(refused.place(refusedPage, readcaps::plainText, "<title>Read</title>\n"));
        EXPECT_EQ(parseRedirectHtml(refusedPage, false), "refused.html");
        EXPECT_EQ(parseRedirectHtml(home.filePath("doc/redirect.html"), true), "refused.html");
    }
    // Without following, the refused target is never needed, so the first page's own title comes
    // back.
    EXPECT_EQ(parseRedirectHtml(home.filePath("doc/redirect.html"), false), "Moved");
}

TEST_F(ContentLocationsTest, RepositoryNames)
{
    auto lvxUrl = [](const QString &text) {
        QUrl url(text, QUrl::TolerantMode);
        url.setFragment(text);
        return url;
    };
    struct Case
    {
        QUrl url;
        const char *expected;
    };
    // The ".git" ending is removed only in lower case, so "Repo.GIT" stays whole. A trailing slash
    // is ignored and percent escapes are decoded, turning "my%20repo.git" into "my repo".
    const Case cases[] = {
        {QUrl("https://github.com/org/repo.git/"), "repo"},
        {QUrl("https://github.com/org/repo"), "repo"},
        {QUrl("https://github.com/org/Repo.GIT"), "Repo.GIT"},
        {QUrl("https://host/org/my%20repo.git"), "my repo"},
        {QUrl("file:///srv/git/lib-a.git"), "lib-a"},
        {QUrl("repo-only"), "repo-only"},
        {lvxUrl("lvx:device-db"), "device-db"},
        {lvxUrl("lvx://device-db"), "device-db"},
        {QUrl(), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url.toString().toStdString());
        EXPECT_EQ(repoNameFromUrl(c.url), c.expected);
    }
}

TEST_F(ContentLocationsTest, UrlsFromLocations)
{
    const QDir base(home.filePath("base"));
    struct Case
    {
        const char *text;
        QUrl expected;
    };
    const Case cases[] = {
        {"  https://example.com/a b  ", QUrl("https://example.com/a%20b")},
        {"http://example.com/x", QUrl("http://example.com/x")},
        {"HTTPS://example.com/x", QUrl::fromLocalFile(home.filePath("base/HTTPS:/example.com/x"))},
        {"manifest.xml", QUrl::fromLocalFile(home.filePath("base/manifest.xml"))},
        {"/abs/manifest.xml", QUrl::fromLocalFile("/abs/manifest.xml")},
        {"file:///abs/other.xml", QUrl::fromLocalFile("/abs/other.xml")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(urlFromLocation(c.text, base), c.expected);
    }
}

TEST_F(ContentLocationsTest, Names)
{
    EXPECT_EQ(precedenceName(0), "System");
    EXPECT_EQ(precedenceName(1), "Pack");
    EXPECT_EQ(precedenceName(2), "Local");
    EXPECT_EQ(precedenceName(3), "Unknown");
    EXPECT_EQ(precedenceName(-1), "Unknown");
    // Only a leading "TARGET_" in upper case is removed; the same text further inside a name
    // stays.
    EXPECT_EQ(bspNameFromTargetDir("TARGET_KIT_A"), "KIT_A");
    EXPECT_EQ(bspNameFromTargetDir("target_kit"), "target_kit");
    EXPECT_EQ(bspNameFromTargetDir("KIT_TARGET_A"), "KIT_TARGET_A");

    // A call with an argument stores it and returns it, and a call without one only reads. The
    // first check relies on no earlier test leaving the flag set, which is why the sequence ends
    // with false.
    EXPECT_FALSE(processWideFlag());
    EXPECT_TRUE(processWideFlag(true));
    EXPECT_TRUE(processWideFlag());
    EXPECT_FALSE(processWideFlag(false));
    EXPECT_FALSE(processWideFlag());
}
