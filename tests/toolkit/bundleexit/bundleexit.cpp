// Returns from main() while the bundle's environment is loading an
// application. The bundle is a static that outlives the application object,
// yet its environment, the environment's threads and the make it started must
// end while Qt still runs: exit code 0 and no sanitizer report say they did;
// an environment that ends after the application object exits with 5.
// Needs ZV_TOOLS_PATHS to name a tools folder with make.
#include "queryapi/environment/ilumivexenv.h"
#include "queryapi/environment/loadflags.h"
#include "toolkit/env/envwrapper.h"
#include "toolkit/lvxenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

using varentek::lvx::lvxqueryapi::LoadFlags;
using varentek::lvx::shared_toolkit::EnvWrapper;
using varentek::lvx::shared_toolkit::LvxEnv;

int main(int argc, char **argv)
{
    // A home of its own: the environment keeps its settings there. Declared
    // before the application object, so it is removed after it.
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("TEST_SETTINGS_FILE", home.filePath(QStringLiteral("settings.json")).toLocal8Bit());
    const QString appDir = home.filePath(QStringLiteral("app"));
    QDir().mkpath(appDir);
    QFile makefile(appDir + QStringLiteral("/Makefile"));
    if (!makefile.open(QIODevice::WriteOnly)
        || makefile.write("get_app_info:\n\t@echo 'LVX_TYPE=APPLICATION'\n") < 0)
        return 2;
    makefile.close();

    QCoreApplication app(argc, argv);
    LvxEnv *bundle = LvxEnv::instance();
    bundle->reloadEnvironment();
    const std::shared_ptr<EnvWrapper> wrapper = bundle->envWrapper();
    if (!wrapper) {
        std::fputs("no environment\n", stderr);
        return 3;
    }
    QObject::connect(wrapper->env(), &QObject::destroyed, [] {
        if (!QCoreApplication::instance()) {
            std::fputs("the environment outlived the application object\n", stderr);
            std::_Exit(5);
        }
    });
    if (!wrapper->load(LoadFlags::APP_INFO, QDir(appDir), std::nullopt)) {
        std::fputs("the load did not start\n", stderr);
        return 4;
    }
    return 0;
}
