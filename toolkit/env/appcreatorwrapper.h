#pragma once

#include "queryapi/changes/iapplicationcreator.h"
#include "queryapi/logginglevels.h"
#include "queryapi/lvxcanceltoken.h"
#include "queryapi/queryapierror.h"
#include "toolkit/env/envwrapper.h"

#include <QDir>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace varentek::lvx::shared_toolkit {

// One application creator of the tools environment for the graphical tools.
// The creator writes its errors into the environment's list, so every
// operation empties that list first and announces what collected in it with
// the application's name; step signals lose their level and are limited.
// The environment wrapper that issued the handle must outlive this object.
class AppCreatorWrapper : public QObject
{
    Q_OBJECT

public:
    // Empty without an environment, or when making the creator left an ERROR
    // or FATAL entry; the environment's entries are appended to `errors`.
    static std::shared_ptr<AppCreatorWrapper> create(EnvHandle handle, lvxqueryapi::LoggingLevels levelLimit,
                                                     lvxqueryapi::QueryAPIErrorList &errors, bool synchronous,
                                                     lvxqueryapi::LvxCancelToken::ptr_t cancelToken);

    bool createApplication(const QDir &templateDir, const QDir &bspDir, const QDir &parentDir, const QString &appName,
                           const QString &bspName, const std::optional<lvxqueryapi::SdkIdentity> &sdkIdentity);
    bool createApplication(const std::shared_ptr<const lvxqueryapi::AppItem> &appItem, const QDir &bspDir,
                           const QDir &parentDir, const QString &appName, const QString &bspName,
                           const std::optional<lvxqueryapi::SdkIdentity> &sdkIdentity);
    bool createApplication(const QDir &templateDir, const std::shared_ptr<const lvxqueryapi::BspItem> &bspItem,
                           const QDir &parentDir, const QString &appName, const QString &bspName,
                           const std::optional<lvxqueryapi::SdkIdentity> &sdkIdentity);
    bool createApplication(const std::shared_ptr<const lvxqueryapi::AppItem> &appItem,
                           const std::shared_ptr<const lvxqueryapi::BspItem> &bspItem, const QDir &parentDir,
                           const QString &appName, const QString &bspName,
                           const std::optional<lvxqueryapi::SdkIdentity> &sdkIdentity);
    // The answer comes as appStructureReady; its errors carry `userAppName`.
    bool requestAppStructure(const QDir &appDir, const std::optional<QString> &userAppName);

    std::shared_ptr<lvxqueryapi::IApplicationCreator> applicationCreator() const { return m_creator; }

signals:
    void applicationCreated(bool success);
    void streamStdout(const QString &msg);
    void streamStderr(const QString &msg);
    void startStep(const QString &step);
    void finishStep(const QString &step, bool success);
    void verboseOutput(const QString &step);
    void startingGitCommand(const QString &text);
    void finishedGitCommand(const QString &text, bool success);
    void appStructureReady(bool success, varentek::lvx::lvxqueryapi::AppStructure appStructure);
    void errorsOccurred(varentek::lvx::lvxqueryapi::QueryAPIErrorList errors,
                        std::optional<QString> userAppName) const;

protected:
    AppCreatorWrapper(std::shared_ptr<lvxqueryapi::IApplicationCreator> creator, EnvHandle handle,
                      lvxqueryapi::LoggingLevels levelLimit);

private slots:
    void slot_applicationCreated(bool success);
    void slot_appStructureReady(bool success, varentek::lvx::lvxqueryapi::AppStructure appStructure);

private:
    void connectCreator();
    lvxqueryapi::QueryAPIErrorList &environmentErrors() const;
    // Empties the environment's list, runs `operation` and announces what it
    // left there under `name`.
    template <typename Operation>
    bool bracket(const std::optional<QString> &name, Operation operation);
    void reportErrors(const lvxqueryapi::QueryAPIErrorList &errors, std::optional<QString> name);

    std::shared_ptr<lvxqueryapi::IApplicationCreator> m_creator;
    EnvHandle m_handle;
    lvxqueryapi::LoggingLevels m_levelLimit;
    std::optional<QString> m_userAppName;
    QString m_appName;
};

} // namespace varentek::lvx::shared_toolkit
