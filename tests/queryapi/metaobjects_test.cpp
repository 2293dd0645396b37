// The meta-objects of the query library's classes, row by row: what a cast,
// a connection by name or a queued call through the meta-object sees.
#include "queryapi/app/appenvironment.h"
#include "queryapi/app/apploader.h"
#include "queryapi/app/globalcontentmgr.h"
#include "queryapi/assets/assetdownloadtask.h"
#include "queryapi/assets/assetjob.h"
#include "queryapi/assets/assetmgr.h"
#include "queryapi/assets/assetrefloader.h"
#include "queryapi/assets/gitcmdjob.h"
#include "queryapi/assets/gitjobcmdmgr.h"
#include "queryapi/assets/localcontentstorage.h"
#include "queryapi/assets/localcontentworker.h"
#include "queryapi/bsp/bspdatamodel.h"
#include "queryapi/bsp/bspjson.h"
#include "queryapi/changes/applicationcreator.h"
#include "queryapi/changes/appsource.h"
#include "queryapi/changes/bspsource.h"
#include "queryapi/changes/iapplicationcreator.h"
#include "queryapi/changes/projectchangemgr.h"
#include "queryapi/environment/environmentfactory.h"
#include "queryapi/environment/lumivexenv.h"
#include "queryapi/lvxcanceltoken.h"

#include "queryapi/logger.h"
#include "queryapi/manifestdb/appgroup.h"
#include "queryapi/manifestdb/bspgroup.h"
#include "queryapi/manifestdb/libgroup.h"
#include "queryapi/manifestdb/manifestdb.h"
#include "queryapi/manifestdb/manifestdbmaker.h"
#include "queryapi/manifestdb/manifestgroup.h"
#include "queryapi/manifests/downloadmanager.h"
#include "queryapi/manifests/manifestdblocmgr.h"
#include "queryapi/manifests/manifestloader.h"
#include "queryapi/manifests/manifestparser.h"
#include "queryapi/manifests/manifestparserbase.h"
#include "queryapi/manifests/sdklistmanifestparser.h"
#include "queryapi/manifests/sdkmanifestparser.h"
#include "queryapi/manifests/supermanparser.h"
#include "queryapi/queryapierror.h"
#include "queryapi/settings/isettings.h"
#include "queryapi/settings/settings.h"
#include "queryapi/tools/lvxrunnerprocess.h"
#include "queryapi/tools/programrunner.h"
#include "queryapi/tools/runner.h"
#include "support/metaobject/metaobjectconformance.h"
#include "support/queryapi/manifestbuilders.h"
#include "support/queryapi/mapsettings.h"
#include "support/queryapi/temporaryhome.h"

#include <gtest/gtest.h>

#include <QMetaEnum>

using namespace varentek::lvx::lvxqueryapi;
using lvxtest::MetaMethodRow;
using lvxtest::MetaObjectRow;

namespace {

// This is the method kind, not the access level. The two travel as separate values in a row, so
// signalRow still has to pass QMetaMethod::Public beside it.
constexpr auto publicSignal = QMetaMethod::Signal;

// Builds the expected row for one signal. The signature must be in Qt's normalized form: `const
// QString &` becomes QString, a non-const reference stays, as in checkOkToFlush(bool&), and no
// space follows a comma. Type names keep the spelling used in the header, because moc does not
// expand aliases or add scopes; that is why url_list_t and LocalContentStorage::url_list_t both
// occur below. Give one name per parameter in declaration order, and an empty string for a
// parameter declared without a name.
MetaMethodRow signalRow(const char *signature, QList<QByteArray> names)
{
    // Access is fixed here because Qt declares signals as public members, so no signal row needs
    // to choose it. The names were taken by value and are moved on, which saves a second copy of
    // the list.
    return {publicSignal, QMetaMethod::Public, signature, std::move(names)};
}

// startStep, finishStep and verboseOutput, their text parameter named
// `text`; some classes declare verboseOutput const.
QList<MetaMethodRow> stepSignals(const QByteArray &text, bool constVerboseOutput = false)
{
    // The text name goes into all three rows, while `level` and `success` are fixed. For example,
    // stepSignals("msg") expects finishStep with the names level, msg, success. Only verboseOutput
    // changes with the second argument: constness is no part of the signature string, so
    // declaredConst has to mark it on the row. A class that names the text parameter differently
    // from one signal to the next cannot use this helper and must spell its rows out.
    return {signalRow("startStep(int,QString)", {"level", text}),
            signalRow("finishStep(int,QString,bool)", {"level", text, "success"}),
            constVerboseOutput ? lvxtest::declaredConst(signalRow("verboseOutput(int,QString)", {"level", text}))
                               : signalRow("verboseOutput(int,QString)", {"level", text})};
}

// Unlike signals, slots keep the access of the section they are declared in, so the caller must
// state it. Runner's sendQuitSignal is expected as public, for instance, and GlobalContentMgr's
// relay slots as private. Signature and names follow the same rules as in signalRow.
MetaMethodRow slotRow(const char *signature, QList<QByteArray> names, QMetaMethod::Access access)
{
    return {QMetaMethod::Slot, access, signature, std::move(names)};
}

// Shared by the classes that declare these four signals next to each other in this order. It is
// joined to other rows with QList's operator+, which is why the neighbouring rows are written as
// QList<MetaMethodRow>{...}: a bare brace list cannot be an operand. ProjectChangeMgr and
// ILocalContentStorage list the same signatures in a different sequence and therefore write them
// out. Changing a name here changes the expectation for every class that appends the list.
const QList<MetaMethodRow> gitOutputSignals{
    signalRow("standardOutReady(QString)", {"text"}),
    signalRow("standardErrorReady(QString)", {"text"}),
    signalRow("startingGitCommand(QString)", {"text"}),
    signalRow("finishedGitCommand(QString,bool)", {"text", "success"}),
};

// Shorthand for slotRow with QMetaMethod::Private; both produce the same row, so the two spellings
// in the table are interchangeable.
MetaMethodRow privateSlotRow(const char *signature, QList<QByteArray> names)
{
    return {QMetaMethod::Slot, QMetaMethod::Private, signature, std::move(names)};
}

// Gives each test a temporary home plus the error list and logger that many of the constructors
// below ask for. GoogleTest builds a new fixture for every test, so nothing collected in these
// members carries over from one test to the next.
class MetaObjectConformanceTest : public ::testing::Test
{
protected:
    // Runs after the members are constructed and before the test body, so whatever the tests build
    // themselves already sees the redirected settings and log file. A fatal failure here makes
    // GoogleTest skip the body, which keeps the library from being exercised without a usable
    // home.
    void SetUp() override
    {
        // Must come first, since the steps after it rely on paths inside the home.
        ASSERT_TRUE(home.isValid());
        home.useSettingsFile();
        // Points the log at a file inside the temporary home, so that creating an environment does
        // not depend on a log path set in the developer's own shell.
        home.environment().set("LVX_QUERY_API_LOG_FILE", home.filePath("query.log"));
    }

    // Declared first and therefore destroyed last: the logger and the error list are gone before
    // the temporary home is. Keep this order when adding members that may hold files under it.
    lvxtest::TemporaryHome home;
    // Handed out by address to the objects the row factories create. It must outlive them, which
    // holds because the fixture is destroyed only after the test body has returned.
    QueryAPIErrorList settingsErrors;
    Logger settingsLogger;
};

} // namespace

// Compares the table below with the meta-objects moc generated. String-based connections, queued
// calls and casts by class name depend on these texts at run time, where a mismatch is not a
// compile error. Renaming a class, signal, slot or parameter, moving a slot to another access
// section or changing a base class therefore has to be matched by an edit to the row.
TEST_F(MetaObjectConformanceTest, ClassesOfTheQueryLibrary)
{
    // These are the methods ILumivexEnv itself declares. LumivexEnv's row does not repeat them,
    // because each row lists only what its own class adds to its superclass.
    const QList<MetaMethodRow> environmentSignals{
        signalRow("dataReady(varentek::lvx::lvxqueryapi::LoadFlags)", {"f"}),
        signalRow("dataLoadError(varentek::lvx::lvxqueryapi::QueryAPIErrorList)", {"errors"}),
        signalRow("superManifestCheck(bool)", {"isAvailable"}),
        signalRow("streamStdout(QString)", {"msg"}),
        signalRow("streamStderr(QString)", {"msg"}),
        signalRow("startStep(int,QString)", {"level", "step"}),
        signalRow("finishStep(int,QString,bool)", {"level", "step", "success"}),
        signalRow("verboseOutput(int,QString)", {"level", "step"}),
        signalRow("statusMessage(varentek::lvx::lvxqueryapi::QueryAPIError)", {"message"}),
    };
    // Kept in one list because two rows expect it: GitCmdJob itself, and a GitCmdCloneJob instance
    // that reports its base class's meta-object.
    const QList<MetaMethodRow> gitJobSignals{
        signalRow("jobComplete(bool)", {"success"}),
        signalRow("jobStarted()", {}),
        signalRow("standardOutReady(QString)", {"text"}),
        signalRow("standardErrorReady(QString)", {"text"}),
        signalRow("startingGitCommand(QString)", {"text"}),
        signalRow("finishedGitCommand(QString,bool)", {"text", "success"}),
    };
    // Columns: meta-object, class name, superclass name, methods the class itself adds, a factory
    // for an instance, further base names, and names the meta-object does not know. Methods follow
    // moc's numbering, signals before slots. An empty method list means nothing is added: AppGroup
    // has none, as its step signals come from ManifestGroup. An empty factory leaves only the
    // static meta-object to describe. The further bases are non-QObject ones, for which moc adds a
    // branch to qt_metacast using the text in the class declaration, hence the unqualified
    // std::enable_shared_from_this<LumivexEnv>.
    const MetaObjectRow rows[] = {
        {&ILumivexEnv::staticMetaObject, "varentek::lvx::lvxqueryapi::ILumivexEnv", "QObject", environmentSignals, {},
         {}, {}},
        {&LumivexEnv::staticMetaObject,
         "varentek::lvx::lvxqueryapi::LumivexEnv",
         "varentek::lvx::lvxqueryapi::ILumivexEnv",
         {signalRow("internalDataReady(varentek::lvx::lvxqueryapi::LoadFlags)", {"f"}),
          signalRow("internalDataLoadError(varentek::lvx::lvxqueryapi::QueryAPIErrorList)", {"errors"}),
          slotRow("onGlobalAssetDownloadComplete(varentek::lvx::lvxqueryapi::QueryAPIErrorList,QString,QString,QString,"
                  "bool)",
                  {"errors", "asset", "commit", "dir", "success"}, QMetaMethod::Public)},
         [] {
             // Stands in for a command line that holds only the program name, matching the
             // argument count of 1 passed below.
             const char *argv[] = {"prog"};
             QueryAPIErrorList errors;
             // The library's own creation function is used instead of a constructor, so this row
             // also pins which concrete class it hands back: the object has to report LumivexEnv,
             // not just the ILumivexEnv interface. Holding it as a QObject is enough to delete it
             // properly, since QObject's destructor is virtual.
             return std::unique_ptr<QObject>(createEnvironment(false, 1, argv, errors));
         },
         {"std::enable_shared_from_this<LumivexEnv>"},
         {}},
        {&ISettings::staticMetaObject, "varentek::lvx::lvxqueryapi::ISettings", "QObject",
         {signalRow("settingsChanged()", {})}, {}, {}, {}},
        // The store declares no meta-object of its own.
        {&ISettings::staticMetaObject,
         "varentek::lvx::lvxqueryapi::ISettings",
         "QObject",
         {signalRow("settingsChanged()", {})},
         [this] { return std::unique_ptr<QObject>(std::make_unique<Settings>(&settingsErrors, &settingsLogger)); },
         {},
         {"varentek::lvx::lvxqueryapi::Settings"}},
        {&LvxCancelToken::staticMetaObject, "varentek::lvx::lvxqueryapi::LvxCancelToken", "QObject",
         {signalRow("canceled()", {})}, [] { return std::unique_ptr<QObject>(std::make_unique<LvxCancelToken>()); },
         {}, {}},
        {&DownloadManager::staticMetaObject,
         "varentek::lvx::lvxqueryapi::DownloadManager",
         "QObject",
         {signalRow("downloadComplete(int,QUrl,QUrl,QByteArray,QVariant)", {"id", "orig", "final", "data", "clientData"}),
          signalRow("downloadError(int,QUrl,QUrl,QString)", {"id", "orig", "final", "err"}),
          signalRow("redirect(int,int,QUrl,QUrl,QUrl)", {"id", "code", "orig", "prev", "final"}),
          signalRow("startStep(int,QString)", {"level", "step"}),
          signalRow("finishStep(int,QString,bool)", {"level", "step", "success"}),
          lvxtest::declaredConst(signalRow("verboseOutput(int,QString)", {"level", "step"})),
          signalRow("downloadRetried(int,QUrl,QUrl,QString)", {"id", "orig", "final", "err"})},
         [this] { return std::unique_ptr<QObject>(std::make_unique<DownloadManager>(&settingsLogger)); },
         {},
         {}},
        {&AppEnvironment::staticMetaObject,
         "varentek::lvx::lvxqueryapi::AppEnvironment",
         "QObject",
         {signalRow("dataReady()", {}), signalRow("errorOccurred()", {}),
          signalRow("startStep(int,QString)", {"level", "msg"}),
          signalRow("finishStep(int,QString,bool)", {"level", "msg", "success"}),
          signalRow("verboseOutput(int,QString)", {"level", "msg"})},
         [this] {
             // Only construction is needed to reach the object's meta-object, so the collaborators
             // are null and the directory is a default QDir, which means the current directory.
             // The lambda starts no load. It captures `this` because the logger and the error list
             // belong to the fixture.
             return std::unique_ptr<QObject>(std::make_unique<AppEnvironment>(
                 &settingsLogger, &settingsErrors, 1000, false, nullptr, QDir(), nullptr));
         },
         {},
         {}},
        {&GlobalContentMgr::staticMetaObject,
         "varentek::lvx::lvxqueryapi::GlobalContentMgr",
         "QObject",
         QList<MetaMethodRow>{signalRow("downloadComplete(varentek::lvx::lvxqueryapi::QueryAPIErrorList,QString,QString,"
                                        "QString,bool)",
                                        {"errors", "asset", "commit", "dir", "success"})}
             + gitOutputSignals
             + QList<MetaMethodRow>{
                 slotRow("assetDownloadCompleteFromTask(varentek::lvx::lvxqueryapi::AssetDownloadTask*,bool)",
                         {"task", "success"}, QMetaMethod::Private),
                 slotRow("relayStandardOutReady(QString)", {"text"}, QMetaMethod::Private),
                 slotRow("relayStandardErrorReady(QString)", {"text"}, QMetaMethod::Private),
                 slotRow("relayStartingGitCommand(QString)", {"text"}, QMetaMethod::Private),
                 slotRow("relayFinishedGitCommand(QString,bool)", {"text", "success"}, QMetaMethod::Private)},
         [] {
             // Null collaborators are enough for an object that is only constructed and inspected.
             // As nothing comes from the fixture, the lambda captures nothing.
             return std::unique_ptr<QObject>(std::make_unique<GlobalContentMgr>(nullptr, nullptr, nullptr, nullptr));
         },
         {},
         {}},
        {&AssetDownloadTask::staticMetaObject,
         "varentek::lvx::lvxqueryapi::AssetDownloadTask",
         "QObject",
         QList<MetaMethodRow>{signalRow("complete(varentek::lvx::lvxqueryapi::AssetDownloadTask*,bool)",
                                        {"task", "success"})}
             + gitOutputSignals,
         {},
         {},
         {}},
        {&AssetJob::staticMetaObject,
         "varentek::lvx::lvxqueryapi::AssetJob",
         "QObject",
         QList<MetaMethodRow>{signalRow("complete(bool)", {"success"}), signalRow("startStep(int,QString)", {"level", "step"}),
                              signalRow("finishStep(int,QString,bool)", {"level", "step", "success"}),
                              signalRow("verboseOutput(int,QString)", {"level", "step"})}
             + gitOutputSignals,
         {},
         {},
         {}},
        {&AssetMgr::staticMetaObject,
         "varentek::lvx::lvxqueryapi::AssetMgr",
         "QObject",
         QList<MetaMethodRow>{signalRow("allAssetsComplete(bool)", {"success"})} + gitOutputSignals
             + QList<MetaMethodRow>{signalRow("assetComplete(bool,varentek::lvx::lvxqueryapi::AssetJob*)", {"success", "job"}),
                                    signalRow("startStep(int,QString)", {"level", "step"}),
                                    signalRow("finishStep(int,QString,bool)", {"level", "step", "success"}),
                                    signalRow("verboseOutput(int,QString)", {"level", "step"})},
         {},
         {},
         {}},
        {&AssetRefLoader::staticMetaObject,
         "varentek::lvx::lvxqueryapi::AssetRefLoader",
         "QObject",
         {signalRow("loadReferencesFinished()", {})},
         [] { return std::unique_ptr<QObject>(std::make_unique<AssetRefLoader>(nullptr, nullptr, nullptr)); },
         {},
         {}},
        {&AppLoader::staticMetaObject,
         "varentek::lvx::lvxqueryapi::AppLoader",
         "QObject",
         {signalRow("appLoadComplete(bool)", {"success"}), signalRow("startStep(int,QString)", {"level", "msg"}),
          signalRow("finishStep(int,QString,bool)", {"level", "msg", "success"}),
          signalRow("verboseOutput(int,QString)", {"level", "msg"})},
         [this] {
             // Static so that the empty map outlives this lambda. The loader is returned and used
             // after the call ends; if its constructor keeps a reference to the map, an ordinary
             // local would leave that reference dangling.
             static const QMap<QString, QString> noInputs;
             return std::unique_ptr<QObject>(std::make_unique<AppLoader>(&settingsLogger, &settingsErrors, noInputs,
                                                                         1000, nullptr, QDir(), nullptr));
         },
         {},
         {}},
        {&GitCmdJob::staticMetaObject, "varentek::lvx::lvxqueryapi::GitCmdJob", "QObject", gitJobSignals, {}, {}, {}},
        // The four concrete jobs declare no meta-object of their own.
        {&GitCmdJob::staticMetaObject,
         "varentek::lvx::lvxqueryapi::GitCmdJob",
         "QObject",
         gitJobSignals,
         [] {
             // A concrete job stands behind the row for GitCmdJob. Without Q_OBJECT a subclass
             // does not override metaObject(), so the clone job answers with GitCmdJob's name,
             // superclass and signals, and a cast by the name GitCmdCloneJob finds nothing. Adding
             // Q_OBJECT to the clone job would break this row. The job is only constructed, not
             // started, and its host lies in the reserved .test domain. The settings map is empty.
             return std::unique_ptr<QObject>(std::make_unique<GitCmdCloneJob>(
                 QDir(), "https://h.test/r", "r", GitQuietPolicy(1), nullptr,
                 std::make_shared<lvxtest::MapSettings>(QMap<int, QVariant>{})));
         },
         {},
         {"varentek::lvx::lvxqueryapi::GitCmdCloneJob"}},
        {&ProjectChangeMgr::staticMetaObject,
         "varentek::lvx::lvxqueryapi::ProjectChangeMgr",
         "QObject",
         {signalRow("commitDone(bool)", {"success"}),
          signalRow("standardOutReady(QString)", {"text"}),
          signalRow("standardErrorReady(QString)", {"text"}),
          signalRow("startStep(int,QString)", {"level", "step"}),
          signalRow("finishStep(int,QString,bool)", {"level", "step", "success"}),
          lvxtest::declaredConst(signalRow("verboseOutput(int,QString)", {"level", "step"})),
          signalRow("startingGitCommand(QString)", {"text"}),
          signalRow("finishedGitCommand(QString,bool)", {"text", "success"}),
          signalRow("checkOkToFlush(bool&)", {"ret"}),
          signalRow("assetComplete(QString)", {"asset"}),
          signalRow("flushing()", {})},
         {},
         {},
         {}},
        {&GitJobCmdMgr::staticMetaObject,
         "varentek::lvx::lvxqueryapi::GitJobCmdMgr",
         "QObject",
         {signalRow("startStep(int,QString)", {"level", "step"}),
          signalRow("finishStep(int,QString,bool)", {"level", "step", "success"}),
          signalRow("verboseOutput(int,QString)", {"level", "step"}),
          privateSlotRow("runnerDone(RunningJob,bool)", {"job", "success"}),
          privateSlotRow("processStandardOutReady(RunningJob,QString)", {"job", "text"}),
          privateSlotRow("processStandardErrorReady(RunningJob,QString)", {"job", "text"})},
         [this] { return std::unique_ptr<QObject>(std::make_unique<GitJobCmdMgr>(&settingsLogger)); },
         {},
         {}},
        {&ILocalContentStorage::staticMetaObject,
         "varentek::lvx::lvxqueryapi::ILocalContentStorage",
         "QObject",
         QList<MetaMethodRow>{signalRow("loadComplete(bool)", {"success"}),
                              signalRow("updateComplete(bool,QList<QUrl>,QList<QUrl>)",
                                        {"success", "successfulUrls", "failedUrls"}),
                              signalRow("startStep(int,QString)", {"level", "step"}),
                              signalRow("finishStep(int,QString,bool)", {"level", "step", "success"}),
                              signalRow("verboseOutput(int,QString)", {"level", "step"}),
                              signalRow("startingGitCommand(QString)", {"text"}),
                              signalRow("finishedGitCommand(QString,bool)", {"text", "success"}),
                              signalRow("standardOutReady(QString)", {"text"}),
                              signalRow("standardErrorReady(QString)", {"text"})},
         {},
         {},
         {}},
        {&LocalContentStorage::staticMetaObject,
         "varentek::lvx::lvxqueryapi::LocalContentStorage",
         "varentek::lvx::lvxqueryapi::ILocalContentStorage",
         {signalRow("startDeleteRepos(url_list_t,LvxCancelToken::ptr_t)", {"assets", "cancelToken"}),
          signalRow("startDeleteAllRepos(LvxCancelToken::ptr_t)", {"cancelToken"}),
          privateSlotRow("manifestLoadComplete(bool)", {"success"}),
          privateSlotRow("workerDone(varentek::lvx::lvxqueryapi::QueryAPIErrorList,QList<QUrl>,QList<QUrl>)",
                         {"errList", "successfulUrls", "failedUrls"})},
         [this] {
             // The storage directory lies under the temporary home, so anything written there
             // stays out of the user's real content. The remaining collaborators are null because
             // the row needs an object, not a working store.
             return std::unique_ptr<QObject>(std::make_unique<LocalContentStorage>(
                 &settingsLogger, &settingsErrors, Version(QStringLiteral("5.0")), QDir(home.filePath("lcs")),
                 nullptr, nullptr, GitQuietPolicy(1), nullptr));
         },
         {},
         {}},
        {&LocalContentWorker::staticMetaObject,
         "varentek::lvx::lvxqueryapi::LocalContentWorker",
         "QObject",
         {signalRow("complete(varentek::lvx::lvxqueryapi::QueryAPIErrorList,QList<QUrl>,QList<QUrl>)",
                    {"_t1", "_t2", "_t3"}),
          slotRow("deleteRepos(LocalContentStorage::url_list_t,LvxCancelToken::ptr_t)", {"assets", "cancelToken"},
                  QMetaMethod::Public),
          slotRow("deleteAllRepos(LvxCancelToken::ptr_t)", {"cancelToken"}, QMetaMethod::Public)},
         [this] { return std::unique_ptr<QObject>(std::make_unique<LocalContentWorker>(QDir(home.path()))); },
         {},
         {}},
        {&ManifestDbLocMgr::staticMetaObject,
         "varentek::lvx::lvxqueryapi::ManifestDbLocMgr",
         "QObject",
         {signalRow("statusMessage(varentek::lvx::lvxqueryapi::QueryAPIError)", {"message"}),
          signalRow("superManifestCheckResult(bool)", {"result"})},
         [] { return std::unique_ptr<QObject>(std::make_unique<ManifestDbLocMgr>(onlineMode, QString(), nullptr)); },
         {},
         {}},
        {&Runner::staticMetaObject,
         "varentek::lvx::lvxqueryapi::Runner",
         "QObject",
         {signalRow("finished(bool)", {"success"}), signalRow("standardOutReady(QString)", {"text"}),
          signalRow("standardErrorReady(QString)", {"text"}),
          declaredConst(slotRow("sendQuitSignal()", {}, QMetaMethod::Public))},
         [] { return std::unique_ptr<QObject>(std::make_unique<Runner>()); },
         {},
         {}},
        {&LvxRunnerProcess::staticMetaObject, "varentek::lvx::lvxqueryapi::LvxRunnerProcess", "QProcess", {},
         [] { return std::unique_ptr<QObject>(std::make_unique<LvxRunnerProcess>()); }, {}, {}},
        {&ProgramRunner::staticMetaObject,
         "varentek::lvx::lvxqueryapi::ProgramRunner",
         "QObject",
         {signalRow("finished(std::shared_ptr<const varentek::lvx::lvxqueryapi::Program>,bool)", {"program", "success"}),
          signalRow("standardOutReady(std::shared_ptr<const varentek::lvx::lvxqueryapi::Program>,QString)",
                    {"program", "text"}),
          signalRow("standardErrorReady(std::shared_ptr<const varentek::lvx::lvxqueryapi::Program>,QString)",
                    {"program", "text"})},
         {},
         {},
         {}},
        {&ManifestLoader::staticMetaObject,
         "varentek::lvx::lvxqueryapi::ManifestLoader",
         "QObject",
         QList<MetaMethodRow>{signalRow("manifestLoadComplete(bool)", {"success"})} + stepSignals("msg")
             + QList<MetaMethodRow>{signalRow("statusMessage(varentek::lvx::lvxqueryapi::QueryAPIError)", {"message"})},
         {},
         {},
         {}},
        {&ManifestParserBase::staticMetaObject, "varentek::lvx::lvxqueryapi::ManifestParserBase", "QObject",
         stepSignals("step", true), {}, {}, {}},
        {&ManifestParser::staticMetaObject, "varentek::lvx::lvxqueryapi::ManifestParser",
         "varentek::lvx::lvxqueryapi::ManifestParserBase", {}, {}, {}, {}},
        {&SdkListManifestParser::staticMetaObject,
         "varentek::lvx::lvxqueryapi::SdkListManifestParser",
         "varentek::lvx::lvxqueryapi::ManifestParserBase",
         {},
         [this] {
             // This constructor takes the logger itself, where most others here take its address.
             // The text and URL are empty, and the lambda calls no parsing function. The row's
             // method list is empty because the step signals are declared in ManifestParserBase.
             return std::unique_ptr<QObject>(
                 std::make_unique<SdkListManifestParser>(settingsLogger, QString(), QUrl()));
         },
         {},
         {}},
        {&SdkManifestParser::staticMetaObject, "varentek::lvx::lvxqueryapi::SdkManifestParser",
         "varentek::lvx::lvxqueryapi::ManifestParserBase", {}, {}, {}, {}},
        {&SuperManParser::staticMetaObject,
         "varentek::lvx::lvxqueryapi::SuperManParser",
         "varentek::lvx::lvxqueryapi::ManifestParserBase",
         {},
         [this] {
             // Differs from the list parser above in also taking a directory, for which the
             // temporary home is used.
             return std::unique_ptr<QObject>(
                 std::make_unique<SuperManParser>(settingsLogger, QDir(home.path()), QString(), QUrl()));
         },
         {},
         {}},
        {&ManifestDb::staticMetaObject, "varentek::lvx::lvxqueryapi::ManifestDb", "QObject", stepSignals("step", true),
         [] { return std::unique_ptr<QObject>(std::make_unique<ManifestDb>(Version(QStringLiteral("5.0")))); }, {},
         {}},
        // The database's maker declares no meta-object of its own.
        {&ManifestDb::staticMetaObject,
         "varentek::lvx::lvxqueryapi::ManifestDb",
         "QObject",
         stepSignals("step", true),
         [] { return std::unique_ptr<QObject>(std::make_unique<ManifestDbMaker>(Version(QStringLiteral("5.0")))); },
         {},
         {"varentek::lvx::lvxqueryapi::ManifestDbMaker"}},
        {&ManifestGroup::staticMetaObject, "varentek::lvx::lvxqueryapi::ManifestGroup", "QObject",
         stepSignals("step", true), {}, {}, {}},
        {&AppGroup::staticMetaObject,
         "varentek::lvx::lvxqueryapi::AppGroup",
         "varentek::lvx::lvxqueryapi::ManifestGroup",
         {},
         [] {
             // A default GroupSpec supplies every group argument, so the row does not depend on
             // particular manifest values. The logger comes from manifestTestLogger() and not from
             // the fixture, which is why this lambda and the two for the other groups need no
             // capture.
             const lvxtest::GroupSpec g;
             // The group is owned by a unique_ptr although it derives from
             // enable_shared_from_this. That is fine for reading its meta-object, but no
             // shared_ptr owns it, so a call to shared_from_this() on it would throw
             // std::bad_weak_ptr. Use make_shared if this factory is ever reused for tests that
             // call such methods.
             return std::unique_ptr<QObject>(std::make_unique<AppGroup>(
                 lvxtest::manifestTestLogger(), g.id, g.name, g.uri, g.description, g.category,
                 g.requiredCapabilities, g.requiredCapabilitiesV2, g.keywords, g.precedence, g.definitions));
         },
         {"std::enable_shared_from_this<AppGroup>"},
         {}},
        {&BspGroup::staticMetaObject,
         "varentek::lvx::lvxqueryapi::BspGroup",
         "varentek::lvx::lvxqueryapi::ManifestGroup",
         {},
         [] {
             const lvxtest::GroupSpec g;
             // The argument order is not the one AppGroup uses: the category comes after the
             // capabilities and chips here, but before the capabilities there. The arguments are
             // positional, so check them against the constructor when copying a row from one group
             // to another.
             return std::unique_ptr<QObject>(std::make_unique<BspGroup>(
                 lvxtest::manifestTestLogger(), g.id, g.name, g.uri, g.description, g.providedCapabilities, g.chips,
                 g.category, g.documentationUrl, g.summary, g.defaultLocation, g.precedence, g.definitions));
         },
         {"std::enable_shared_from_this<BspGroup>"},
         {}},
        {&LibGroup::staticMetaObject,
         "varentek::lvx::lvxqueryapi::LibGroup",
         "varentek::lvx::lvxqueryapi::ManifestGroup",
         {},
         [] {
             const lvxtest::GroupSpec g;
             // LibGroup takes both the required and the provided capabilities, the required ones
             // first, and then the category. As with the other groups, the precedence and the
             // definitions close the list.
             return std::unique_ptr<QObject>(std::make_unique<LibGroup>(
                 lvxtest::manifestTestLogger(), g.id, g.name, g.uri, g.description, g.requiredCapabilities,
                 g.requiredCapabilitiesV2, g.providedCapabilities, g.category, g.mutexGroup, g.libType,
                 g.defaultLocation, g.hidden, g.precedence, g.definitions));
         },
         {"std::enable_shared_from_this<LibGroup>"},
         {}},
        {&AppSource::staticMetaObject,
         "varentek::lvx::lvxqueryapi::AppSource",
         "QObject",
         {signalRow("appAcquired(bool)", {"success"}), signalRow("streamStdout(QString)", {""}),
          signalRow("streamStderr(QString)", {""})},
         {},
         {},
         {}},
        {&AppSourceFolder::staticMetaObject,
         "varentek::lvx::lvxqueryapi::AppSourceFolder",
         "varentek::lvx::lvxqueryapi::AppSource",
         {},
         [this] { return std::unique_ptr<QObject>(std::make_unique<AppSourceFolder>(&settingsErrors, QDir())); },
         {},
         {}},
        {&AppSourceGit::staticMetaObject, "varentek::lvx::lvxqueryapi::AppSourceGit",
         "varentek::lvx::lvxqueryapi::AppSource", {}, {}, {}, {}},
        {&BspSource::staticMetaObject, "varentek::lvx::lvxqueryapi::BspSource", "QObject", {}, {}, {}, {}},
        {&BspSourceFolder::staticMetaObject,
         "varentek::lvx::lvxqueryapi::BspSourceFolder",
         "varentek::lvx::lvxqueryapi::BspSource",
         {},
         [this] {
             // BspSource and its two subclasses add no signals or slots, so their method lists are
             // empty. The methods inherited from QObject, such as deleteLater(), still exist; they
             // are just not the class's own.
             return std::unique_ptr<QObject>(std::make_unique<BspSourceFolder>(&settingsErrors, QDir(), QString()));
         },
         {},
         {}},
        {&BspSourceGit::staticMetaObject,
         "varentek::lvx::lvxqueryapi::BspSourceGit",
         "varentek::lvx::lvxqueryapi::BspSource",
         {},
         [this] {
             // The second argument is null and the last one an empty string: the source is created
             // but not asked to fetch anything.
             return std::unique_ptr<QObject>(std::make_unique<BspSourceGit>(&settingsErrors, nullptr, QString()));
         },
         {},
         {}},
        {&IApplicationCreator::staticMetaObject,
         "varentek::lvx::lvxqueryapi::IApplicationCreator",
         "QObject",
         QList<MetaMethodRow>{signalRow("applicationCreated(bool)", {"success"}),
                              signalRow("streamStdout(QString)", {"msg"}),
                              signalRow("streamStderr(QString)", {"msg"})}
             + stepSignals("step")
             + QList<MetaMethodRow>{signalRow("startingGitCommand(QString)", {"text"}),
                                    signalRow("finishedGitCommand(QString,bool)", {"text", "success"}),
                                    signalRow("appStructureReady(bool,varentek::lvx::lvxqueryapi::AppStructure)",
                                              {"success", "appStructure"})},
         {},
         {},
         {}},
        {&ApplicationCreator::staticMetaObject,
         "varentek::lvx::lvxqueryapi::ApplicationCreator",
         "varentek::lvx::lvxqueryapi::IApplicationCreator",
         {privateSlotRow("appAcquired(bool)", {"success"}),
          privateSlotRow("appLoaded(varentek::lvx::lvxqueryapi::LoadFlags)", {"f"}),
          privateSlotRow("appLoadError(varentek::lvx::lvxqueryapi::QueryAPIErrorList)", {"errors"}),
          privateSlotRow("commitDone(QString,bool)", {"project", "success"}), privateSlotRow("appEnvDone()", {}),
          privateSlotRow("appEnvError()", {})},
         {},
         {},
         {}},
        {&BSPDataModel::staticMetaObject,
         "varentek::lvx::lvxqueryapi::BSPDataModel",
         "QObject",
         {signalRow("standardOutReady(QString)", {"text"}), signalRow("standardErrorReady(QString)", {"text"}),
          signalRow("runnerFinished(bool)", {"success"}), signalRow("designFilesChanged()", {}),
          signalRow("errorDetected()", {}),
          privateSlotRow("runnerFinishedSlot(std::shared_ptr<const varentek::lvx::lvxqueryapi::Program>,bool)",
                         {"program", "success"}),
          privateSlotRow("standardOutReadySlot(std::shared_ptr<const varentek::lvx::lvxqueryapi::Program>,QString)",
                         {"program", "text"}),
          privateSlotRow("standardErrorReadySlot(std::shared_ptr<const varentek::lvx::lvxqueryapi::Program>,QString)",
                         {"program", "text"})},
         [this] { return std::unique_ptr<QObject>(std::make_unique<BSPDataModel>(&settingsErrors, nullptr)); },
         {},
         {}},
        {&BspJson::staticMetaObject, "varentek::lvx::lvxqueryapi::BspJson", "QObject", {},
         [this] { return std::unique_ptr<QObject>(std::make_unique<BspJson>(&settingsErrors)); }, {}, {}},
    };
    // The factories captured `this`, so they have to run while the fixture is alive, as they do
    // inside this loop. Several meta-objects occur in two rows, for example ManifestDb: one row
    // with a plain ManifestDb and one with a ManifestDbMaker that reports the same meta-object.
    for (const MetaObjectRow &row : rows)
        lvxtest::expectMetaObjectConforms(row);
}

// Pins the enum's keys and values as the meta-object system publishes them. The enum belongs to a
// namespace and not to a class, so its scope is the namespace name.
TEST_F(MetaObjectConformanceTest, TheNamespacePublishesLoadFlags)
{
    // The last list holds values that no single key stands for. 0x1 is a gap, as the keys go from
    // 0x0 straight to 0x2. 0x6 is 0x2 | 0x4, that is APP_INFO and MANIFEST_DATA together, which is
    // a valid combination but has no name of its own. A new flag with the value 0x1 would need a
    // key in the table and its removal from this list.
    lvxtest::expectMetaEnumConforms({QMetaEnum::fromType<LoadFlags>(),
                                     "varentek::lvx::lvxqueryapi",
                                     true,
                                     false,
                                     {{"NONE", 0x0},
                                      {"APP_INFO", 0x2},
                                      {"MANIFEST_DATA", 0x4},
                                      {"LVX_PACKS", 0x8},
                                      {"TOOLS", 0x10},
                                      {"DEVICE_DB", 0x20},
                                      {"ASSET_REFS", 0x40},
                                      {"APP_INFO_SPECIAL", 0x80},
                                      {"MANIFEST_DATA_SDK_ONLY", 0x100},
                                      {"MANIFEST_DATA_IGNORE_DEFAULT_SDK", 0x200},
                                      {"APP_INFO_APPLY_APP_SDK", 0x400},
                                      {"SYNCHRONOUS", 0x80000000}},
                                     {0x1, 0x6}});
    // The registered name must be the fully qualified one, because the same text appears as the
    // parameter type in signatures such as dataReady's. EXPECT_STREQ compares the characters;
    // EXPECT_EQ on two char pointers would compare addresses.
    EXPECT_STREQ(QMetaType::fromType<LoadFlags>().name(), "varentek::lvx::lvxqueryapi::LoadFlags");
    // SYNCHRONOUS is 0x80000000, the top bit of a 32-bit value, so the flags fill four bytes
    // completely. A further flag above that bit would widen the type and fail here.
    EXPECT_EQ(sizeof(LoadFlags), 4u);
}

// Checks that the error list can also be looked up under its short name, without the namespace.
// Type registration is global to the process and lasts after the environment is gone, so the test
// creates its own environment and does not rely on another test having run first.
TEST_F(MetaObjectConformanceTest, EveryEnvironmentRegistersTheErrorListByName)
{
    const char *argv[] = {"prog"};
    // Declared before the environment and so destroyed after it, which keeps the list valid for as
    // long as the environment exists.
    QueryAPIErrorList errors;
    EnvironmentPtr env(createEnvironment(false, 1, argv, errors));
    // Stops the test when no environment was created, since the lookup below would then say
    // nothing about what creating one registers.
    ASSERT_TRUE(env);
    // QMetaType::fromName returns an invalid type for a name nobody registered, and that does not
    // compare equal to the real type. The comparison therefore fails both when the short name is
    // missing and when it belongs to a different type.
    EXPECT_EQ(QMetaType::fromName("QueryAPIErrorList"), QMetaType::fromType<QueryAPIErrorList>());
}
