#pragma once

#include "queryapi/environment/environmentfactory.h"
#include "queryapi/environment/loadflags.h"
#include "queryapi/logginglevels.h"
#include "queryapi/lvxcanceltoken.h"
#include "queryapi/queryapierror.h"

#include <QDir>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace varentek::lvx::lvxqueryapi {
class ILumivexEnv;
}

namespace varentek::lvx::shared_toolkit {

// One tools environment shared by the wrappers made over it. Only the
// environment wrapper ends the environment: it empties the owner when it goes,
// so every other holder must be gone by then.
using EnvHandle = std::shared_ptr<const lvxqueryapi::EnvironmentPtr>;

// Owns one tools environment for the graphical tools and republishes its
// signals: steps without their level and only up to a limit, each error list
// once more through errorsOccurred (ahead of the outcome it belongs to), and a
// loading flag. Lives in the thread that made it.
class EnvWrapper : public QObject
{
    Q_OBJECT

public:
    // A wrapper over a new environment; empty when none came or it reported a
    // FATAL entry while being built. Reasons are appended to `errors`.
    static std::shared_ptr<EnvWrapper> create(bool verboseGit, lvxqueryapi::LoggingLevels levelLimit,
                                              lvxqueryapi::QueryAPIErrorList &errors);
    // The same over an environment the caller made (null counts as none came).
    static std::shared_ptr<EnvWrapper> adopt(lvxqueryapi::EnvironmentPtr environment, bool verboseGit,
                                             lvxqueryapi::LoggingLevels levelLimit,
                                             lvxqueryapi::QueryAPIErrorList &errors);

    // Ends the environment at once, even while handle copies are still held.
    ~EnvWrapper() override;

    lvxqueryapi::ILumivexEnv *env() const { return m_handle->get(); }
    EnvHandle envHandle() const { return m_handle; }
    // Holders of the handle, this wrapper included (envHandle() returns a
    // copy, which counts itself).
    long handleUseCount() const { return m_handle.use_count(); }

    // Clears the environment's errors and starts a load; the overload of the
    // environment used matches the arguments given.
    bool load(lvxqueryapi::LoadFlags flags, std::optional<QDir> appDir,
              std::optional<lvxqueryapi::LvxCancelToken::ptr_t> cancelToken);
    // From load until the environment's next dataReady or dataLoadError.
    bool isLoading() const { return m_loading; }

    bool isLocalContent() const;
    // False when something outside the settings file (an environment
    // variable) fixes the operating mode.
    bool isModeSwitchable() const;
    // With `persist`, the mode is stored as a setting even when unchanged.
    void setOperatingMode(bool localContent, bool persist);

    lvxqueryapi::GitQuietPolicy informationLevel() const;
    void setInformationLevel(lvxqueryapi::GitQuietPolicy level);

    // The answer arrives as superManifestCheck.
    void checkSuperManifest();

signals:
    void operatingModeChanged(bool localContent, bool modeSwitchable);
    void dataReady(varentek::lvx::lvxqueryapi::LoadFlags f);
    void dataLoadError(varentek::lvx::lvxqueryapi::QueryAPIErrorList errors);
    void streamStdout(const QString &msg);
    void streamStderr(const QString &msg);
    void startStep(const QString &step);
    void finishStep(const QString &step, bool success);
    void verboseOutput(const QString &step);
    void errorsOccurred(varentek::lvx::lvxqueryapi::QueryAPIErrorList errors) const;
    void statusMessage(varentek::lvx::lvxqueryapi::QueryAPIError message);
    void superManifestCheck(bool isAvailable);

protected:
    EnvWrapper(std::shared_ptr<lvxqueryapi::EnvironmentPtr> owner, lvxqueryapi::LoggingLevels levelLimit);

private:
    void connectRelays();

    // Not const inside: the destructor empties it for every holder.
    std::shared_ptr<lvxqueryapi::EnvironmentPtr> m_handle;
    lvxqueryapi::LoggingLevels m_levelLimit;
    bool m_loading = false;
};

} // namespace varentek::lvx::shared_toolkit
