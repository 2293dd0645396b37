#pragma once

#include "queryapi/environment/environmentfactory.h"
#include "support/queryapi/temporaryhome.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

namespace varentek::lvx::lvxqueryapi {
class AppInfo;
class ILumivexEnv;
class ProjectInfo;
} // namespace varentek::lvx::lvxqueryapi

namespace lvxtest {

// An application folder "app" in a temporary home, the tools environment
// made from `args` ("%H" stands for the home) and the application's
// information, with projects laid out as the loader would set them up.
// `variables` are set for the environment's making ("%H" in a value too),
// e.g. to open the library log.
class ProjectFixture
{
public:
    explicit ProjectFixture(const QStringList &args = {QStringLiteral("prog")},
                            const QMap<QByteArray, QString> &variables = {});
    ~ProjectFixture();

    // Null when the environment could not be made.
    varentek::lvx::lvxqueryapi::ILumivexEnv *environment() const { return m_environment.get(); }
    TemporaryHome &home() { return m_home; }
    const std::shared_ptr<varentek::lvx::lvxqueryapi::AppInfo> &app() const { return m_app; }

    // Absolute path of `relative` inside the application folder.
    QString path(const QString &relative = QString()) const;
    // Writes a file below the application folder, making the folders above.
    QString writeFile(const QString &relative, const QByteArray &content = QByteArray()) const;
    QString makeDir(const QString &relative) const;
    // A link at `relative` pointing to `target` (taken as given).
    QString makeLink(const QString &relative, const QString &target) const;

    // A project in the application folder `relative` ("" for the application
    // folder itself), added to the application: libs in "libs", deps in
    // "deps", boards in the application's "bsps", global content in the
    // home's "global", target KIT_A.
    std::shared_ptr<varentek::lvx::lvxqueryapi::ProjectInfo> addProject(const QString &relative,
                                                                        int applicationKind = 2,
                                                                        bool isApplicationDir = false);

    // The line of a request file for a local asset `name`.
    static QByteArray localRequest(const QString &name, const QString &commit = QStringLiteral("release-v1.0.0"));

private:
    TemporaryHome m_home;
    varentek::lvx::lvxqueryapi::EnvironmentPtr m_environment;
    std::shared_ptr<varentek::lvx::lvxqueryapi::AppInfo> m_app;
};

} // namespace lvxtest
