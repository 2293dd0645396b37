// The early-access check at the end of a load: with an early-access pack
// enabled, an application that requests nothing of it may not open.
#include "queryapi/app/appinfo.h"
#include "queryapi/app/projectinfo.h"
#include "queryapi/environment/lumivexenv.h"
#include "queryapi/manifestdb/manifestdbmaker.h"
#include "queryapi/queryapierror.h"
#include "queryapi/settings/isettings.h"
#include "queryapi/settings/settingids.h"
#include "support/queryapi/errorlines.h"
#include "support/queryapi/manifestdbbuilders.h"
#include "support/queryapi/projectfixture.h"
#include "support/queryapi/scopedenvironment.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSignalSpy>

using namespace varentek::lvx::lvxqueryapi;

namespace {

enum class Db { None, WithoutEarlyAccess, WithEarlyAccess, EarlyAccessApplicationOnly };

struct Case
{
    const char *name;
    // Per project, the "repository#commit" of each request.
    QList<QStringList> projects;
    Db db = Db::WithEarlyAccess;
    QString enabledPack = QStringLiteral("eap-x");
    QString checkOnLoad = QStringLiteral("Turn On");
    OperatingMode mode = onlineMode;
    LoadFlags loaded = LoadFlags::APP_INFO | LoadFlags::MANIFEST_DATA;
    bool passes = false;
};

const QString earlyAccessMessage = QStringLiteral(
    "FATAL:The project being opened does not contain assets associated with the active EAP. To open this project, "
    "disable the active EAP.");

// "lib" has a system version 1.0.0 and an early-access version 2.0.0; "other"
// only a system version. With EarlyAccessApplicationOnly the early-access
// version is an application's instead of the library's.
std::shared_ptr<ManifestDbMaker> makeDb(Db kind)
{
    if (kind == Db::None)
        return nullptr;
    auto db = std::make_shared<ManifestDbMaker>(Version(u"5.50.0"));
    lvxtest::DbGroup lib(lvxtest::GroupKind::Library, "lib", "https://h/lib", 0,
                         {"release-v1.0.0", "release-v2.0.0"});
    lib.sourceKinds = {ManifestSource::System,
                       kind == Db::WithEarlyAccess ? ManifestSource::EarlyAccessPack : ManifestSource::System};
    db->addGroup(lvxtest::makeDbGroup(lib), 2);
    db->addGroup(lvxtest::makeDbGroup({lvxtest::GroupKind::Board, "other", "https://h/other"}), 2);
    if (kind == Db::EarlyAccessApplicationOnly) {
        lvxtest::DbGroup app(lvxtest::GroupKind::Application, "app", "https://h/app");
        app.sourceKinds = {ManifestSource::EarlyAccessPack};
        db->addGroup(lvxtest::makeDbGroup(app), 2);
    }
    return db;
}

TEST(EarlyAccessOnLoad, AnApplicationMustRequestAnAssetOfTheEnabledPack)
{
    const QStringList systemOnly{"lib#release-v1.0.0", "other#release-v1.0.0"};
    const QStringList withEarlyAccess{"lib#release-v2.0.0"};
    const Case cases[] = {
        {.name = "only system versions requested", .projects = {systemOnly}},
        {.name = "an early-access version requested", .projects = {systemOnly, withEarlyAccess}, .passes = true},
        {.name = "a version the database does not know", .projects = {{"lib#release-v3.0.0", "gone#release-v1.0.0"}}},
        {.name = "an application without projects", .projects = {}},
        {.name = "the setting's text in another letter case", .projects = {systemOnly}, .checkOnLoad = "tURN oN"},
        {.name = "the check turned off", .projects = {systemOnly}, .checkOnLoad = "Turn Off", .passes = true},
        {.name = "no early-access pack enabled", .projects = {systemOnly}, .enabledPack = "", .passes = true},
        {.name = "operating mode 3", .projects = {systemOnly}, .mode = OperatingMode(3), .passes = true},
        {.name = "local content", .projects = {systemOnly}, .mode = localContentMode},
        {.name = "special application data",
         .projects = {systemOnly},
         .loaded = LoadFlags::APP_INFO | LoadFlags::APP_INFO_SPECIAL | LoadFlags::MANIFEST_DATA,
         .passes = true},
        {.name = "no application data", .projects = {systemOnly}, .loaded = LoadFlags::MANIFEST_DATA, .passes = true},
        {.name = "no early-access entries in the database",
         .projects = {systemOnly},
         .db = Db::WithoutEarlyAccess,
         .passes = true},
        {.name = "no manifest database", .projects = {systemOnly}, .db = Db::None, .passes = true},
        // Every early-access entry counts, not only boards and libraries.
        {.name = "only an application from the early-access pack",
         .projects = {systemOnly},
         .db = Db::EarlyAccessApplicationOnly},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lvxtest::ScopedEnvironment variables;
        variables.unset("LVX_ENABLE_EARLY_ACCESS");
        lvxtest::ProjectFixture fixture;
        auto *env = dynamic_cast<LumivexEnv *>(fixture.environment());
        ASSERT_TRUE(env);

        for (qsizetype p = 0; p < c.projects.size(); ++p) {
            const QString dir = QStringLiteral("p%1").arg(p);
            for (const QString &request : c.projects.at(p)) {
                const QStringList parts = request.split('#');
                fixture.writeFile(dir + "/deps/" + parts.first() + ".lvx",
                                  lvxtest::ProjectFixture::localRequest(parts.first(), parts.last()));
            }
            QueryAPIErrorList scanErrors;
            ASSERT_TRUE(fixture.addProject(dir)->createDepsDir(scanErrors, {}, {}))
                << lvxtest::errorLines(scanErrors).join('\n').toStdString();
            ASSERT_EQ(fixture.app()->projects().at(p)->requests().size(), c.projects.at(p).size());
        }

        ASSERT_TRUE(env->settings()->setValue(settingid::EnabledEarlyAccessPack, c.enabledPack));
        ASSERT_TRUE(env->settings()->setValue(settingid::CheckEarlyAccessOnAppLoad, c.checkOnLoad));
        env->setOperatingMode(c.mode);
        env->setAppInfo(fixture.app());
        env->setManifestDb(makeDb(c.db));
        env->recordLoaded(c.loaded);
        env->clearErrors();

        QSignalSpy ready(env, &ILumivexEnv::dataReady);
        QSignalSpy failed(env, &ILumivexEnv::dataLoadError);
        // Everything stands loaded: the request ends at once with the check.
        EXPECT_EQ(env->loadEnvironmentData(LoadFlags::SYNCHRONOUS), c.passes);
        EXPECT_EQ(ready.size(), c.passes ? 1 : 0);
        EXPECT_EQ(failed.size(), c.passes ? 0 : 1);
        const QStringList failures = lvxtest::errorLines(env->errors()).filter(QRegularExpression("^(ERROR|FATAL):"));
        EXPECT_EQ(failures.join('\n').toStdString(), c.passes ? "" : earlyAccessMessage.toStdString());
    }
}

} // namespace
