// The suite's settings file as the settings store reads it, with the
// standard settings registered. When the store accepts a change (it only
// does when it took the file in whole), the file it writes must read back in
// a fresh store without a complaint and with the changed value.

#include "fuzz/fuzzcheck.h"
#include "queryapi/logger.h"
#include "queryapi/queryapierror.h"
#include "queryapi/settings/settingids.h"
#include "queryapi/settings/settings.h"
#include "queryapi/settings/standardsettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

using namespace varentek::lvx::lvxqueryapi;

namespace {

QTemporaryDir *home = nullptr;
QString settingsPath;

struct Store {
    QueryAPIErrorList errors;
    Logger logger;
    Settings settings {&errors, &logger};

    Store()
    {
        settings.setLockTimeout(std::chrono::milliseconds(0));
        settings.setWriteRetryDelay(std::chrono::milliseconds(0));
        registerStandardSettings(settings);
    }

    void readAll()
    {
        for (const SettingDefinition &definition : settings.definitions())
            settings.value(definition.id());
    }
};

void removeHome()
{
    delete home;
}

} // namespace

// Everything the store touches lies in a temporary HOME, and no setting is
// overridden from the environment. The store watches its folder, which
// takes an application object as in the program.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    new QCoreApplication(*argc, *argv);
    home = new QTemporaryDir;
    if (!home->isValid())
        std::abort();
    std::atexit(removeHome);
    qputenv("HOME", QFile::encodeName(home->path()));
    settingsPath = home->filePath(QStringLiteral("settings/settings.json"));
    qputenv("TEST_SETTINGS_FILE", QFile::encodeName(settingsPath));
    QDir().mkpath(home->filePath(QStringLiteral("settings")));
    Store store;
    for (const SettingDefinition &definition : store.settings.definitions()) {
        for (const QString &variable : definition.environmentVariables())
            qunsetenv(variable.toUtf8().constData());
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    {
        QFile file(settingsPath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        file.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size));
    }
    const QString changed = QStringLiteral("fuzz-proxy.invalid:3128");
    {
        Store store;
        store.readAll();
        if (!store.settings.setValue(settingid::ProxyServer, changed))
            return 0;
    }
    Store again;
    again.readAll();
    if (again.errors.errorCount() != 0)
        std::fprintf(stderr, "%s\n", again.errors.at(0).what());
    LVX_FUZZ_CHECK(again.errors.errorCount() == 0);
    LVX_FUZZ_CHECK(again.settings.value(settingid::ProxyServer).toString() == changed);
    return 0;
}
