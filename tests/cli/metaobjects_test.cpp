// The meta-objects of the binding and the command-line application object:
// what a connection by name or a queued call through the meta-object sees.
#include "binding/coreapplication.h"
#include "binding/lvxenv.h"
#include "support/metaobject/metaobjectconformance.h"

#include <QMetaType>

#include <gtest/gtest.h>

using lvxtest::MetaMethodRow;
using lvxtest::MetaObjectRow;
using norda::config_toolkit::ZvCoreApplication;
using norda::config_toolkit::ZvLvxEnv;

namespace {

// Fills in the kind and access shared by all signals of the table; signals are public in Qt's
// meta-object system. The signature must be in normalized form.
MetaMethodRow bindingSignal(const char *signature, QList<QByteArray> names)
{
    return {QMetaMethod::Signal, QMetaMethod::Public, signature, std::move(names)};
}

// The relay slots are private in C++, yet a connection by name or a queued call can still reach
// them, so their signatures are as binding as those of the signals.
MetaMethodRow relaySlot(const char *signature, QList<QByteArray> names)
{
    // The names are moved because the helper owns its copy; each row builds its list only for this
    // call.
    return {QMetaMethod::Slot, QMetaMethod::Private, signature, std::move(names)};
}

} // namespace

// Pins what the compiler does not check: string-based connections fail only at run time when a
// signature changes. A method that is added, renamed or moved in the class needs the same change
// in this table.
TEST(BindingMetaObjects, SignalsAndRelaySlotsInDeclarationOrder)
{
    // Signatures follow Qt's normalized form: no spaces after commas, no const reference, and
    // types with their full namespace. A parameter declared without a name appears as an empty
    // entry, as in emitRunnerFinished, whose names are "" and "success". The application object
    // lists no methods of its own, so its row checks class name and base class with empty lists.
    const MetaObjectRow rows[] = {
        {&ZvLvxEnv::staticMetaObject,
         "norda::config_toolkit::ZvLvxEnv",
         "QObject",
         {
             bindingSignal("dataReady(varentek::lvx::lvxqueryapi::LoadFlags,varentek::lvx::lvxqueryapi::QueryAPIErrorList)",
                           {"flags", "errors"}),
             bindingSignal("dataLoadError(varentek::lvx::lvxqueryapi::QueryAPIErrorList)", {"errors"}),
             bindingSignal("streamStdout(QString)", {"msg"}),
             bindingSignal("streamStderr(QString)", {"msg"}),
             bindingSignal("startStep(int,QString)", {"level", "step"}),
             bindingSignal("finishStep(int,QString,bool)", {"level", "step", "success"}),
             bindingSignal("verboseOutput(int,QString)", {"level", "step"}),
             bindingSignal("downloadComplete(varentek::lvx::lvxqueryapi::QueryAPIErrorList,QString,QString,QString,bool)",
                           {"errors", "asset", "commit", "dir", "success"}),
             bindingSignal("runnerFinished(bool)", {"success"}),
             bindingSignal("operatingModeChanged(varentek::lvx::lvxqueryapi::OperatingMode)", {"newMode"}),
             bindingSignal("proxyServerChanged()", {}),
             bindingSignal("manifestDbSettingsChanged()", {}),
             bindingSignal("statusMessage(varentek::lvx::lvxqueryapi::QueryAPIError)", {"message"}),
             bindingSignal("superManifestCheck(bool)", {"isAvailable"}),
             bindingSignal("settingsChanged()", {}),
             relaySlot("emitDataReady(varentek::lvx::lvxqueryapi::LoadFlags)", {"flags"}),
             relaySlot("emitDataLoadError(varentek::lvx::lvxqueryapi::QueryAPIErrorList)", {"errors"}),
             relaySlot("emitStreamStdout(QString)", {"msg"}),
             relaySlot("emitStreamStderr(QString)", {"msg"}),
             relaySlot("emitStartStep(int,QString)", {"level", "step"}),
             relaySlot("emitLevelZeroStartStep(QString)", {"step"}),
             relaySlot("emitFinishStep(int,QString,bool)", {"level", "step", "success"}),
             relaySlot("emitLevelZeroFinishStep(QString,bool)", {"step", "success"}),
             relaySlot("emitVerboseOutput(int,QString)", {"level", "step"}),
             relaySlot("emitDownloadComplete(QString,QString,QString,bool)", {"asset", "commit", "dir", "success"}),
             relaySlot("emitRunnerFinished(std::shared_ptr<const varentek::lvx::lvxqueryapi::Program>,bool)",
                       {"", "success"}),
             relaySlot("emitProgramStreamStdout(std::shared_ptr<const varentek::lvx::lvxqueryapi::Program>,QString)",
                       {"program", "text"}),
             relaySlot("emitProgramStreamStderr(std::shared_ptr<const varentek::lvx::lvxqueryapi::Program>,QString)",
                       {"program", "text"}),
             relaySlot("emitStatusMessage(varentek::lvx::lvxqueryapi::QueryAPIError)", {"message"}),
             relaySlot("emitSuperManifestCheck(bool)", {"isAvailable"}),
             relaySlot("requestAssetDownload(QString)", {"assetPath"}),
             relaySlot("requestAssetDownloadHelper()", {}),
         },
         {},
         {},
         {}},
        {&ZvCoreApplication::staticMetaObject, "norda::config_toolkit::ZvCoreApplication", "QCoreApplication", {}, {},
         {}, {}},
    };
    // One row per class, with the class name as trace, so that a mismatch inside the shared helper
    // can be traced to its class.
    for (const MetaObjectRow &row : rows) {
        SCOPED_TRACE(row.className);
        // The helper receives the whole row, so its expectations cover the class name, the base
        // class and the methods together.
        lvxtest::expectMetaObjectConforms(row);
    }
    // Signals with load flags travel queued under the library's name.
    EXPECT_EQ(ZvLvxEnv::loadFlagsMetaType(), QMetaType::fromName("varentek::lvx::lvxqueryapi::LoadFlags").id());
}
