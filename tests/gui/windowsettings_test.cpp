#include "shell/windowsettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

using namespace norda::config_toolkit;

TEST(WindowSettings, ApplicationNameDropsCharactersThatCannotNameAFile)
{
    struct Case {
        const char* applicationName;
        const char* expected;
    } const cases[] = {
        {"a<b>:c", "Lumivex/abc"},
        {R"(x"y/z\w|v?u*t)", "Lumivex/xyzwvut"},
        {"Device Configurator 2", "Lumivex/Device Configurator 2"},
        {"<>:\"/\\|?*", "Lumivex/"},
        {"", "Lumivex/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.applicationName);
        EXPECT_EQ(windowSettingsApplicationName(QString::fromUtf8(c.applicationName)), c.expected);
    }
}

// The one test that creates the process-wide store: its name is taken
// from the application name at that moment.
TEST(WindowSettings, OneIniFilePerProgramInTheUsersDataFolder)
{
    const QString home = QDir::homePath();
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    ASSERT_TRUE(dataFolder.startsWith(home + "/")) << "tests must not reach the real home";

    const QString originalName = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName("a<b>:c");
    QSettings* store = settings();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->format(), QSettings::IniFormat);
    EXPECT_EQ(store->scope(), QSettings::UserScope);
    const QString expectedFile = dataFolder + "/Varentek/Lumivex/abc.ini";
    EXPECT_EQ(store->fileName(), expectedFile);

    // Kept for the process, whatever the application is renamed to.
    QCoreApplication::setApplicationName("another tool");
    EXPECT_EQ(settings(), store);
    EXPECT_EQ(store->fileName(), expectedFile);
    QCoreApplication::setApplicationName(originalName);

    // Every call points INI files of user scope back at the data folder,
    // whatever another part of the program set in between.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home + "/elsewhere");
    ASSERT_EQ(settings(), store);
    EXPECT_EQ(QSettings(QSettings::IniFormat, QSettings::UserScope, "Varentek", "Lumivex/abc").fileName(),
              expectedFile);

    store->beginGroup("ZvMainWindowWithDesignFileSupport");
    store->setValue("recentFiles", QStringList({"/work/a.norda", "/work/b.norda"}));
    store->endGroup();
    store->sync();
    ASSERT_EQ(store->status(), QSettings::NoError);
    ASSERT_TRUE(QFile::exists(expectedFile));

    QSettings reread(expectedFile, QSettings::IniFormat);
    EXPECT_EQ(reread.value("ZvMainWindowWithDesignFileSupport/recentFiles").toStringList(),
              QStringList({"/work/a.norda", "/work/b.norda"}));
}

} // namespace
