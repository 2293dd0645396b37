#pragma once

#include "designhost.h"
#include "recordingprompts.h"

#include "design/designfilemanager.h"
#include "support/queryapi/scopedenvironment.h"
#include "support/queryapi/temporaryhome.h"
#include "support/queryapi/toolsfolder.h"
#include "support/server_client/standinscope.h"

#include <QString>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace lvxtest::design {

// A temporary home with the build's tools folder, a minimal device library
// given with --library, the stand-in server's private folders and a binding.
class StandinDesignTest : public ::testing::Test
{
protected:
    StandinDesignTest();

    // A manager with recording prompts; the prompts stay reachable.
    std::unique_ptr<norda::config_toolkit::ZvDesignFileManager>
    makeManager(const std::optional<norda::config_toolkit::ZvExpectedDevices> &expected = std::nullopt,
                bool acquireEditPermission = false);
    QString designPath(const QString &name = "design.norda") const { return m_home.filePath(name); }
    QString library() const { return m_library; }
    // Makes the stand-in servers started from now on fail as the script says.
    void scriptFaults(const QString &faults) { m_faults.set("LVX_STANDIN_FAULTS", faults); }
    // A design in the stand-in's file format.
    void writeDesign(const QString &path, const QStringList &partNumbers, int formatVersion = 2) const;
    QString readFile(const QString &path) const;
    void noteServerOf(const QString &design) { m_standin->noteServerOf(design.toStdString()); }

    RecordingPrompts *prompts = nullptr;

private:
    lvxtest::TemporaryHome m_home;
    QString m_library;
    std::unique_ptr<lvxtest::ScopedPackRegistryDirs> m_registries;
    std::unique_ptr<lvxtest::server_client::StandinServerScope> m_standin;
    std::unique_ptr<ScopedDesignBinding> m_binding;
    lvxtest::ScopedEnvironment m_faults;
};

} // namespace lvxtest::design
