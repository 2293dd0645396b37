// What the tools environment hands out besides its loads: the getters that
// throw, the services that need loaded data, the documentation folder and
// the two folder checks.
#include "queryapi/app/globalcontentmgr.h"
#include "queryapi/assets/localcontentstorage.h"
#include "queryapi/environment/directorychecks.h"
#include "queryapi/environment/environmentfactory.h"
#include "queryapi/environment/lumivexenv.h"
#include "queryapi/environment/toolsdirectory.h"

#include "queryapi/manifestdb/manifestdbmaker.h"
#include "queryapi/queryapierror.h"
#include "queryapi/settings/isettings.h"
#include "queryapi/settings/settingids.h"
#include "support/queryapi/errorlines.h"
#include "support/queryapi/scriptedloadsteps.h"
#include "support/queryapi/temporaryhome.h"
#include "support/queryapi/toolsfolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <functional>
#include <stdexcept>

using namespace varentek::lvx::lvxqueryapi;

namespace {

// GoogleTest builds a new fixture for each test, so each one gets its own temporary home. The
// settings file and the log are directed there in SetUp, before a test makes its first
// environment.
class EnvironmentServicesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        home.useSettingsFile();
        home.environment().set("LVX_QUERY_API_LOG_FILE", home.filePath("query.log"));
    }

    // Builds an environment from a command line in which "%D" stands for the home's path. Errors
    // count as a nonfatal failure, so a null pointer can come back and callers assert on it before
    // use.
    EnvironmentPtr makeServicesEnvironment(const QStringList &args = {"prog"}) const
    {
        // argv holds bare pointers into these byte arrays, so they must stay alive and unchanged
        // until createEnvironment has returned.
        QList<QByteArray> bytes;
        for (const QString &arg : args)
            bytes.append(QString(arg).replace("%D", home.path()).toLocal8Bit());
        QList<const char *> argv;
        for (const QByteArray &arg : bytes)
            argv.append(arg.constData());
        QueryAPIErrorList errors;
        EnvironmentPtr env(createEnvironment(false, static_cast<int>(argv.size()), argv.data(), errors));
        EXPECT_TRUE(env) << lvxtest::errorLines(errors).join('\n').toStdString();
        return env;
    }

    // Makes an empty file and the folders above it; an existing file is emptied, since WriteOnly
    // truncates. A failed assertion leaves this helper only, and the calling test runs on.
    void makeFile(const QString &relative) const
    {
        const QString path = home.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    lvxtest::TemporaryHome home;
};

// Turns the outcome of a call into text to compare. A call that does not throw gives the bracketed
// text; an exception not derived from std::runtime_error passes through to GoogleTest.
QString thrownText(const std::function<void()> &call)
{
    try {
        call();
    } catch (const std::runtime_error &error) {
        return QString::fromUtf8(error.what());
    }
    return QStringLiteral("(nothing thrown)");
}

} // namespace

// Puts each getter through two states of one environment: before a load it must say that the data
// were not requested, and after a load that asked but got nothing, that they were not loaded
// successfully.
TEST_F(EnvironmentServicesTest, GettersThrowWithWhetherTheLastLoadAskedForTheData)
{
    struct Case
    {
        const char *getter;
        std::function<void(ILumivexEnv &)> call;
        QString requested;
        QString notRequested;
    };
    const Case cases[] = {
        {"manifestDb", [](ILumivexEnv &env) { env.manifestDb(); },
         "The manifest database was not loaded successfully",
         "Retrieving the manifest database, but it was not requested in the call to loadEnvironmentData()"},
        {"toolDb", [](ILumivexEnv &env) { env.toolDb(); }, "The tools database was not loaded successfully",
         "Retrieving the tools database, but it was not requested in the call to loadEnvironmentData()"},
        {"packDb", [](ILumivexEnv &env) { env.packDb(); }, "The Lumivex Packs database was not loaded successfully",
         "Retrieving the Lumivex database, but it was not requested in the call to loadEnvironmentData()"},
        {"appInfo", [](ILumivexEnv &env) { env.appInfo(); },
         "The Application Information was not loaded successfully",
         "Retrieving the Application Information, but it was not requested in the call to loadEnvironmentData()"},
        {"appInfoInternal", [](ILumivexEnv &env) { static_cast<LumivexEnv &>(env).appInfoInternal(); },
         "The Application Information was not loaded successfully",
         "Retrieving the Application Information, but it was not requested in the call to loadEnvironmentData()"},
    };
    // No steps: every request is refused, but counts as asked for.
    lvxtest::ScopedLoadSteps noSteps({});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.getter);
        // A new environment for each row, since the load below would leave the next getter already
        // counted as requested.
        EnvironmentPtr env = makeServicesEnvironment();
        ASSERT_TRUE(env);
        EXPECT_EQ(thrownText([&] { c.call(*env); }), c.notRequested);
        // LVX_PACKS is not named here, yet the packDb row expects its data to count as requested
        // afterwards.
        env->loadEnvironmentData(LoadFlags::APP_INFO | LoadFlags::MANIFEST_DATA | LoadFlags::TOOLS, QDir(home.path()));
        EXPECT_EQ(thrownText([&] { c.call(*env); }), c.requested);
    }
}

TEST_F(EnvironmentServicesTest, ServicesThatNeedLoadedDataSayWhatIsMissing)
{
    lvxtest::ScopedLoadSteps noSteps({});
    EnvironmentPtr env = makeServicesEnvironment();
    ASSERT_TRUE(env);
    LumivexEnv &impl = static_cast<LumivexEnv &>(*env);

    // The overload with a list reports to the caller and leaves the environment's own errors
    // empty; the one without reports the same lines to the environment.
    QueryAPIErrorList own;
    EXPECT_FALSE(impl.globalContentMgr(own));
    EXPECT_EQ(lvxtest::errorLines(own),
              QStringList{"ERROR:Unable to initialize global content directory because the manifest data is not "
                          "loaded."});
    EXPECT_TRUE(env->errors().isEmpty());
    EXPECT_FALSE(env->globalContentMgr());
    EXPECT_EQ(lvxtest::errorLines(env->errors()), lvxtest::errorLines(own));

    env->clearErrors();
    EXPECT_FALSE(env->createProjectChangeMgr(nullptr, GitQuietPolicy(0)));
    EXPECT_EQ(lvxtest::errorLines(env->errors()), QStringList{"ERROR:No application data has been loaded"});
    env->clearErrors();
    // With no steps this load brings no application information, but it changes the reason for the
    // refusal: the data now count as failed to load instead of not loaded at all.
    env->loadEnvironmentData(LoadFlags::APP_INFO, QDir(home.path()));
    env->clearErrors();
    EXPECT_FALSE(env->createProjectChangeMgr(nullptr, GitQuietPolicy(0)));
    EXPECT_EQ(lvxtest::errorLines(env->errors()),
              QStringList{"ERROR:The application information was not loaded successfully"});

    // Nothing loaded, nothing to drop.
    EXPECT_TRUE(env->flushApplicationData());
}

TEST_F(EnvironmentServicesTest, GlobalContentManagerOnceTheManifestDataAreLoaded)
{
    lvxtest::ScopedLoadSteps manifestOnly(
        {{LoadFlags::LVX_PACKS, lvxtest::StepScript::Synchronous}, {LoadFlags::MANIFEST_DATA, lvxtest::StepScript::Synchronous}});
    struct Case
    {
        const char *name;
        QString globalPath;
        bool made;
    };
    // A regular file where a folder is needed: "file/g" cannot be created below it, whatever
    // rights the test runs with.
    makeFile("file");
    const Case cases[] = {
        {"the global_path setting", home.filePath("g"), true},
        {"a folder that cannot be made", home.filePath("file/g"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EnvironmentPtr env = makeServicesEnvironment();
        ASSERT_TRUE(env);
        LumivexEnv &impl = static_cast<LumivexEnv &>(*env);
        ASSERT_TRUE(env->settings()->setValue(settingid::GlobalContentPath, c.globalPath));
        ASSERT_TRUE(env->loadEnvironmentData(LoadFlags::MANIFEST_DATA | LoadFlags::SYNCHRONOUS));
        // The manager is refused without manifest data, so a database is put in after the scripted
        // load. Clearing the errors next leaves only those from making the manager.
        impl.setManifestDb(std::make_shared<ManifestDbMaker>(Version(u"5.50.0")));
        env->clearErrors();

        const std::shared_ptr<GlobalContentMgr> manager = env->globalContentMgr();
        EXPECT_EQ(bool(manager), c.made);
        if (!c.made) {
            EXPECT_EQ(lvxtest::errorLines(env->errors()),
                      QStringList{"ERROR:Failed to initialize global content directory at " + c.globalPath});
            continue;
        }
        EXPECT_TRUE(env->errors().isEmpty());
        EXPECT_EQ(manager->globalDir().path(), c.globalPath);
        EXPECT_TRUE(QDir(c.globalPath).exists());
        // The same manager, with the environment's current mode.
        EXPECT_EQ(manager->operatingMode(), 1);
        // The mode is read only after the manager has been asked for again, so the check does not
        // settle whether the setter or the getter passes it on.
        env->setOperatingMode(localContentMode);
        EXPECT_EQ(env->globalContentMgr(), manager);
        EXPECT_EQ(manager->operatingMode(), 2);
    }
}

// The documentation folder goes by the tools folder's name: tools_3.2 pairs with docs_3.2 in the
// same parent. It must be found whether or not the tools directory has been established.
TEST_F(EnvironmentServicesTest, DocumentationFolderBesideTheToolsDirectory)
{
    struct Case
    {
        const char *name;
        bool docs;
        bool landingPage;
        bool established;
        // The folder that holds the tools and the documentation; a "%2" in
        // its name is quoted as written.
        QString parent = QStringLiteral("x");
    };
    // If the path were built with chained QString::arg() calls, the next call would fill the
    // placeholders inside "x%2%1", and the last row would fail.
    const Case cases[] = {
        {"resolved for the answer only", true, true, false},
        {"established by a load", true, false, true},
        {"no documentation folder", false, false, true},
        {"a folder named with placeholders", true, true, false, "x%2%1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString tools = lvxtest::makeToolsFolder(home.filePath(c.parent), "tools_3.2");
        const QString docs = c.parent + "/docs_3.2";
        // The first three rows share the parent "x", so the folder and landing page of the first
        // would otherwise still be there for the other two.
        QDir(home.filePath(docs)).removeRecursively();
        if (c.docs)
            QDir().mkpath(home.filePath(docs));
        if (c.landingPage)
            makeFile(docs + "/doc_landing.html");

        EnvironmentPtr env = makeServicesEnvironment({"prog", "@TEST_TOOLS_DIR=" + tools});
        ASSERT_TRUE(env);
        if (c.established) {
            ASSERT_TRUE(static_cast<LumivexEnv &>(*env).initToolsDir());
        }
        // The order matters: docsDir has to resolve the tools directory for its answer, and the
        // next line shows that it kept nothing. In the first row docsDir gives x/docs_3.2 while
        // toolsDirOrEmpty stays empty.
        EXPECT_EQ(env->docsDir(), c.docs ? home.filePath(docs) : QString());
        EXPECT_EQ(env->toolsDirOrEmpty(), c.established ? tools : QString());
        EXPECT_EQ(env->docLandingPage().absoluteFilePath(),
                  c.landingPage ? home.filePath(docs + "/doc_landing.html") : QString());
    }
}

TEST_F(EnvironmentServicesTest, LocalContentStorageIsMadeOnceInTheSettingsFolder)
{
    const QString tools = lvxtest::makeToolsFolder(home.filePath("x"), "tools_3.2");
    home.environment().set("LVX_LOCAL_CONTENT_PATH", home.filePath("store/lcs"));
    EnvironmentPtr env = makeServicesEnvironment({"prog", "@TEST_TOOLS_DIR=" + tools});
    ASSERT_TRUE(env);

    const std::shared_ptr<LocalContentStorage> storage = env->localContentStorage(GitQuietPolicy(2));
    ASSERT_TRUE(storage);
    EXPECT_EQ(storage->dir().absolutePath(), home.filePath("store/lcs"));
    EXPECT_TRUE(QFileInfo(home.filePath("store/lcs")).isDir());
    // Later calls hand out the same storage whatever their policy.
    EXPECT_EQ(env->localContentStorage(GitQuietPolicy(0)), storage);
    // Its database is made for the tools version, resolved for the storage
    // alone when no load has established the tools directory.
    EXPECT_EQ(env->toolsDirOrEmpty(), QString());
    storage->load(nullptr);
    ASSERT_TRUE(storage->isLoaded());
    Version expected;
    // The expected version is parsed from the same folder name, tools_3.2. The last check rules
    // out a negative major number, with which an equal comparison would prove little.
    ASSERT_TRUE(ToolsDirLocator::parseToolsVersion(tools, expected));
    EXPECT_EQ(storage->manifestDb()->toolsVersion().compare(expected), 0);
    EXPECT_GE(expected.major, 0);
}

// hasMakefile takes a regular file named makefile, ignoring case. isBspDirectory needs a folder
// name beginning with upper-case TARGET_ and a file named either bsp.mk or exactly the rest of the
// folder name plus .mk: TARGET_KIT accepts KIT.mk but not kit.mk, and TARGET_ accepts .mk because
// its rest is empty.
TEST_F(EnvironmentServicesTest, FolderChecks)
{
    struct Case
    {
        const char *folder;
        QStringList files;
        bool makefile;
        bool bsp;
    };
    const Case cases[] = {
        {"TARGET_KIT", {"KIT.mk"}, false, true},
        {"TARGET_KIT", {"bsp.mk", "MAKEFILE"}, true, true},
        {"target_kit", {"bsp.mk", "Makefile"}, true, false},
        {"TARGET_KIT", {"kit.mk", "makefile.mk"}, false, false},
        {"TARGET_KIT", {"bsp.mk/", "makefile/"}, false, false},
        {"TARGET_", {".mk"}, false, true},
        {"KIT", {"bsp.mk", "makefile"}, true, false},
    };
    int serial = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folder + (" " + c.files.join(' ')).toStdString());
        const QString dir = home.filePath(QStringLiteral("%1/%2").arg(QString::number(++serial), c.folder));
        QDir().mkpath(dir);
        for (const QString &file : c.files) {
            // A trailing slash in the table asks for a folder, which must not pass for a file of
            // that name.
            if (file.endsWith('/'))
                QDir().mkpath(dir + '/' + file);
            else
                makeFile(QStringLiteral("%1/%2/%3").arg(QString::number(serial), c.folder, file));
        }
        EXPECT_EQ(hasMakefile(QDir(dir)), c.makefile);
        EXPECT_EQ(isBspDirectory(QDir(dir)), c.bsp);
    }
    EXPECT_FALSE(isBspDirectory(QDir(home.filePath("TARGET_GONE"))));
    EXPECT_FALSE(hasMakefile(QDir(home.filePath("gone"))));
}
