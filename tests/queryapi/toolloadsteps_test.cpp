// The pack and tools load steps through the environment, over a temporary
// home: packs load before tools, a bad installed tool keeps the pack tools
// out, and the build's own tools folder yields the stand-in server.
#include "queryapi/environment/environmentfactory.h"
#include "queryapi/environment/lumivexenv.h"

#include "queryapi/queryapierror.h"
#include "queryapi/settings/isettings.h"
#include "queryapi/settings/settingids.h"
#include "queryapi/tools/itooldb.h"
#include "queryapi/tools/lumivexpack.h"
#include "queryapi/tools/lumivexpackdb.h"
#include "queryapi/tools/program.h"
#include "queryapi/tools/tool.h"
#include "support/queryapi/errorlines.h"
#include "support/queryapi/temporaryhome.h"
#include "support/queryapi/toolsfolder.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

using namespace varentek::lvx::lvxqueryapi;
using lvxtest::coreOnlyProps;
using lvxtest::writeTextFile;
using lvxtest::writeToolFolder;

namespace {

// Builds the registry file of one pack. The title is made from the guid, so "g1" turns up as "Pack
// g1" in the tool summaries.
QByteArray registryPack(const QString &guid, const QString &featureId, const QString &path, bool earlyAccess)
{
    QJsonObject pack{{"type", "content-pack"}, {"featureId", featureId}, {"guid", guid}, {"path", path},
                     {"title", "Pack " + guid}, {"version", "3.4"}, {"versionNumeric", 34}, {"tags", ""},
                     {"description", ""}, {"exePath", ""}, {"toolImage", ""}, {"uninstallPath", ""}, {"help", ""},
                     {"licenses", ""}, {"release", ""}};
    // This attribute is the only thing that marks a pack as early access; the other keys are the
    // same for both kinds.
    if (earlyAccess)
        pack.insert("attributes", QJsonObject{{"pack-type", "early-access-pack"}});
    return QJsonDocument(pack).toJson();
}

// Progress signals of one environment as "start:<text>" and "finish:<text>:<ok>".
class StepTexts
{
public:
    // Connect before loading, or the first steps are missed. The lambdas hold this object's
    // address, so it must neither move nor go away while the environment can still send signals.
    explicit StepTexts(ILumivexEnv &env)
    {
        QObject::connect(&env, &ILumivexEnv::startStep,
                         [this](int, const QString &step) { texts << QStringLiteral("start:") + step; });
        QObject::connect(&env, &ILumivexEnv::finishStep, [this](int, const QString &step, bool ok) {
            // The flag is written as a number, so a successful step ends in ":1" and a failed one
            // in ":0".
            texts << QStringLiteral("finish:%1:%2").arg(step).arg(ok);
        });
    }

    QStringList texts;
};

QStringList toolSummaries(const IToolDb &db)
{
    QStringList summaries;
    for (const std::shared_ptr<Tool> &tool : db.tools()) {
        const ToolOrigin &origin = tool->origin();
        summaries << QStringLiteral("%1 %2 %3 %4 %5")
                         .arg(tool->id(), origin.packName, origin.version.toString(), origin.packFeatureId)
                         .arg(int(origin.kind));
    }
    // Sorted, so the expected lists do not depend on the order in which the sources are scanned.
    summaries.sort();
    return summaries;
}

class ToolLoadStepsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here ends the set-up, and GoogleTest then skips the test body.
        ASSERT_TRUE(home.isValid());
        home.useSettingsFile();
        tools = lvxtest::makeToolsFolder(home.path(), "tools_2.1");
        writeToolFolder(tools, "own", coreOnlyProps("own"));

        // A pack with a tool, an early-access pack left out, and an external
        // tools root.
        writeToolFolder(home.filePath("packs/one/tools"), "packed", coreOnlyProps("packed"));
        // The two packs are registered in different folders, this one under user and the
        // early-access one under all, so both registry folders have to be read.
        writeTextFile(home.filePath("user/one.json"), registryPack("g1", "f1", home.filePath("packs/one"), false));
        writeTextFile(home.filePath("all/eap.json"), registryPack("g2", "eap", home.filePath("packs/eap"), true));
        writeToolFolder(home.filePath("packs/eap/tools"), "early", coreOnlyProps("early"));
        writeTextFile(home.filePath("ext/lvxprops.json"), R"({"prop_files": ["x/props.json"]})");
        writeTextFile(home.filePath("ext/x/props.json"), coreOnlyProps("external"));
        // The relative path starts at the registry file's own folder: all/../ext/x is ext/x. The
        // lvxprops.json that lists the tool lies one level above that.
        writeTextFile(home.filePath("all/ext.json"), R"({"path": "../ext/x"})");
    }

    EnvironmentPtr makeEnvironment(const QString &toolsDir)
    {
        // Kept in a named variable because argv only points at its bytes, which must stay alive
        // until createEnvironment returns.
        const QByteArray toolsArgument = ("@TEST_TOOLS_DIR=" + toolsDir).toLocal8Bit();
        const char *argv[] = {"prog", toolsArgument.constData()};
        QueryAPIErrorList errors;
        EnvironmentPtr env(createEnvironment(false, 2, argv, errors));
        // An ASSERT macro cannot be used in a function that returns a value, so this only records
        // the failure, and each caller asserts on the pointer before using it.
        EXPECT_TRUE(env) << lvxtest::errorLines(errors).join('\n').toStdString();
        // A clock fixed at zero makes each duration read "(0 ms)", so the finish texts can be
        // compared exactly.
        if (env)
            static_cast<LumivexEnv &>(*env).setLoadClock([] { return qint64(0); });
        return env;
    }

    lvxtest::TemporaryHome home;
    // Members are initialised in the order they are declared, so home has to stay above this one,
    // which takes its paths from it.
    lvxtest::ScopedPackRegistryDirs registries{home.filePath("user"), home.filePath("all")};
    QString tools;
};

} // namespace

TEST_F(ToolLoadStepsTest, ToolsLoadPacksFirstAndScanEveryToolsFolder)
{
    EnvironmentPtr env = makeEnvironment(tools);
    ASSERT_TRUE(env);
    StepTexts steps(*env);
    // Only the tools are requested, yet the packs step is expected first. The synchronous flag
    // lets the checks below read the results as soon as the call returns.
    ASSERT_TRUE(env->loadEnvironmentData(LoadFlags::TOOLS | LoadFlags::SYNCHRONOUS))
        << lvxtest::errorLines(env->errors()).join('\n').toStdString();

    EXPECT_EQ(steps.texts, (QStringList{"start:Loading the Lumivex Technology Packs and Early Access Packs",
                                        "finish:Finished loading the Lumivex Technology Packs and Early Access Packs "
                                        "(0 ms):1",
                                        "start:Loading the tools information",
                                        "finish:Finished loading the tools information (0 ms):1"}));
    EXPECT_TRUE(env->isDataLoaded(LoadFlags::TOOLS | LoadFlags::LVX_PACKS));
    // The last number is the origin kind: 3 for the external root, 0 for the tools folder, 1 for
    // the pack. "early" is absent because its pack is not enabled.
    EXPECT_EQ(toolSummaries(*env->toolDb()),
              (QStringList{"external  0.0  3", "own  2.1.0.0  0", "packed Pack g1 3.4 f1 1"}));
    EXPECT_EQ(env->packDb()->packCount(), 1);
    EXPECT_EQ(env->packDb()->ignoredEarlyAccessPackGuids(), QStringList{"g2"});
    // The pack that was left out is still offered as a choice, by its feature id rather than its
    // guid.
    EXPECT_EQ(env->settings()->choices(settingid::EnabledEarlyAccessPack), QStringList{"eap"});
}

TEST_F(ToolLoadStepsTest, EnabledEarlyAccessPackToolsComeWithTheirOrigin)
{
    // The value is upper case while the feature id is "eap", so the match has to ignore case.
    home.environment().set("LVX_ENABLE_EARLY_ACCESS", "EAP");
    EnvironmentPtr env = makeEnvironment(tools);
    ASSERT_TRUE(env);
    ASSERT_TRUE(env->loadEnvironmentData(LoadFlags::TOOLS | LoadFlags::SYNCHRONOUS));
    // With the pack enabled, its tool joins the other three with kind 2 and the title and version
    // from the registry file.
    EXPECT_EQ(toolSummaries(*env->toolDb()), (QStringList{"early Pack g2 3.4 eap 2", "external  0.0  3",
                                                          "own  2.1.0.0  0", "packed Pack g1 3.4 f1 1"}));
    EXPECT_EQ(env->settings()->choices(settingid::EnabledEarlyAccessPack), QStringList{"eap"});
}

TEST_F(ToolLoadStepsTest, FailingToolsLoads)
{
    struct Case
    {
        const char *name;
        bool badTool;
        QString toolsDir;
        QStringList tools;
        QString lastError;
    };
    // %T stands for the tools folder and %H for the temporary home; both are filled in inside the
    // loop. In the first row "core" is the number 1 instead of an object. The good tool "own" is
    // kept, but neither the pack's tool nor the external one is added.
    const Case cases[] = {
        {"a bad installed tool keeps the pack tools out", true, "%T", {"own  2.1.0.0  0"},
         "ERROR:ToolsScanner: props file '%T/bad/props.json' error -- does not contain a 'core' section or it is "
         "not a JSON object"},
        {"no tools directory", false, "%H/missing/tools_2.1", {}, "ERROR:Could not find the base tools directory"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both rows share one fixture, so the file from the first row is still there in the
        // second. Writing it again returns its path, which the second row uses to remove it.
        const QString badProps = writeToolFolder(tools, "bad", "{\"core\": 1}");
        if (!c.badTool)
            QFile::remove(badProps);
        // Replaces within a copy, since replace changes the string in place and the row is const.
        EnvironmentPtr env = makeEnvironment(QString(c.toolsDir).replace("%T", tools).replace("%H", home.path()));
        ASSERT_TRUE(env);
        StepTexts steps(*env);
        EXPECT_FALSE(env->loadEnvironmentData(LoadFlags::TOOLS | LoadFlags::SYNCHRONOUS));
        // Packs are loaded before the tools step fails, so they stay marked as loaded although the
        // call as a whole returns false.
        EXPECT_TRUE(env->isDataLoaded(LoadFlags::LVX_PACKS));
        EXPECT_FALSE(env->isDataLoaded(LoadFlags::TOOLS));
        EXPECT_EQ(steps.texts.last(), "finish:Finished loading the tools information (0 ms):0");
        ASSERT_FALSE(env->errors().isEmpty());
        EXPECT_EQ(lvxtest::errorLines(env->errors()).last(),
                  QString(c.lastError).replace("%T", tools));
        // After a bad tool there is still a database holding what was read. Without a tools
        // directory there is none, and asking for it throws.
        if (c.badTool)
            EXPECT_EQ(toolSummaries(*env->toolDb()), c.tools);
        else
            EXPECT_THROW(env->toolDb(), std::runtime_error);
    }
}

TEST_F(ToolLoadStepsTest, BuildToolsFolderYieldsTheStandInServer)
{
    EnvironmentPtr env = makeEnvironment(LVX_STANDIN_TOOLS_DIR);
    ASSERT_TRUE(env);
    ASSERT_TRUE(env->loadEnvironmentData(LoadFlags::TOOLS | LoadFlags::SYNCHRONOUS))
        << lvxtest::errorLines(env->errors()).join('\n').toStdString();
    EXPECT_EQ(env->toolsVersion().toString(false), "5.50");

    const std::shared_ptr<Tool> tool = env->toolDb()->findToolByName("tesserad");
    ASSERT_TRUE(tool);
    const std::shared_ptr<Program> program = tool->findProgram("tesserad");
    ASSERT_TRUE(program);
    // The program's exe is looked up relative to the tool's own directory.
    const QFileInfo exe(tool->directory().filePath(program->exe));
    EXPECT_TRUE(exe.isExecutable());
    // Canonical paths resolve symbolic links, so a link to the server counts as the same file. A
    // missing file would give an empty path, which is why the executable check comes first.
    EXPECT_EQ(exe.canonicalFilePath(), QFileInfo(LVX_STANDIN_SERVER_EXE).canonicalFilePath());
}
