#pragma once

#include "queryapi/environment/loadflags.h"
#include "queryapi/queryapierror.h"
#include "toolkit/widgets/messageboxes.h"

#include <QObject>

#include <functional>

class QAction;
class QMenu;
class QStatusBar;

namespace varentek::lvx::lvxqueryapi {
class ILumivexEnv;
}

namespace varentek::lvx::shared_toolkit {

// The suite-settings entry of a tool's menu: starts the settings editor and
// reports changes of the suite's settings store, as a status message asking
// for a restart and as settingsChanged, which the host may hold back while it
// is busy.
class SettingsMenuManager : public QObject
{
    Q_OBJECT

public:
    // Returns the tools environment to use, possibly null.
    using EnvGetter = std::function<lvxqueryapi::ILumivexEnv *()>;

    explicit SettingsMenuManager(QObject *parent = nullptr);
    ~SettingsMenuManager() override;

    // Adds the settings entry to `menu`. Without `getter` the environment is
    // the one of the toolkit's environment bundle. `statusBar` is not used.
    void addToMenu(QMenu *menu, QStatusBar *statusBar, EnvGetter getter);
    // For hosts that have reloaded their environment: loads its tools data
    // when missing and enables the entry by the outcome.
    void updateSettingsAction();
    // While deferred, changes post their status message but settingsChanged
    // waits; ending the deferral emits it once when a change came meanwhile.
    void setSettingsChangedDeferred(bool deferred);

    QAction *settingsAction() const { return m_settingsAction; }

    // The status message for the super-manifest's state (NONE when available).
    static lvxqueryapi::QueryAPIError superManifestUnavailable(bool isAvailable);
    // Whether a switch to the Local Content Storage mode may proceed; says
    // why not in a box when the environment has no local content.
    static bool localContentSwitchFailed(lvxqueryapi::ILumivexEnv *env);
    // The box that says so, with a link to the guide at `guidePath` (none
    // when empty).
    static MessageBoxContent noLocalContentBox(const QString &guidePath);

signals:
    void localContentClicked(bool checked);
    void preProxySettingsClicked();
    void postProxySettingsClicked();
    void changeInformationLevel(lvxqueryapi::GitQuietPolicy informationLevel);
    void preManifestDbSettingsClicked();
    void postManifestDbSettingsClicked();
    void statusMessage(lvxqueryapi::QueryAPIError message);
    void settingsChanged();

public slots:
    void onSettingsChanged();

private slots:
    void onSettingsEditorClicked();

private:
    lvxqueryapi::ILumivexEnv *findEnvironment() const;
    void connectSettingsStore();
    void emitSettingsChanged();

    QAction *m_settingsAction = nullptr;
    bool m_settingsChangedDeferred = false;
    bool m_settingsChangedPending = false;
    bool m_emittingSettingsChanged = false;
    EnvGetter m_envGetter;
};

} // namespace varentek::lvx::shared_toolkit
