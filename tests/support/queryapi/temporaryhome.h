#pragma once

#include "support/queryapi/scopedenvironment.h"

#include <QString>
#include <QTemporaryDir>

#include <initializer_list>

namespace lvxtest {

// A fresh, empty HOME for one test, with every variable that reaches past it
// (settings file, settings overrides, library log, pack folders) cleared.
// Also makes sure a QCoreApplication exists for file watchers and timers.
class TemporaryHome
{
public:
    TemporaryHome();

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    // A path inside the home.
    QString filePath(const QString &relative) const { return m_dir.filePath(relative); }
    // Points TEST_SETTINGS_FILE at `relative` inside the home and returns its path.
    QString useSettingsFile(const QString &relative = QStringLiteral("test-settings/settings.json"));

    ScopedEnvironment &environment() { return m_environment; }
    // Clears what would steer a make run of an application from outside the
    // test: the legacy names of the application data and make's own flags,
    // plus `more`.
    void clearMakeEnvironment(std::initializer_list<const char *> more = {});
    // Readies the home for real make and git runs of applications: the
    // settings file, the make environment cleared (also of what forces or
    // bypasses the application-data cache and of a global git
    // configuration), and a tools folder "tools_5.50" whose shell has git.
    // Returns that folder.
    QString prepareMakeAndGitRuns();
    // `toolsDir` as ZV_TOOLS_PATHS can name it, which the tools split at
    // blanks: a link to it in the home, under its own folder name, so that a
    // build in a folder with a blank in its name still hands the tests its
    // tools folder.
    QString linkToolsFolder(const QString &toolsDir);

private:
    QTemporaryDir m_dir;
    ScopedEnvironment m_environment;
};

void ensureCoreApplication();

} // namespace lvxtest
