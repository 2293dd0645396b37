// The process-wide bundle over a real tools environment: reloads and the
// sharing rules that guard them, the project wrapper cache, the data-ready
// handling, the relays of all three kinds of wrapper, the super-manifest
// check and the tool database. The bundle lives as long as the process, so
// these tests run in a program of their own; each test starts with a reload.
#include "support/queryapi/errorlines.h"
#include "support/queryapi/git/gitrepobuilder.h"
#include "support/queryapi/manifestdbbuilders.h"
#include "support/queryapi/projectfixture.h"
#include "support/queryapi/toolsfolder.h"
#include "support/toolkit/messagerecorder.h"
#include "toolkit/env/appcreatorwrapper.h"
#include "toolkit/env/envwrapper.h"
#include "toolkit/env/projectchangemgrwrapper.h"
#include "toolkit/lvxenv.h"

#include "queryapi/app/appinfo.h"
#include "queryapi/app/assetrequest.h"
#include "queryapi/app/projectinfo.h"
#include "queryapi/changes/iapplicationcreator.h"
#include "queryapi/changes/projectchangemgr.h"
#include "queryapi/environment/lumivexenv.h"
#include "queryapi/manifestdb/manifestdbmaker.h"
#include "queryapi/settings/isettings.h"
#include "queryapi/settings/settingids.h"
#include "queryapi/tools/itooldb.h"
#include "queryapi/tools/tooldb.h"
#include "queryapi/version.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QUrl>
#include <QPointer>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

using namespace varentek::lvx::shared_toolkit;
using varentek::lvx::lvxqueryapi::AssetRequest;
using varentek::lvx::lvxqueryapi::ILumivexEnv;
using varentek::lvx::lvxqueryapi::LoadFlags;
using varentek::lvx::lvxqueryapi::LoggingLevels;
using varentek::lvx::lvxqueryapi::LumivexEnv;
using varentek::lvx::lvxqueryapi::ManifestDbMaker;
using varentek::lvx::lvxqueryapi::ProjectInfo;
using varentek::lvx::lvxqueryapi::QueryAPIError;
using varentek::lvx::lvxqueryapi::QueryAPIErrorList;
using varentek::lvx::lvxqueryapi::Version;
namespace settingid = varentek::lvx::lvxqueryapi::settingid;
using lvxtest::errorLines;

namespace {

// Every signal of the bundle as one line, in the order they came; the
// connections end with the record.
class BundleRecord
{
public:
    // Builds the slots from small factories: text for a string, flagged for a string and a result,
    // boolean for a result alone. Signals with other arguments format their line themselves. A
    // line is a tag followed by the arguments, for example "pcmStdout o", and tests compare these
    // texts literally, so a changed tag has to be changed there too.
    explicit BundleRecord(LvxEnv *bundle)
    {
        // The slots hold copies of this lambda, not references, because the helpers here are gone
        // when the constructor returns while the slots live on.
        auto line = [this](const QString &text) { lines << text; };
        auto text = [line](const char *prefix) { return [line, prefix](const QString &s) { line(prefix + s); }; };
        // A bool is written as a digit: step s finished with success gives "envFinish s 1", with
        // failure "envFinish s 0".
        auto flagged = [line](const char *prefix) {
            return [line, prefix](const QString &s, bool ok) {
                line(QStringLiteral("%1%2 %3").arg(prefix, s).arg(ok));
            };
        };
        auto boolean = [line](const char *prefix) {
            return [line, prefix](bool ok) { line(QStringLiteral("%1%2").arg(prefix).arg(ok)); };
        };
        const QObject *ctx = &context;
        QObject::connect(bundle, &LvxEnv::operatingModeChanged, ctx, [line](bool local, bool switchable) {
            line(QStringLiteral("mode %1 %2").arg(local).arg(switchable));
        });
        QObject::connect(bundle, &LvxEnv::envDataReady, ctx,
                         [line](LoadFlags f) { line(QStringLiteral("envDataReady %1").arg(static_cast<quint32>(f))); });
        QObject::connect(bundle, &LvxEnv::envDataLoadError, ctx, [line](const QueryAPIErrorList &errors) {
            line("envDataLoadError " + errorLines(errors).join('|'));
        });
        QObject::connect(bundle, &LvxEnv::envStreamStdout, ctx, text("envStdout "));
        QObject::connect(bundle, &LvxEnv::envStreamStderr, ctx, text("envStderr "));
        QObject::connect(bundle, &LvxEnv::envStartStep, ctx, text("envStart "));
        QObject::connect(bundle, &LvxEnv::envFinishStep, ctx, flagged("envFinish "));
        QObject::connect(bundle, &LvxEnv::envVerboseOutput, ctx, text("envVerbose "));
        QObject::connect(bundle, &LvxEnv::acApplicationCreated, ctx, boolean("acCreated "));
        QObject::connect(bundle, &LvxEnv::acStreamStdout, ctx, text("acStdout "));
        QObject::connect(bundle, &LvxEnv::acStreamStderr, ctx, text("acStderr "));
        QObject::connect(bundle, &LvxEnv::acStartStep, ctx, text("acStart "));
        QObject::connect(bundle, &LvxEnv::acFinishStep, ctx, flagged("acFinish "));
        QObject::connect(bundle, &LvxEnv::acVerboseOutput, ctx, text("acVerbose "));
        QObject::connect(bundle, &LvxEnv::acStartingGitCommand, ctx, text("acGit "));
        QObject::connect(bundle, &LvxEnv::acFinishedGitCommand, ctx, flagged("acGitDone "));
        QObject::connect(bundle, &LvxEnv::acAppStructureReady, ctx, [line](bool ok, int structure) {
            line(QStringLiteral("acStructure %1 %2").arg(ok).arg(structure));
        });
        QObject::connect(bundle, &LvxEnv::pcmCommitDone, ctx, boolean("pcmCommitDone "));
        QObject::connect(bundle, &LvxEnv::pcmStandardOutReady, ctx, text("pcmStdout "));
        QObject::connect(bundle, &LvxEnv::pcmStandardErrorReady, ctx, text("pcmStderr "));
        QObject::connect(bundle, &LvxEnv::pcmStartStep, ctx, text("pcmStart "));
        QObject::connect(bundle, &LvxEnv::pcmFinishStep, ctx, flagged("pcmFinish "));
        QObject::connect(bundle, &LvxEnv::pcmVerboseOutput, ctx, text("pcmVerbose "));
        QObject::connect(bundle, &LvxEnv::pcmStartingGitCommand, ctx, text("pcmGit "));
        QObject::connect(bundle, &LvxEnv::pcmFinishedGitCommand, ctx, flagged("pcmGitDone "));
        QObject::connect(bundle, &LvxEnv::pcmAssetComplete, ctx, text("pcmAsset "));
        // Records the display text, which can differ from the entry's own text.
        QObject::connect(bundle, &LvxEnv::statusMessage, ctx, [line](const QueryAPIError &message) {
            line(QStringLiteral("status %1").arg(message.displayText()));
        });
        QObject::connect(bundle, &LvxEnv::superManifestCheck, ctx, boolean("super "));
        QObject::connect(bundle, &LvxEnv::settingsChanged, ctx, [line] { line(QStringLiteral("settingsChanged")); });
    }

    // Lets a test look at one kind of signal when a load or commit sends others too. The match is
    // on the start of the line, so a short prefix takes in longer tags: "pcmGit" would also return
    // the "pcmGitDone" lines.
    QStringList starting(const QString &prefix) const
    {
        QStringList kept;
        for (const QString &line : lines) {
            if (line.startsWith(prefix))
                kept << line;
        }
        return kept;
    }

    QStringList lines;

private:
    // Declared after lines so that it is destroyed first: the connections are cut before the list
    // they write to goes away.
    QObject context;
};

// A real environment made by the bundle over the build's tools folder, in a
// temporary home with the fixture application.
class BundleTest : public ::testing::Test
{
protected:
    // The tools path is set before the reload, because the reload makes the environment that has
    // to find the tools. The last assertion covers a reload that returns without throwing yet
    // leaves no wrapper, and prints what the bundle recorded.
    void SetUp() override
    {
        fixture.home().environment().set("ZV_TOOLS_PATHS",
                                          fixture.home().linkToolsFolder(QStringLiteral(LVX_TOOLS_DIR)));
        bundle->setEnvironmentOptions(false, LoggingLevels::WARNING);
        ASSERT_NO_THROW(bundle->reloadEnvironment());
        ASSERT_TRUE(bundle->envWrapper()) << errorLines(bundle->newErrors(std::nullopt)).join('\n').toStdString();
    }

    void TearDown() override
    {
        // Whatever a test held is gone by now; the next test's reload would
        // throw otherwise. The environment must not keep the fixture's
        // application past the fixture.
        EXPECT_NO_THROW(bundle->reloadEnvironment());
        // Comes after the reload, so that entries recorded by it do not reach the next test
        // either. Persistent errors stay; a test that adds some has to remove them itself.
        bundle->clearErrors();
    }

    // A plain pointer, good until the next reload. Keeping it adds nothing to the reference counts
    // that the sharing rules look at.
    ILumivexEnv *env() const { return bundle->envWrapper()->env(); }
    // The cast is not checked: it relies on the bundle making a LumivexEnv, the class with the
    // setters used below.
    LumivexEnv &envImpl() const { return *static_cast<LumivexEnv *>(env()); }

    // Application data as a load would leave it, so that change managers
    // can be made.
    void provideApplication()
    {
        // The data is set first and marked as loaded last. A reload makes a fresh environment
        // without this data, so a test that reloads and then wants change managers must call this
        // again.
        envImpl().setManifestDb(std::make_shared<ManifestDbMaker>(Version(u"5.50.0")));
        envImpl().setAppInfo(fixture.app());
        envImpl().recordLoaded(LoadFlags::APP_INFO | LoadFlags::MANIFEST_DATA);
    }

    // A null name reads the unnamed entries and those of all names, so an empty result for
    // QString() means that nothing at all is new. A given name reads its own entries plus the
    // unnamed ones.
    QStringList recorded(const QString &name) { return errorLines(bundle->newErrors(name)); }

    lvxtest::ProjectFixture fixture;
    LvxEnv *bundle = LvxEnv::instance();
};

} // namespace

TEST_F(BundleTest, ReloadMakesTheNewEnvironmentBeforeTheOldOneEnds)
{
    QPointer<ILumivexEnv> old(env());
    bool newExistedWhenOldEnded = false;
    // Runs while the old environment is being destroyed, in the middle of the reload, when the
    // bundle must already hand out a wrapper with a live environment. The lambda refers to locals,
    // which works because the reload below ends the old environment within their scope.
    QObject::connect(old.data(), &QObject::destroyed, [&] {
        const std::shared_ptr<EnvWrapper> current = bundle->envWrapper();
        newExistedWhenOldEnded = current && current->env() != nullptr;
    });
    // One entry for each of the three lists: the reload has to empty the new and the seen one and
    // keep the persistent one.
    bundle->addPersistentError(QueryAPIError(LoggingLevels::WARNING, QStringLiteral("kept")),
                               LvxEnv::noConsoleErrorOptions());
    bundle->addError(QueryAPIError(LoggingLevels::ERROR, QStringLiteral("seen")), LvxEnv::noConsoleErrorOptions(),
                     false);
    bundle->markErrorsSeen();
    bundle->addError(QueryAPIError(LoggingLevels::ERROR, QStringLiteral("new")), LvxEnv::noConsoleErrorOptions(),
                     false);

    ASSERT_NO_THROW(bundle->reloadEnvironment());
    EXPECT_TRUE(old.isNull());
    EXPECT_TRUE(newExistedWhenOldEnded);
    EXPECT_TRUE(recorded(QString()).isEmpty());
    EXPECT_TRUE(bundle->seenErrors().isEmpty());
    EXPECT_EQ(errorLines(bundle->persistentErrors()), QStringList{"WARNING:kept"});

    // The new wrapper is relayed once, the old one not at all.
    BundleRecord record(bundle);
    // Sent by the environment itself, not by its wrapper, so the text travels from environment to
    // wrapper to bundle. A connection made twice would give two lines.
    emit env()->streamStdout(QStringLiteral("out"));
    EXPECT_EQ(record.lines, QStringList{"envStdout out"});
    // persistentErrors() gives access to the list itself. Neither a reload nor clearErrors()
    // empties it, so the entry would otherwise still be there in later tests.
    bundle->persistentErrors().clear();
}

TEST_F(BundleTest, ABrokenSharingRuleStopsTheReloadWhereItIsFound)
{
    // What the test still holds when it asks for the reload. The first broken rule throws, with
    // its own condition as the text.
    enum Held { ProjectWrapper, EnvWrapperCopy, EnvHandleCopy, CreatorWrapper };
    struct Case
    {
        const char *name;
        Held held;
        // The bundle has a reference of its own to the environment and to cached project wrappers,
        // so a count of 2 breaks those rules. It owns no creator wrapper, so there the caller's
        // single reference is already too many.
        const char *rule;
        // The project rule is checked before the cache is emptied, the other two after it. A
        // reload stopped by one of those has therefore already dropped the cached project
        // wrappers.
        bool projectWrappersDropped;
    } cases[] = {
        {"a project wrapper", ProjectWrapper, "pcmw.use_count() > 1", false},
        {"a copy of the environment wrapper", EnvWrapperCopy, "env.use_count() > 1", true},
        {"a copy of the environment handle", EnvHandleCopy, "env.use_count() > 1", true},
        {"a creator wrapper", CreatorWrapper, "acw.use_count() > 0", true},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        provideApplication();
        const std::shared_ptr<ProjectInfo> project = fixture.addProject(QStringLiteral("p%1").arg(++round));
        std::shared_ptr<ProjectChangeMgrWrapper> projectWrapper = bundle->projectChangeMgrWrapper(project);
        ASSERT_TRUE(projectWrapper) << recorded(QString()).join('\n').toStdString();
        // Watches the cached wrapper without counting as an owner; a shared_ptr here would itself
        // break the project rule.
        const std::weak_ptr<ProjectChangeMgrWrapper> cached = projectWrapper;
        std::shared_ptr<EnvWrapper> wrapperCopy;
        EnvHandle handleCopy;
        std::shared_ptr<AppCreatorWrapper> creator;
        switch (c.held) {
        // Nothing more to take: projectWrapper, which the other cases release below, is the extra
        // reference.
        case ProjectWrapper:
            break;
        case EnvWrapperCopy:
            wrapperCopy = bundle->envWrapper();
            break;
        case EnvHandleCopy:
            handleCopy = bundle->envWrapper()->envHandle();
            break;
        case CreatorWrapper:
            creator = bundle->createAppCreatorWrapper(false, {});
            ASSERT_TRUE(creator);
            break;
        }
        // Leaves the cache as sole owner, so that the reload gets past the project rule and
        // reaches the one this case is about.
        if (c.held != ProjectWrapper)
            projectWrapper.reset();
        ILumivexEnv *before = env();
        bundle->addError(QueryAPIError(LoggingLevels::ERROR, QStringLiteral("before")), LvxEnv::noConsoleErrorOptions(),
                         false);

        // A try block instead of EXPECT_THROW, because the text of the exception tells which rule
        // stopped the reload.
        try {
            bundle->reloadEnvironment();
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error &error) {
            EXPECT_STREQ(error.what(), c.rule);
        }
        // The refused reload has left the environment and the error lists as they were, since both
        // are replaced after the rules have been checked.
        EXPECT_EQ(env(), before);
        EXPECT_EQ(recorded(QString()), QStringList{"ERROR:before"});
        if (c.held == ProjectWrapper) {
            EXPECT_EQ(bundle->projectChangeMgrWrapper(project), projectWrapper) << "the cache is kept";
        } else {
            EXPECT_EQ(cached.expired(), c.projectWrappersDropped);
        }

        projectWrapper.reset();
        wrapperCopy.reset();
        handleCopy.reset();
        creator.reset();
        EXPECT_NO_THROW(bundle->reloadEnvironment());
        // The new environment is made while the old one is still alive, so the two cannot share an
        // address. The old pointer is compared here but must no longer be dereferenced.
        EXPECT_NE(env(), before);
        EXPECT_TRUE(cached.expired());
    }
}

TEST_F(BundleTest, ProjectWrappersAreCachedPerProjectObject)
{
    // Without application data the manager is refused; the reasons are
    // recorded under the resolved folder's name.
    bundle->clearErrors();
    fixture.makeDir(QStringLiteral("realproj"));
    fixture.makeLink(QStringLiteral("alias"), fixture.path(QStringLiteral("realproj")));
    const std::shared_ptr<ProjectInfo> linked = fixture.addProject(QStringLiteral("alias"));
    EXPECT_FALSE(bundle->projectChangeMgrWrapper(linked));
    EXPECT_FALSE(recorded(QStringLiteral("realproj")).isEmpty());
    // An unnamed entry would show up here as well, so this also proves that the reasons were
    // recorded with a name.
    EXPECT_TRUE(recorded(QStringLiteral("alias")).isEmpty());
    EXPECT_FALSE(bundle->projectChangeMgrWrapper(nullptr));

    provideApplication();
    bundle->clearErrors();
    const std::shared_ptr<ProjectInfo> project = fixture.addProject(QStringLiteral("proj"));
    const std::shared_ptr<ProjectChangeMgrWrapper> first = bundle->projectChangeMgrWrapper(project);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->projectName(), QStringLiteral("proj"));
    // Asking again is a hit: the same wrapper, nothing recorded.
    const auto recordedBefore = bundle->newErrors(std::nullopt).size();
    EXPECT_EQ(bundle->projectChangeMgrWrapper(project), first);
    EXPECT_EQ(bundle->newErrors(std::nullopt).size(), recordedBefore);

    // A second object for the same folder is another project to the cache.
    const std::shared_ptr<ProjectInfo> sameFolder = std::make_shared<ProjectInfo>(
        fixture.app(), project->projectDir(), project->applicationKind(), project->isApplicationDir());
    // The cache goes by the object, not by folder or name: a caller who wants the cached wrapper
    // must pass the same ProjectInfo object again. Here two wrappers exist side by side, both
    // named "proj".
    const std::shared_ptr<ProjectChangeMgrWrapper> second = bundle->projectChangeMgrWrapper(sameFolder);
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->projectName(), first->projectName());
    EXPECT_EQ(bundle->projectChangeMgrWrapper(sameFolder), second);
}

TEST_F(BundleTest, DataReadyDropsProjectWrappersOnlyWhenApplicationDataReload)
{
    provideApplication();
    // The wrappers are dropped when one signal carries both flags; either flag alone keeps them.
    const LoadFlags both = LoadFlags::APP_INFO | LoadFlags::ASSET_REFS;
    struct Case
    {
        const char *name;
        LoadFlags flags;
        bool held;
        bool dropped;
    } cases[] = {
        {"application information alone", LoadFlags::APP_INFO, false, false},
        {"asset references alone", LoadFlags::ASSET_REFS, false, false},
        {"both", both, false, true},
        {"both, a wrapper still held", both, true, true},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::shared_ptr<ProjectInfo> project = fixture.addProject(QStringLiteral("d%1").arg(++round));
        std::shared_ptr<ProjectChangeMgrWrapper> held = bundle->projectChangeMgrWrapper(project);
        ASSERT_TRUE(held);
        const std::weak_ptr<ProjectChangeMgrWrapper> cached = held;
        // With no other owner left, the weak pointer tells whether the bundle let the wrapper go.
        if (!c.held)
            held.reset();
        BundleRecord record(bundle);
        lvxtest::MessageRecorder messages;

        // A reload throws when a project wrapper is still held. Here the bundle logs a warning
        // with the same text instead, goes on and drops its own reference, and the signal is
        // relayed as usual.
        EXPECT_NO_THROW(emit env()->dataReady(c.flags));

        EXPECT_EQ(record.lines, QStringList{QStringLiteral("envDataReady %1").arg(static_cast<quint32>(c.flags))});
        QStringList warnings;
        for (const lvxtest::RecordedMessage &message : messages.messages()) {
            if (message.level == QtWarningMsg)
                warnings << message.text;
        }
        EXPECT_EQ(warnings, c.held ? QStringList{"pcmw.use_count() > 1"} : QStringList());
        // The weak pointer cannot expire while held owns the wrapper, so this case asks for the
        // project's wrapper again. As the old one is still alive, a new one cannot have its
        // address.
        if (c.held) {
            EXPECT_NE(bundle->projectChangeMgrWrapper(project), held) << "a new wrapper for the project";
        } else {
            EXPECT_EQ(cached.expired(), c.dropped);
        }
        held.reset();
        // Empties the cache for the next case; held is released first so that this signal breaks
        // no rule.
        emit env()->dataReady(both);
    }
}

TEST_F(BundleTest, EarlyAccessNoticeAtMostOnceBetweenReloads)
{
    BundleRecord record(bundle);
    // The load is synchronous, so the data-ready handling, and with it a possible notice, is over
    // when the lambda returns.
    auto loadPacks = [this] {
        EXPECT_TRUE(bundle->envWrapper()->load(LoadFlags::LVX_PACKS | LoadFlags::SYNCHRONOUS, std::nullopt,
                                               std::nullopt))
            << errorLines(env()->errors()).join('\n').toStdString();
    };
    const QString notice = QStringLiteral("status Early Access Pack eap-x is enabled but not found on disk");

    // No pack named: nothing, and the next data-ready asks again.
    loadPacks();
    EXPECT_TRUE(record.starting("status").isEmpty());
    // From here a notice is due: the first load gives it, the second load and the bare signal add
    // none.
    env()->settings()->setValue(settingid::EnabledEarlyAccessPack, QStringLiteral("eap-x"));
    loadPacks();
    loadPacks();
    emit env()->dataReady(LoadFlags::LVX_PACKS);
    EXPECT_EQ(record.starting("status"), QStringList{notice});
    // Not without packs in the load.
    ASSERT_NO_THROW(bundle->reloadEnvironment());
    emit env()->dataReady(LoadFlags::TOOLS);
    // The one line is from before the reload, as the record listens to the bundle and stays
    // connected. The signal for tools gave no notice and did not use it up either, so the next
    // load of packs brings it.
    EXPECT_EQ(record.starting("status").size(), 1);
    loadPacks();
    EXPECT_EQ(record.starting("status"), (QStringList{notice, notice}));
    // The setting outlives a reload, as the second notice shows, so it is emptied by hand.
    env()->settings()->setValue(settingid::EnabledEarlyAccessPack, QString());
}

TEST_F(BundleTest, EachSuperManifestRequestGetsOneAnswer)
{
    // An invalid location is answered at once, without the network.
    fixture.home().environment().set("ZvRemoteManifestOverride", QStringLiteral("%"));
    BundleRecord record(bundle);
    bundle->checkSuperManifest();
    EXPECT_EQ(record.starting("super"), QStringList{"super 0"});
    // Answers nobody asked for through the bundle are not relayed.
    emit env()->superManifestCheck(true);
    EXPECT_EQ(record.starting("super"), QStringList{"super 0"});
    // Opens a request and has it answered within this call, so the "true" that follows comes too
    // late: two requests, two lines.
    bundle->checkSuperManifest();
    emit env()->superManifestCheck(true);
    EXPECT_EQ(record.starting("super"), (QStringList{"super 0", "super 0"}));
}

TEST_F(BundleTest, ToolDatabaseOverrideHoldsUntilTheNextReload)
{
    // With neither an override nor loaded tools there is nothing to give, and toolDb() throws
    // instead of returning null.
    EXPECT_THROW(bundle->toolDb(), std::runtime_error) << "no tools loaded";
    ASSERT_TRUE(bundle->envWrapper()->load(LoadFlags::TOOLS | LoadFlags::SYNCHRONOUS, std::nullopt, std::nullopt))
        << errorLines(env()->errors()).join('\n').toStdString();
    const std::shared_ptr<varentek::lvx::lvxqueryapi::IToolDb> own = env()->toolDb();
    ASSERT_TRUE(own);
    EXPECT_EQ(bundle->toolDb(), own);

    const auto override = std::make_shared<varentek::lvx::lvxqueryapi::ToolDb>();
    bundle->setToolDb(override);
    EXPECT_EQ(bundle->toolDb(), override) << "even with the environment's own";
    ASSERT_NO_THROW(bundle->reloadEnvironment());
    // The reload drops the override and also makes an environment without loaded tools, so neither
    // source is left.
    EXPECT_THROW(bundle->toolDb(), std::runtime_error) << "the override is gone";
}

TEST_F(BundleTest, EnvironmentErrorsCanBeLeftUnrecorded)
{
    provideApplication();
    const std::shared_ptr<ProjectInfo> project = fixture.addProject(QStringLiteral("proj"));
    const std::shared_ptr<ProjectChangeMgrWrapper> projectWrapper = bundle->projectChangeMgrWrapper(project);
    ASSERT_TRUE(projectWrapper);
    const QueryAPIErrorList envFailure{QueryAPIError(LoggingLevels::ERROR, QStringLiteral("env failed"))};
    const QueryAPIErrorList projectFailure{QueryAPIError(LoggingLevels::ERROR, QStringLiteral("project failed"))};

    // Stops the recording of what the environment reports. Errors of project wrappers are still
    // recorded, so one of the two failures below remains. The switch is not put back here because
    // the reload in TearDown() does it.
    bundle->setRecordEnvironmentErrors(false);
    emit env()->dataLoadError(envFailure);
    emit projectWrapper->errorsOccurred(projectFailure, QStringLiteral("proj"));
    EXPECT_EQ(recorded(QString()), QStringList{"ERROR:project failed"});

}

TEST_F(BundleTest, ReloadRecordsEnvironmentErrorsAgain)
{
    bundle->setRecordEnvironmentErrors(false);
    ASSERT_NO_THROW(bundle->reloadEnvironment());
    // Recorded although the test did not switch recording on again: the reload did. A caller who
    // wants it off must say so after a reload.
    emit env()->dataLoadError({QueryAPIError(LoggingLevels::ERROR, QStringLiteral("env failed"))});
    EXPECT_EQ(recorded(QString()), QStringList{"ERROR:env failed"});
}

TEST_F(BundleTest, EveryWrapperSignalArrivesUnderTheBundlesName)
{
    provideApplication();
    const std::shared_ptr<ProjectChangeMgrWrapper> projectWrapper
        = bundle->projectChangeMgrWrapper(fixture.addProject(QStringLiteral("proj")));
    ASSERT_TRUE(projectWrapper);
    const std::shared_ptr<AppCreatorWrapper> creator = bundle->createAppCreatorWrapper(false, {});
    ASSERT_TRUE(creator);
    EnvWrapper *envWrapper = bundle->envWrapper().get();
    // Starts after the wrappers are made, so signals sent while making them are not in it. The
    // record does not listen to the bundle's errorsOccurred, which is why the error cases expect
    // no line and are checked through the error lists.
    BundleRecord record(bundle);
    const QueryAPIErrorList failure{QueryAPIError(LoggingLevels::ERROR, QStringLiteral("bad"))};

    struct Case
    {
        const char *name;
        std::function<void()> emitIt;
        QStringList expected;
        QString recordedUnder; // "-": nothing recorded, "": without a name
    } cases[] = {
        {"env errors", [&] { emit envWrapper->errorsOccurred(failure); }, {}, ""},
        {"env load error", [&] { emit envWrapper->dataLoadError(failure); }, {"envDataLoadError ERROR:bad"}, "-"},
        {"env stdout", [&] { emit envWrapper->streamStdout("o"); }, {"envStdout o"}, "-"},
        {"env stderr", [&] { emit envWrapper->streamStderr("e"); }, {"envStderr e"}, "-"},
        {"env start", [&] { emit envWrapper->startStep("s"); }, {"envStart s"}, "-"},
        {"env finish", [&] { emit envWrapper->finishStep("s", true); }, {"envFinish s 1"}, "-"},
        {"env verbose", [&] { emit envWrapper->verboseOutput("v"); }, {"envVerbose v"}, "-"},
        {"env mode", [&] { emit envWrapper->operatingModeChanged(true, false); }, {"mode 1 0"}, "-"},
        {"env status",
         [&] {
             // The text is empty, so "shown" can come only from the display text: the whole entry
             // is relayed, not just its text.
             QueryAPIError message(LoggingLevels::INFO, QString());
             message.setDisplayText("shown");
             emit envWrapper->statusMessage(message);
         },
         {"status shown"},
         "-"},
        {"settings store", [&] { emit env()->settings()->settingsChanged(); }, {"settingsChanged"}, "-"},
        {"creator errors with a name",
         [&] { emit creator->errorsOccurred(failure, QStringLiteral("app1")); },
         {},
         "app1"},
        {"creator errors without", [&] { emit creator->errorsOccurred(failure, std::nullopt); }, {}, ""},
        {"creator created", [&] { emit creator->applicationCreated(false); }, {"acCreated 0"}, "-"},
        {"creator stdout", [&] { emit creator->streamStdout("o"); }, {"acStdout o"}, "-"},
        {"creator stderr", [&] { emit creator->streamStderr("e"); }, {"acStderr e"}, "-"},
        {"creator start", [&] { emit creator->startStep("s"); }, {"acStart s"}, "-"},
        {"creator finish", [&] { emit creator->finishStep("s", false); }, {"acFinish s 0"}, "-"},
        {"creator verbose", [&] { emit creator->verboseOutput("v"); }, {"acVerbose v"}, "-"},
        {"creator git", [&] { emit creator->startingGitCommand("g"); }, {"acGit g"}, "-"},
        {"creator git done", [&] { emit creator->finishedGitCommand("g", true); }, {"acGitDone g 1"}, "-"},
        {"creator structure",
         [&] { emit creator->appStructureReady(true, varentek::lvx::lvxqueryapi::AppStructureTyped); },
         {"acStructure 1 2"},
         "-"},
        {"project errors", [&] { emit projectWrapper->errorsOccurred(failure, QStringLiteral("proj")); }, {}, "proj"},
        {"project commit", [&] { emit projectWrapper->commitDone(true); }, {"pcmCommitDone 1"}, "-"},
        {"project stdout", [&] { emit projectWrapper->standardOutReady("o"); }, {"pcmStdout o"}, "-"},
        {"project stderr", [&] { emit projectWrapper->standardErrorReady("e"); }, {"pcmStderr e"}, "-"},
        {"project start", [&] { emit projectWrapper->startStep("s"); }, {"pcmStart s"}, "-"},
        {"project finish", [&] { emit projectWrapper->finishStep("s", true); }, {"pcmFinish s 1"}, "-"},
        {"project verbose", [&] { emit projectWrapper->verboseOutput("v"); }, {"pcmVerbose v"}, "-"},
        {"project git", [&] { emit projectWrapper->startingGitCommand("g"); }, {"pcmGit g"}, "-"},
        {"project git done", [&] { emit projectWrapper->finishedGitCommand("g", false); }, {"pcmGitDone g 0"}, "-"},
        {"project asset", [&] { emit projectWrapper->assetComplete("a"); }, {"pcmAsset a"}, "-"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        record.lines.clear();
        bundle->clearErrors();
        c.emitIt();
        // Compares the complete record, so a signal relayed twice, or under a second name as well,
        // would fail here.
        EXPECT_EQ(record.lines, c.expected);
        if (c.recordedUnder == QLatin1String("-")) {
            EXPECT_TRUE(recorded(QString()).isEmpty());
        } else {
            EXPECT_EQ(recorded(c.recordedUnder), QStringList{"ERROR:bad"});
            // Counts over all lists together, so the error was recorded once and not under another
            // name too.
            EXPECT_EQ(bundle->errorCount(), 1u);
        }
    }
}

// Before the first reload the bundle has nothing to make wrappers over; a
// fresh process, because the other tests reload.
TEST(BundleWithoutEnvironment, AnswersEmptyAndTheSuperManifestCheckLater)
{
    // This style starts the program afresh for the child process; a plain fork would carry over a
    // bundle that has already been reloaded.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Without an environment the check still answers, but through the event loop and not within
    // the call, so the child needs an application object and processEvents() to receive the
    // "false". Wrapper requests give empty pointers, and an override makes toolDb() work without
    // an environment. The exit code is 0 if all of this holds.
    EXPECT_EXIT(
        {
            lvxtest::ensureCoreApplication();
            LvxEnv *bundle = LvxEnv::instance();
            QList<bool> answers;
            QObject::connect(bundle, &LvxEnv::superManifestCheck, [&answers](bool available) { answers << available; });
            bundle->checkSuperManifest();
            const bool notAtOnce = answers.isEmpty();
            QCoreApplication::processEvents();
            const auto override = std::make_shared<varentek::lvx::lvxqueryapi::ToolDb>();
            bundle->setToolDb(override);
            const bool empty = !bundle->envWrapper() && !bundle->createAppCreatorWrapper(false, {});
            std::exit(notAtOnce && answers == QList<bool>{false} && empty && bundle->toolDb() == override ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

namespace {

const QString releaseTag = QStringLiteral("release-v1.0.0");

// The bundle end to end: an application read with real make, a library
// fetched with real git from a repository behind a file:// URL. The
// application "app" has one project "proj" and the board KIT_A; the
// repository "liba" has one release.
class BundleEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        const QString toolsDir = home.prepareMakeAndGitRuns();
        home.environment().set("ZV_TOOLS_PATHS", toolsDir);

        // The commit comes before the tag, because the tag needs a commit to point at.
        lvxtest::GitRepoBuilder liba(home.filePath("src/liba"));
        liba.writeFile("a.c", "int a;\n");
        liba.commit("first");
        liba.tag(releaseTag);

        using lvxtest::writeTextFile;
        const QByteArray tools = toolsDir.toUtf8();
        // The application and its project each get a makefile built from NAME=value pairs.
        // LVX_PROJECTS=proj leads from this one to the next, in the folder app/proj.
        writeTextFile(app("Makefile"), lvxtest::getAppInfoMakefile({"LVX_TYPE=APPLICATION", "LVX_PROJECTS=proj",
                                                                    "LVX_QUERY=1", "LVX_FLOW_VERSION=2",
                                                                    "LVX_TOOLS_DIR=" + tools}));
        // LVX_LIBS=libs fits the path proj/libs/liba where the test looks for the library, and
        // LVX_TARGET=KIT_A fits the board folder TARGET_KIT_A below.
        writeTextFile(app("proj/Makefile"),
                      lvxtest::getAppInfoMakefile(
                          {"LVX_TYPE=PROJECT", "LVX_QUERY=1", "LVX_DEVICE=dev", "LVX_SEARCH=", "LVX_TARGET=KIT_A",
                           "LVX_APP_NAME=proj", "LVX_LIBS=libs", "LVX_DEPS=deps", "LVX_WKS_SHARED_NAME=shared",
                           "LVX_WKS_SHARED_DIR=..", "LVX_FLOW_VERSION=2", "LVX_TOOLS_DIR=" + tools,
                           "LVX_GLOBAL_DIR=" + home.filePath("global").toUtf8()}));
        writeTextFile(app("bsps/TARGET_KIT_A/bsp.mk"), {});
        writeTextFile(app("bsps/TARGET_KIT_A/props.json"), R"({"name": "kit a"})");

        // Only built here. The test hands it over after its reload, which makes the environment
        // that is to receive it.
        db = std::make_shared<ManifestDbMaker>(Version(u"5.50.0"));
        db->addGroup(lvxtest::makeDbGroup({lvxtest::GroupKind::Library, "liba", url("liba")}), 2);
    }

    void TearDown() override
    {
        // Runs while the temporary home still exists, since the members are destroyed after
        // TearDown(). It fails if a project wrapper is still held somewhere.
        EXPECT_NO_THROW(bundle->reloadEnvironment());
        bundle->clearErrors();
    }

    QString url(const QString &repo) const { return QUrl::fromLocalFile(home.filePath("src/" + repo)).toString(); }
    QString app(const QString &relative) const { return home.filePath("app/" + relative); }

    lvxtest::TemporaryHome home;
    std::shared_ptr<ManifestDbMaker> db;
    LvxEnv *bundle = LvxEnv::instance();
};

} // namespace

TEST_F(BundleEndToEnd, ALibraryIsCommittedThroughTheBundle)
{
    ASSERT_NO_THROW(bundle->reloadEnvironment());
    // Taken without ownership: a shared_ptr kept here would break the sharing rule and make the
    // last reload throw.
    EnvWrapper *envWrapper = bundle->envWrapper().get();
    ASSERT_TRUE(envWrapper);
    lvxtest::pointLibgit2At(home.path());
    auto &env = static_cast<LumivexEnv &>(*envWrapper->env());
    // Gives the environment its manifest data directly and marks it as loaded, so the load below
    // can be limited to the application.
    env.setManifestDb(db);
    env.recordLoaded(LoadFlags::MANIFEST_DATA);
    BundleRecord record(bundle);

    ASSERT_TRUE(envWrapper->load(LoadFlags::APP_INFO | LoadFlags::SYNCHRONOUS, QDir(app("")), std::nullopt))
        << errorLines(env.errors()).join('\n').toStdString();
    EXPECT_EQ(record.starting("envDataReady").size(), 1);
    ASSERT_EQ(env.appInfo()->projects().size(), 1);
    std::shared_ptr<ProjectChangeMgrWrapper> project
        = bundle->projectChangeMgrWrapper(env.appInfo()->projects().first());
    ASSERT_TRUE(project) << errorLines(bundle->newErrors(std::nullopt)).join('\n').toStdString();
    // Puts the library in the project's queue. The commit still needs the repository, so moving
    // that away afterwards is enough to make it fail.
    ASSERT_TRUE(project->addAsset(AssetRequest::create(url("liba"), releaseTag, "$$LOCAL$$/liba", true), false))
        << errorLines(bundle->newErrors(std::nullopt)).join('\n').toStdString();

    // With the repository away the commit fails; its errors are the project's.
    const QString repository = home.filePath("src/liba");
    ASSERT_TRUE(QDir().rename(repository, repository + ".away"));
    bundle->clearErrors();
    EXPECT_FALSE(project->commit(true, nullptr));
    EXPECT_EQ(record.starting("pcmCommitDone"), QStringList{"pcmCommitDone 0"});
    EXPECT_GT(bundle->errorCount(), 0u);
    // Moves the commit's errors to the seen lists, where unnamed and named entries are read
    // separately. It also leaves the new lists empty, so a failure message of the second commit
    // would show just that commit's errors.
    bundle->markErrorsSeen();
    EXPECT_TRUE(bundle->seenErrors().isEmpty()) << "nothing without a name";
    EXPECT_GT(bundle->seenErrorsFor(QStringLiteral("proj")).errorCount(), 0);

    // The queue stays; with the repository back the commit succeeds.
    ASSERT_TRUE(QDir().rename(repository + ".away", repository));
    EXPECT_TRUE(project->commit(true, nullptr)) << errorLines(bundle->newErrors(std::nullopt)).join('\n').toStdString();
    EXPECT_EQ(record.starting("pcmCommitDone"), (QStringList{"pcmCommitDone 0", "pcmCommitDone 1"}));
    // The path joins the project's libs folder and the local name liba from the request; a.c is
    // the file committed in SetUp().
    EXPECT_TRUE(QFileInfo::exists(app("proj/libs/liba/a.c")));

    // The caller's wrapper blocks a reload until it is released.
    EXPECT_THROW(bundle->reloadEnvironment(), std::runtime_error);
    project.reset();
    EXPECT_NO_THROW(bundle->reloadEnvironment());
    EXPECT_TRUE(bundle->envWrapper());
}

namespace {

// Does nothing when called; registering it is what counts, because that makes Qt create its list
// of exit routines.
void untouchedRoutine() {}

} // namespace

// Qt runs its exit routines when the application object goes. When that
// object outlives the bundle (both statics, the bundle made later), the
// bundle's routine must not run on what is left of it.
TEST(BundleExitRoutine, NeverRunsAfterTheBundleIsGone)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // std::exit destroys static objects in reverse order of their making, so the bundle, made
    // last, goes before the objects set up ahead of it. When the application object goes, Qt still
    // walks its list, and a routine left there by the bundle would touch a destroyed object. A
    // crash on the way out ends the child abnormally, so code 0 also covers the destruction.
    EXPECT_EXIT(
        {
            // Qt's list of exit routines first, so that it is still there
            // when the application object goes.
            qAddPostRoutine(untouchedRoutine);
            static lvxtest::TemporaryHome home;
            home.useSettingsFile();
            home.environment().set("ZV_TOOLS_PATHS", home.linkToolsFolder(QStringLiteral(LVX_TOOLS_DIR)));
            LvxEnv::instance()->reloadEnvironment();
            std::exit(LvxEnv::instance()->envWrapper() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
