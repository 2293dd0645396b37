/*
 * Adds the settings entry to a menu, starts the editor from it and passes on changes of the
 * settings store. The environment comes from the host's getter or, without one, from the shared
 * bundle, and is asked for anew at each use. The same choice decides where changes are heard: from
 * the store of the getter's environment, or from the bundle. Both lead to onSettingsChanged(),
 * which posts a message at once and then emits settingsChanged or marks it as pending. The static
 * methods at the end serve the switch to local content and use no state of the object.
 */
#include "toolkit/widgets/settingsmenumanager.h"

#include "queryapi/environment/ilumivexenv.h"
#include "queryapi/settings/isettings.h"
#include "queryapi/tools/itooldb.h"
#include "toolkit/consolenotices.h"
#include "toolkit/env/envwrapper.h"
#include "toolkit/lvxenv.h"
#include "toolkit/toolkithelpers.h"
#include "toolkit/widgets/applicationhelpers.h"
#include "toolkit/widgets/messageboxes.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QUrl>

namespace varentek::lvx::shared_toolkit {

using lvxqueryapi::ILumivexEnv;
using lvxqueryapi::LoadFlags;
using lvxqueryapi::LoggingLevels;
using lvxqueryapi::QueryAPIError;

namespace {

const QString settingsToolName = QStringLiteral("lvx-settings");
const QString localContentToolName = QStringLiteral("stockroom-cli");

QueryAPIError statusError(LoggingLevels level, const QString &text)
{
    QueryAPIError error(level, text);
    error.setDisplayText(text);
    return error;
}

} // namespace

SettingsMenuManager::SettingsMenuManager(QObject *parent)
    : QObject(parent)
{}

SettingsMenuManager::~SettingsMenuManager() = default;

ILumivexEnv *SettingsMenuManager::findEnvironment() const
{
    // A getter has the last word: when it returns null, the bundle is not tried.
    if (m_envGetter)
        return m_envGetter();
    // Otherwise the bundle's, once a reload gave it one.
    if (LvxEnv::isInstantiated()) {
        // The caller gets a plain pointer and no share in the wrapper, so it should be used at
        // once and not stored.
        if (const std::shared_ptr<EnvWrapper> wrapper = LvxEnv::instance()->envWrapper())
            return wrapper->env();
    }
    return nullptr;
}

void SettingsMenuManager::addToMenu(QMenu *menu, QStatusBar *statusBar, EnvGetter getter)
{
    Q_UNUSED(statusBar);
    // Must be set before updateSettingsAction() below, which finds the environment through it.
    m_envGetter = std::move(getter);
    m_settingsAction = menu->addAction(QCoreApplication::translate("QObject", "&Lumivex Settings..."));
    m_settingsAction->setStatusTip(tr("Change settings for the Lumivex ecosystem."));
    m_settingsAction->setCheckable(false);
    connect(m_settingsAction, &QAction::triggered, this, &SettingsMenuManager::onSettingsEditorClicked);
    updateSettingsAction();
    // With a getter, updateSettingsAction() has already connected the store of its environment
    // instead.
    if (!m_envGetter && LvxEnv::isInstantiated())
        connect(LvxEnv::instance(), &LvxEnv::settingsChanged, this, &SettingsMenuManager::onSettingsChanged);
}

void SettingsMenuManager::updateSettingsAction()
{
    // Without an environment, or with the tools already loaded, the entry keeps its state; only a
    // load made here changes it. The action is still null if a host calls this before addToMenu().
    if (ILumivexEnv *env = findEnvironment(); env && !env->isDataLoaded(LoadFlags::TOOLS)) {
        const bool loaded = env->loadEnvironmentData(LoadFlags::TOOLS | LoadFlags::SYNCHRONOUS);
        if (m_settingsAction)
            m_settingsAction->setEnabled(loaded);
    }
    // Done after the load and on every call, because a reloaded environment may bring another
    // store.
    if (m_envGetter)
        connectSettingsStore();
}

void SettingsMenuManager::connectSettingsStore()
{
    // Needs a getter: calling an empty std::function throws.
    ILumivexEnv *env = m_envGetter();
    if (!env)
        return;
    if (const std::shared_ptr<lvxqueryapi::ISettings> store = env->settings()) {
        // A host refreshes after every reload; one connection per store keeps
        // one message per change.
        connect(store.get(), &lvxqueryapi::ISettings::settingsChanged, this, &SettingsMenuManager::onSettingsChanged,
                Qt::UniqueConnection);
    }
}

void SettingsMenuManager::onSettingsChanged()
{
    emit statusMessage(statusError(LoggingLevels::WARNING,
                                   tr("Lumivex™ Settings have changed. To apply these changes, please restart the "
                                      "tool or reload its environment as soon as possible.<lifetime>reset</lifetime>")));
    // Three changes during a deferral post three messages but leave one pending flag, hence one
    // settingsChanged at its end.
    if (m_settingsChangedDeferred)
        m_settingsChangedPending = true;
    else
        emitSettingsChanged();
}

void SettingsMenuManager::emitSettingsChanged()
{
    // A slot that changes the settings again gets its message, not a nested
    // emission.
    if (m_emittingSettingsChanged)
        return;
    // A change made by a slot during the emission comes back through onSettingsChanged() and stops
    // at the check above; its settingsChanged is dropped, not queued.
    m_emittingSettingsChanged = true;
    emit settingsChanged();
    m_emittingSettingsChanged = false;
}

void SettingsMenuManager::setSettingsChangedDeferred(bool deferred)
{
    // Emits only on the step from deferred to not deferred with a change waiting; repeating the
    // same value emits nothing. The slots run inside this call.
    if (m_settingsChangedDeferred && !deferred && m_settingsChangedPending) {
        m_settingsChangedPending = false;
        emitSettingsChanged();
    }
    m_settingsChangedDeferred = deferred;
}

void SettingsMenuManager::onSettingsEditorClicked()
{
    ILumivexEnv *env = findEnvironment();
    // The order matters: toolDb() throws while the tools data is missing, so it is reached only
    // after the check. No environment, no tools data and a failed launch all end in the box below.
    if (env && env->isDataLoaded(LoadFlags::TOOLS)
        && launchToolProgram(settingsToolName, settingsToolName, env->toolDb()))
        return;
    execMessageBox({.icon = QMessageBox::Critical, .title = tr("Starting Lumivex™ Settings Editor"),
                    .text = tr("Unable to launch Lumivex™ Settings Editor. Please resolve the encountered issues "
                               "and manually run it.")},
                   nullptr);
}

QueryAPIError SettingsMenuManager::superManifestUnavailable(bool isAvailable)
{
    // The qualified name selects the free function; without it the call would find this method and
    // recurse without end.
    QueryAPIError error = shared_toolkit::superManifestUnavailable(isAvailable);
    if (!isAvailable)
        error.setDisplayText(QString::fromUtf8(error.what()));
    return error;
}

bool SettingsMenuManager::localContentSwitchFailed(ILumivexEnv *env)
{
    // A missing environment refuses the switch silently; the box is kept for one that has no local
    // content.
    if (!env)
        return false;
    if (env->isLocalContentAvailable())
        return true;
    // toolDb throws without tools data, and this runs from slots.
    QString guide;
    // Without tools data the guide stays empty, and the box shows "user guide" as plain words.
    if (env->isDataLoaded(LoadFlags::TOOLS))
        guide = findToolHelpDocument(localContentToolName, env->toolDb());
    execMessageBox(noLocalContentBox(guide), nullptr);
    return false;
}

MessageBoxContent SettingsMenuManager::noLocalContentBox(const QString &guidePath)
{
    // fromLocalFile() turns the path into a file URL, which a bare path is not. Either form fills
    // the %1 of the text below.
    const BoxText link = guidePath.isEmpty() ? BoxText(tr("user guide"))
                                             : BoxText::link(QUrl::fromLocalFile(guidePath), tr("user guide"));
    return {.icon = QMessageBox::Critical,
            .title = tr("Failed to switch to Local Content Storage mode"),
            .text = BoxText::markup(tr("You can't switch to Local Content Storage mode because there is no local "
                                       "content. Create local content using the stockroom-cli tool and try switching "
                                       "again. Refer to the %1 for more details."),
                                    {link})};
}

} // namespace varentek::lvx::shared_toolkit
