#include "queryapi/environment/environmentfactory.h"
#include "queryapi/environment/ilumivexenv.h"

#include "support/queryapi/qtprinters.h"
#include "support/queryapi/temporaryhome.h"
#include "support/queryapi/toolsfolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace varentek::lvx::lvxqueryapi;

namespace {

const QByteArray applicationMarker = "include $(ZV_TOOLS_DIR)/make/application.mk\n";
const QByteArray projectMarker = "include $(ZV_TOOLS_DIR)/make/start.mk\n";

// Application trees in a temporary folder with no make file above it.
class ApplicationDirTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        home.useSettingsFile();
        writeFile("multi/Makefile", "NAME = multi\n" + applicationMarker);
        writeFile("multi/proj/Makefile", projectMarker);
        QDir().mkpath(home.filePath("multi/proj/src"));
        writeFile("single/proj/Makefile", projectMarker);
        writeFile("plainparent/Makefile", "all:\n");
        writeFile("plainparent/proj/Makefile", projectMarker);
        writeFile("app/Makefile", applicationMarker);
        QDir().mkpath(home.filePath("app/src"));
        writeFile("indented/Makefile", "  " + applicationMarker);
        writeFile("commented/Makefile", "include $(ZV_TOOLS_DIR)/make/application.mk # the app\n");
        writeFile("lower/makefile", applicationMarker);
        QDir().mkpath(home.filePath("none/deep"));
    }

    void writeFile(const QString &relative, const QByteArray &content) const
    {
        const QString path = home.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    lvxtest::TemporaryHome home;
};

} // namespace

TEST_F(ApplicationDirTest, FindsTheApplicationByItsMakeFiles)
{
    const char *argv[] = {"prog"};
    QueryAPIErrorList errors;
    EnvironmentPtr environment(createEnvironment(false, 1, argv, errors));
    ASSERT_TRUE(environment);

    struct Case
    {
        const char *path;
        bool result;
        const char *appDir;
    };
    const Case cases[] = {
        {"multi/proj/src", true, "multi"},
        {"multi/proj/src/main.c", true, "multi"},
        {"multi/proj", true, "multi"},
        {"multi", true, "multi"},
        {"single/proj/src/main.c", true, "single/proj"},
        {"plainparent/proj", true, "plainparent/proj"},
        {"app/src/missing.c", true, "app"},
        {"app/not/made/yet/x.c", true, "app"},
        // Marker lines count only whole and exact; such make files are left
        // to `make get_app_info`.
        {"indented", false, ""},
        {"commented/x.c", false, ""},
        {"lower/src", false, ""},
        {"none/deep/x.c", false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        QString appDir = "stale";
        EXPECT_EQ(environment->findApplicationDir(home.filePath(c.path), appDir), c.result);
        EXPECT_EQ(appDir, *c.appDir ? home.filePath(c.appDir) : QString());
    }

    // An empty path names no folder: nothing is found, and the walk ends.
    QString appDir = "stale";
    EXPECT_FALSE(environment->findApplicationDir(QString(), appDir));
    EXPECT_TRUE(appDir.isEmpty());
}

// Make files without a marker line are asked through `make get_app_info` in
// the tools' shell.
TEST_F(ApplicationDirTest, AsksMakeWhenNoMarkerLineDecides)
{
    const QString tools = lvxtest::makeToolsFolder(home.path(), "tools_3.2");
    home.environment().set("ZV_TOOLS_PATHS", tools);
    const auto printing = [](const QByteArray &type) {
        QByteArrayList echoes;
        for (const QByteArray &line : {"LVX_TYPE=" + type, QByteArray("LVX_QUERY=1"), QByteArray("LVX_DEVICE=d"),
                                      QByteArray("LVX_SEARCH=s"), QByteArray("LVX_TARGET=t"),
                                      QByteArray("LVX_APP_NAME=n"), QByteArray("LVX_LIBS=l"), QByteArray("LVX_DEPS=d"),
                                      QByteArray("LVX_WKS_SHARED_NAME=w"), QByteArray("LVX_WKS_SHARED_DIR=w"),
                                      QByteArray("LVX_TOOLS_DIR=$(ZV_TOOLS_PATHS)")})
            echoes.append("echo '" + line + "'");
        return "get_app_info:\n\t@" + echoes.join("; ") + "\n";
    };
    writeFile("asked/proj/Makefile", printing("PROJECT"));
    QDir().mkpath(home.filePath("asked/proj/src"));
    writeFile("combined/Makefile", printing("COMBINED"));
    writeFile("failing/Makefile", "all:\n");

    const char *argv[] = {"prog"};
    QueryAPIErrorList errors;
    EnvironmentPtr environment(createEnvironment(false, 1, argv, errors));
    ASSERT_TRUE(environment);
    struct Case
    {
        const char *path;
        bool result;
        const char *appDir;
    };
    const Case cases[] = {
        {"asked/proj/src/main.c", true, "asked"},
        {"combined/x.c", true, "combined"},
        {"failing/x.c", false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        QString appDir = "stale";
        EXPECT_EQ(environment->findApplicationDir(home.filePath(c.path), appDir), c.result);
        EXPECT_EQ(appDir, *c.appDir ? home.filePath(c.appDir) : QString());
    }
}
