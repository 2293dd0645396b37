// The window's wait for the latest device database in a graphical host:
// held off from user input, and ended by Escape or a close request.
#include "widgetbindinghost.h"

#include "binding/lvxenv.h"
#include "queryapi/environment/lumivexenv.h"
#include "queryapi/manifestdb/manifestdbmaker.h"
#include "queryapi/settings/isettings.h"
#include "queryapi/settings/settingids.h"
#include "support/queryapi/errorlines.h"
#include "support/queryapi/eventwait.h"
#include "support/queryapi/loopbackhttpserver.h"
#include "support/queryapi/manifestbuilders.h"
#include "support/queryapi/manifestdbbuilders.h"
#include "support/queryapi/scriptedloadsteps.h"
#include "support/queryapi/temporaryhome.h"
#include "support/queryapi/toolsfolder.h"

#include <QCloseEvent>
#include <QDirIterator>
#include <QKeyEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

using norda::config_toolkit::ZvLvxEnv;
using varentek::lvx::lvxqueryapi::LoadFlags;
using varentek::lvx::lvxqueryapi::LumivexEnv;
using varentek::lvx::lvxqueryapi::ManifestDbMaker;
using varentek::lvx::lvxqueryapi::Version;

namespace {

// A binding made from `arguments` and hosted while the object lives.
class HostedBinding
{
public:
    // Builds an argument vector like the one main() receives. The binding gets raw char pointers,
    // so the object keeps both the encoded texts and the pointer array for as long as the binding
    // lives.
    explicit HostedBinding(const QStringList &arguments)
    {
        for (const QString &argument : arguments)
            m_texts << argument.toLocal8Bit();
        // Pointers are taken in a second loop, once m_texts has its final contents. They point
        // into those byte arrays, so m_texts must not be changed afterwards.
        for (QByteArray &text : m_texts)
            m_argv.push_back(text.data());
        // The closing null follows the C convention for argv and is not part of the count: two
        // arguments give three entries here and a count of 2 below.
        m_argv.push_back(nullptr);
        m_binding = std::make_unique<ZvLvxEnv>(int(arguments.size()), m_argv.data(), true);
        lvxtest::WidgetBindingTestApplication::running().setBinding(m_binding.get());
    }
    // The destructor body runs before the members are destroyed, so the application lets go of the
    // raw pointer while the binding still exists.
    ~HostedBinding() { lvxtest::WidgetBindingTestApplication::running().setBinding(nullptr); }
    HostedBinding(const HostedBinding &) = delete;
    HostedBinding &operator=(const HostedBinding &) = delete;

    ZvLvxEnv &binding() { return *m_binding; }

private:
    // Members are destroyed in reverse order: the binding goes first, then the pointers, then the
    // texts they point into. Keep this order.
    QList<QByteArray> m_texts;
    std::vector<char *> m_argv;
    std::unique_ptr<ZvLvxEnv> m_binding;
};

// Every file below `root`, relative to it.
QStringList filesBelow(const QString &root)
{
    QStringList files;
    // Hidden files count too, so a leftover inside a .git folder would show up. Directories are
    // not listed: an empty result still allows empty folders, and a missing root gives an empty
    // list as well.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    return files;
}

} // namespace

// The manifests' default device database comes from a server that holds
// the clone. Escape, or a request to close the window, while the window
// waits for it ends the wait with the failure, long before the asset's time
// limit, whether the device database load or the library lookup after it
// fetches; nothing is left in the global folder.
TEST(LatestDeviceDbWait, EscapeOrACloseEndsItWithAFailure)
{
    lvxtest::TemporaryHome home;
    ASSERT_TRUE(home.isValid());
    lvxtest::writeTextFile(home.useSettingsFile(), R"({"lvx": {"operating_mode": "online"}})");
    home.environment().set("ZvRemoteManifestOverride", "%");
    for (const char *name : {"GIT_CONFIG_GLOBAL", "http_proxy", "https_proxy", "LVX_GETLIBS_FORCE_UPDATE",
                             "LVX_DEVICE_LIBRARY_PATHS", "LVX_GIT_TIMEOUT"})
        home.environment().unset(name);
    // Git gives up on a transfer that stays too slow for this many seconds. Ten minutes keeps that
    // rule from ending the held clone before the posted event does.
    home.environment().set("GIT_HTTP_LOW_SPEED_TIME", "600");
    // Only a wait that nothing else ends reaches it.
    home.environment().set("LVX_ASSET_JOB_TIMEOUT", QString::number(2 * lvxtest::eventWaitLimitMs));
    const QString toolsDir = lvxtest::makeToolsFolder(
        home.path(), "tools_5.50", lvxtest::AllShellPrograms | lvxtest::ShellGit | lvxtest::ShellGitScriptTools);
    const lvxtest::ScopedPackRegistryDirs registries(home.filePath("user"), home.filePath("all"));
    lvxtest::LoopbackHttpServer server;
    ASSERT_TRUE(server.isListening());
    // A clone over HTTP begins by asking for info/refs, so holding back this one answer stops git
    // before it has received anything of the repository.
    server.script("/held/device-db.git/info/refs", {lvxtest::ScriptedResponse::ok({}).held()});
    const QString global = home.filePath("global");

    struct Case
    {
        const char *name;
        // A factory rather than an event, because postEvent takes ownership and deletes what it
        // was given. Each case needs a fresh heap object.
        std::function<QEvent *()> event;
        bool loadFetches; // else the load finds nothing to load and the lookup fetches
    };
    const Case cases[] = {
        {"Escape, fetched by the load", [] { return new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier); },
         true},
        {"Escape, fetched by the lookup",
         [] { return new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier); }, false},
        {"a close request, fetched by the load", [] { return new QCloseEvent; }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what an earlier case may have left, so that the file check at the end speaks for
        // this case alone.
        QDir(global).removeRecursively();
        std::optional<lvxtest::ScopedLoadSteps> steps;
        // The branches differ in DEVICE_DB: the first lists it beside LVX_PACKS and TOOLS, the
        // second scripts it as Excused, which leaves the fetch to the library lookup.
        if (c.loadFetches) {
            steps.emplace(QList<lvxtest::ScriptedStep>{{LoadFlags::MANIFEST_DATA, lvxtest::StepScript::Synchronous}},
                          QList<LoadFlags>{LoadFlags::LVX_PACKS, LoadFlags::TOOLS, LoadFlags::DEVICE_DB});
        } else {
            steps.emplace(QList<lvxtest::ScriptedStep>{{LoadFlags::MANIFEST_DATA, lvxtest::StepScript::Synchronous},
                                                      {LoadFlags::DEVICE_DB, lvxtest::StepScript::Excused}},
                          QList<LoadFlags>{LoadFlags::LVX_PACKS, LoadFlags::TOOLS});
        }
        HostedBinding hosted({"prog", "@TEST_TOOLS_DIR=" + toolsDir});
        // The concrete class is used for setManifestDb below. The cast is not checked at run time,
        // so the null test catches an absent environment but not one of another type.
        auto *environment = static_cast<LumivexEnv *>(ZvLvxEnv::queryEnvironment());
        ASSERT_NE(environment, nullptr);
        ASSERT_TRUE(environment->settings()->setValue(varentek::lvx::lvxqueryapi::settingid::GlobalContentPath, global));
        // DEVICE_DB is left out of these flags, so the fetch is still to be done when
        // obtainLatestDeviceDb is called.
        ASSERT_TRUE(ZvLvxEnv::loadData(LoadFlags::SYNCHRONOUS | LoadFlags::LVX_PACKS | LoadFlags::TOOLS
                                       | LoadFlags::MANIFEST_DATA))
            << lvxtest::errorLines(ZvLvxEnv::environmentErrors()).join('\n').toStdString();
        auto db = std::make_shared<ManifestDbMaker>(Version(u"5.50.0"));
        const auto deviceDb = lvxtest::makeLibGroup(lvxtest::GroupSpec()
                                                        .withId("device-db")
                                                        .withName("device-db")
                                                        .withUri(server.url("/held/device-db.git").toString())
                                                        .withLibType(1));
        lvxtest::addLibItem(deviceDb, lvxtest::commitSpec("release-v1.0.0"));
        ASSERT_EQ(lvxtest::errorLines(db->addGroup(deviceDb, 2)), QStringList());
        environment->setManifestDb(db);
        ASSERT_TRUE(environment->globalContentMgr());

        QWidget window;
        window.show();
        // Posted once the clone waits on the server.
        const int asked = server.requestCount("/held/device-db.git/info/refs");
        // The timer keeps firing after the request was seen; this flag limits the case to one
        // posted event. The comparison uses the count taken before the wait because the server is
        // shared by the cases: from the second case on, a test for more than zero would hold
        // before this clone had asked.
        bool posted = false;
        QTimer poll;
        // The call below blocks this function, so the event has to come from inside the wait. The
        // timer can fire there because the wait runs an event loop.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!posted && server.requestCount("/held/device-db.git/info/refs") > asked) {
                posted = true;
                QCoreApplication::postEvent(&window, c.event());
            }
        });
        poll.start(10);
        // Returns once the wait has ended. The locals captured by reference in the timer's lambda
        // are still alive for that whole time.
        const auto latest = ZvLvxEnv::obtainLatestDeviceDb();
        poll.stop();
        // Without this check, a fetch that failed before the event was sent would satisfy the two
        // failure checks that follow.
        EXPECT_TRUE(posted);
        EXPECT_FALSE(latest.hasValue());
        EXPECT_EQ(latest.status().message(), "Failed to obtain latest device-db.");
        // Joins the errors of the binding and of the environment, so the checks do not depend on
        // which of the two lists received the reason.
        const QString reasons = (lvxtest::errorLines(hosted.binding().bindingErrors())
                                 + lvxtest::errorLines(ZvLvxEnv::environmentErrors()))
                                    .join('\n');
        EXPECT_TRUE(reasons.contains("Operation canceled")) << reasons.toStdString();
        // This is the wording of a time limit that ran out. Its absence, together with the
        // cancellation text above, shows that the posted event ended the wait.
        EXPECT_FALSE(reasons.contains("was not fetched within")) << reasons.toStdString();
        // Held off from the window, which stays open.
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(filesBelow(global), QStringList());
    }
}
