#pragma once

#include "support/queryapi/projectfixture.h"
#include "support/queryapi/toolsfolder.h"

#include <QString>

#include <memory>

namespace varentek::lvx::lvxqueryapi {
class LumivexEnv;
class ProjectInfo;
} // namespace varentek::lvx::lvxqueryapi

namespace lvxtest {

// A temporary application for macro expansion and code generators: a tools
// folder "tools_5.50" in the home (the environment's tools directory) and
// two scanned projects.
//
// "proj" (device DEV1, additional devices A and B, part numbers M1 and M2,
// target KIT_A, tool ids "gen"):
//   bsps/TARGET_KIT_A/{bsp.mk, props.json, config/board.norda}   its board
//   design/main.norda, design/main.cfg
//   src/one.c, src/two.c
//   TARGET_OTHER/stray.norda                   another target's, never searched
//   "--all files.txt"                          a name that reads like an option
// "my proj" (target KIT_B, no board, nothing else), a folder with a blank.
class MacroProject
{
public:
    // `variables` as for ProjectFixture.
    explicit MacroProject(const QMap<QByteArray, QString> &variables = {});

    // Null when the environment could not be made.
    varentek::lvx::lvxqueryapi::LumivexEnv *environment() const;
    ProjectFixture &fixture() { return m_fixture; }
    const ProjectFixture &fixture() const { return m_fixture; }
    const std::shared_ptr<varentek::lvx::lvxqueryapi::ProjectInfo> &first() const { return m_first; }
    const std::shared_ptr<varentek::lvx::lvxqueryapi::ProjectInfo> &second() const { return m_second; }
    QString toolsDir() const { return m_toolsDir; }

    // Loads the tools of the tools folder; false with the environment's
    // errors when that fails.
    bool loadTools();
    // Makes the environment report the application as loaded.
    void markApplicationLoaded();

    // A project `relative` of the application, scanned.
    std::shared_ptr<varentek::lvx::lvxqueryapi::ProjectInfo> addScannedProject(const QString &relative,
                                                                              int applicationKind = 2);

private:
    ProjectFixture m_fixture;
    QString m_toolsDir;
    ScopedPackRegistryDirs m_registries;
    std::shared_ptr<varentek::lvx::lvxqueryapi::ProjectInfo> m_first;
    std::shared_ptr<varentek::lvx::lvxqueryapi::ProjectInfo> m_second;
};

} // namespace lvxtest
