/*
 * Tests the settings store against a real file in a temporary home folder. A test usually prepares
 * file or environment, builds a store, whose registration of settings already reads the file, and
 * then compares values, their sources, the file's bytes and the reported errors. Helpers write the
 * file as a second program would and control its time stamp, because the store goes by time and
 * size when it decides whether to read again. Writing gets the most attention: foreign content has
 * to survive, and a refused or failed write has to leave file and value as they were.
 */
#include "queryapi/contentlocations.h"
#include "queryapi/logger.h"
#include "queryapi/queryapierror.h"
#include "queryapi/settings/settingids.h"
#include "queryapi/settings/settings.h"
#include "queryapi/settings/standardsettings.h"
#include "queryapi/wholefileread.h"

#include "support/queryapi/filesizelimit.h"
#include "support/queryapi/refusedfiles.h"
#include "support/queryapi/temporaryhome.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QScopeGuard>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

using namespace varentek::lvx::lvxqueryapi;
namespace id = varentek::lvx::lvxqueryapi::settingid;

namespace {

// Every test runs against a fresh temporary HOME with TEST_SETTINGS_FILE
// pointing inside it and no setting override in the environment.
class SettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without a usable folder the tests could reach the real settings, so a failed assertion
        // here keeps the test body from running.
        ASSERT_TRUE(home.isValid());
        settingsPath = home.useSettingsFile();
    }

    // Built on the first call and kept from then on, so a test has to set variables, and the file
    // it wants found at the start, before it calls this. Calls after the first return the same
    // store with the values it has gathered.
    Settings &store()
    {
        if (!m_store) {
            logger = std::make_unique<Logger>();
            m_store = makeStore(errors, *logger);
        }
        return *m_store;
    }

    // A store with the standard settings that never waits.
    static std::unique_ptr<Settings> makeStore(QueryAPIErrorList &storeErrors, Logger &storeLogger)
    {
        auto store = std::make_unique<Settings>(&storeErrors, &storeLogger);
        // With no waiting, a held lock or a failing write is answered at once and the tests stay
        // quick. Both are set before the registration below, which already works with the file.
        store->setLockTimeout(std::chrono::milliseconds(0));
        store->setWriteRetryDelay(std::chrono::milliseconds(0));
        // Registering reads the settings file, so errors of a broken file are in the list as soon
        // as this returns.
        registerStandardSettings(*store);
        return store;
    }

    // Writes the settings file as another tool would, dated after every
    // earlier write so that the store sees a change.
    void writeSettingsFile(const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(settingsPath).absolutePath());
        QFile file(settingsPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        // The bytes have to be out before the time is set: a flush on closing would write them
        // afterwards and move the modification time back to the present.
        ASSERT_TRUE(file.flush());
        ASSERT_TRUE(file.setFileTime(nextFileTime(), QFileDevice::FileModificationTime));
    }

    // Dates the file as another tool's write might leave it.
    void setFileTime(const QDateTime &time)
    {
        // ReadWrite keeps the content; WriteOnly alone would truncate the file on opening.
        QFile file(settingsPath);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
    }

    // How often the store has read the file, by its log.
    int readsLogged() const
    {
        // Counts a fixed line of the log, so it needs a test that has directed the log to this
        // file at a sufficient level before its Logger was made. A log that cannot be opened gives
        // -1, which no real count equals.
        QFile log(home.filePath("query.log"));
        return log.open(QIODevice::ReadOnly) ? int(log.readAll().count("Reading the settings file.")) : -1;
    }

    // The step grows by ten seconds with each call: the first write is dated 10 s ahead, the
    // second 20 s, so a later write has the later time even when both happen within the same clock
    // tick.
    QDateTime nextFileTime()
    {
        m_fileTimeStep += 10;
        return QDateTime::currentDateTimeUtc().addSecs(m_fileTimeStep);
    }

    // A missing file gives empty bytes as well, so a test that must tell the two apart checks for
    // the file separately.
    QByteArray fileBytes() const
    {
        QFile file(settingsPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Bytes that are no JSON object come out as an empty object, so the look-ups built on this
    // find nothing instead of failing.
    QJsonObject fileObject() const { return QJsonDocument::fromJson(fileBytes()).object(); }
    QJsonObject lvxObject() const { return fileObject().value("lvx").toObject(); }

    // Compares the whole message, not a part of it, so a changed wording or path makes it false.
    bool hasError(const QString &text) const
    {
        for (const QueryAPIError &e : errors) {
            if (QString::fromUtf8(e.what()) == text)
                return true;
        }
        return false;
    }

    QString errorTexts() const
    {
        QStringList texts;
        for (const QueryAPIError &e : errors)
            texts.append(QString::fromUtf8(e.what()));
        return texts.join('\n');
    }

    // Members are destroyed in reverse order, so the folder, declared first, outlives the store
    // and the logger that use files in it.
    lvxtest::TemporaryHome home;
    QString settingsPath;
    QueryAPIErrorList errors;
    std::unique_ptr<Logger> logger;

private:
    // Declared after errors and logger, whose addresses it was given, so that it is destroyed
    // before them.
    std::unique_ptr<Settings> m_store;
    int m_fileTimeStep = 0;
};

} // namespace

TEST_F(SettingsTest, DefaultsWithoutFileOrOverrides)
{
    Settings &s = store();
    const QList<SettingDefinition> all = s.definitions();
    QList<int> ids;
    for (const SettingDefinition &d : all)
        ids.append(d.id());
    // The ids run from 0 to 16 without 8; other tests use that gap as an unknown id.
    EXPECT_EQ(ids, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16}));
    EXPECT_FALSE(s.hasSetting(8));

    for (const SettingDefinition &d : all) {
        SCOPED_TRACE(d.key().toStdString());
        const QVariant v = s.value(d.id());
        EXPECT_EQ(v.metaType(), QMetaType::fromType<QString>());
        EXPECT_EQ(v.toString(), d.defaultText());
        EXPECT_EQ(s.valueSource(d.id()), SettingSource());
        // With no variable set, the tools paths are the one setting that is read-only from the
        // start.
        EXPECT_EQ(d.isReadOnly(), d.id() == id::ToolsPaths);
        EXPECT_FALSE(d.extraFlag());
    }

    struct Case
    {
        int id;
        QString value;
    };
    // The loop above compares each value with its own definition's default, which would hold for a
    // wrong default too; these rows pin the texts themselves.
    const Case defaults[] = {
        {id::OperatingMode, "direct"},
        {id::ProxyMode, "direct"},
        {id::ProxyServer, ""},
        {id::LocalContentPath, defaultLocalContentDir()},
        {id::GlobalContentPath, defaultGlobalContentDir()},
        {id::ManifestLocPath, defaultManifestLocPath()},
        {id::ToolsPaths, ""},
        {id::GitSafeDirectory, "Turn On"},
        {id::CheckEarlyAccessOnAppLoad, "Turn On"},
    };
    for (const Case &c : defaults) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(s.value(c.id).toString(), c.value);
    }
    EXPECT_TRUE(defaultLocalContentDir().endsWith("/.lumivex/lcs"));
    EXPECT_TRUE(defaultGlobalContentDir().endsWith("/.lumivex/global"));
    EXPECT_TRUE(defaultManifestLocPath().endsWith("/.lumivex/manifest.loc"));

    EXPECT_EQ(s.choices(id::GitSafeDirectory), (QStringList{"Turn On", "Turn Off"}));
    EXPECT_EQ(s.choices(id::SystemManifestUrl).size(), 2);
    EXPECT_EQ(s.definition(id::EnabledEarlyAccessPack).type(), 2);
    EXPECT_FALSE(s.definition(id::ToolsPaths).note().isEmpty());
    EXPECT_EQ(s.keyOf(id::ManifestLocPath), "manifest_loc_path");
    EXPECT_TRUE(errors.isEmpty()) << errorTexts().toStdString();
    // Building a store and reading defaults must not create the file.
    EXPECT_FALSE(QFile::exists(settingsPath));
}

// Values keep the type they have in JSON: a number arrives as a double, so 3 is compared with 3.0,
// and true stays a boolean. Defaults, in contrast, are texts.
TEST_F(SettingsTest, ReadsStringsNumbersAndBooleansFromTheFile)
{
    writeSettingsFile(R"({"lvx": {"proxy_mode": "manual", "sdk_version": 3,
                                  "check_eap_on_app_load": true, "tools_paths": "/from/file"}})");
    Settings &s = store();
    const SettingSource fromFile{SettingSource::File, settingsPath};

    EXPECT_EQ(s.value(id::ProxyMode), QVariant(QString("manual")));
    EXPECT_EQ(s.value(id::SdkVersion), QVariant(3.0));
    EXPECT_EQ(s.value(id::CheckEarlyAccessOnAppLoad), QVariant(true));
    EXPECT_EQ(s.valueSource(id::ProxyMode), fromFile);
    EXPECT_EQ(s.valueSource(id::SdkVersion), fromFile);
    // tools_paths is never read from the file.
    EXPECT_EQ(s.value(id::ToolsPaths).toString(), "");
    EXPECT_EQ(s.valueSource(id::ToolsPaths), SettingSource());
    EXPECT_EQ(s.valueSource(id::SdkId), SettingSource());
    EXPECT_TRUE(errors.isEmpty()) << errorTexts().toStdString();
}

TEST_F(SettingsTest, MemberOfWrongTypeBlocksTheWholeRead)
{
    // The store is built while no file exists, so it holds the defaults, and what is checked below
    // comes from the read that value() triggers.
    Settings &s = store();
    writeSettingsFile(R"({"lvx": {"proxy_mode": "manual", "sdk_version": 3, "proxy_server": null}})");
    // The good members of the file are not taken either: both settings stay at their defaults, and
    // the source does not name the file.
    EXPECT_EQ(s.value(id::ProxyMode).toString(), "direct");
    EXPECT_EQ(s.value(id::SdkVersion).toString(), "");
    EXPECT_EQ(s.valueSource(id::ProxyMode), SettingSource());
    EXPECT_TRUE(hasError("Invalid settings type for setting 'proxy_server'. It must be a string, double, or boolean."));
    // Several look-ups, one error: the file is not read again while it stays unchanged.
    EXPECT_EQ(errors.errorCount(), 1);
}

// Following a change also means noticing what is gone: a key dropped from the file loses the file
// as its source, though the value last read stays.
TEST_F(SettingsTest, FollowsChangesByOtherTools)
{
    writeSettingsFile(R"({"lvx": {"sdk_id": "kit", "proxy_mode": "manual"}})");
    Settings &s = store();
    EXPECT_EQ(s.value(id::SdkId).toString(), "kit");

    // Another tool drops sdk_id and changes proxy_mode.
    writeSettingsFile(R"({"lvx": {"proxy_mode": "system"}})");
    EXPECT_EQ(s.value(id::ProxyMode).toString(), "system");
    EXPECT_EQ(s.value(id::SdkId).toString(), "kit"); // kept, but no longer from the file
    EXPECT_EQ(s.valueSource(id::SdkId), SettingSource());
}

// Another tool's write is read and announced whenever its time or size
// differs from what the store saw: a clock set back dates it earlier, and a
// coarse clock gives two writes within one tick the same time.
TEST_F(SettingsTest, AnyChangeOfTimeOrSizeIsReadAndAnnounced)
{
    // The log is what readsLogged() counts, so file and level are set before the first Logger of
    // the test is made.
    home.environment().set("LVX_QUERY_API_LOG_FILE", home.filePath("query.log"));
    home.environment().set("LVX_QUERY_API_LOG_LEVEL", "9");
    const QByteArray ours = R"({"lvx": {"sdk_id": "kit-a"}})";
    struct Case
    {
        const char *name;
        bool afterOurWrite; // else after our read
        qint64 shiftMs;     // their time from the one the store saw
        QByteArray theirs;
        QString read;
    };
    // Each row isolates one sign of change. "kit-b" is as long as "kit-a", so in the same-size row
    // the time alone differs; "kit-bb" is longer while the time is shifted by 0, so there the size
    // alone has to give the change away.
    const Case cases[] = {
        {"an hour later", false, 3600 * 1000, R"({"lvx": {"sdk_id": "kit-b"}})", "kit-b"},
        {"an hour earlier, same size", false, -3600 * 1000, R"({"lvx": {"sdk_id": "kit-b"}})", "kit-b"},
        {"an hour earlier, after our write", true, -3600 * 1000, R"({"lvx": {"sdk_id": "kit-b"}})", "kit-b"},
        {"same time, another size", false, 0, R"({"lvx": {"sdk_id": "kit-bb"}})", "kit-bb"},
        {"same time as our write, another size", true, 0, R"({"lvx": {"sdk_id": "kit-bb"}})", "kit-bb"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeSettingsFile(ours);
        QueryAPIErrorList localErrors;
        Logger localLogger;
        const std::unique_ptr<Settings> s = makeStore(localErrors, localLogger);
        ASSERT_EQ(s->value(id::SdkId).toString(), "kit-a");
        if (c.afterOurWrite) {
            // Besides writing the file, this makes the store note the time and size of its own
            // write, which the rows marked afterOurWrite are then measured against.
            ASSERT_TRUE(s->setValue(id::SdkVersion, QString("2.0")));
            // Our own write is not read back.
            const int reads = readsLogged();
            s->value(id::SdkId);
            EXPECT_EQ(readsLogged(), reads);
        }
        const QDateTime seen = QFileInfo(settingsPath).lastModified();
        int notices = 0;
        // Connected this late so that the counter starts after the store's own read and write.
        QObject::connect(s.get(), &ISettings::settingsChanged, [&notices] { ++notices; });

        writeSettingsFile(c.theirs);
        // Has to follow the write, which dates the file itself; the other order would lose the
        // time wanted by the row.
        setFileTime(seen.addMSecs(c.shiftMs));
        // Called directly instead of waiting for a folder notification, so the test does not
        // depend on when the system delivers one.
        s->onDirectoryChanged();
        EXPECT_EQ(notices, 1);
        EXPECT_EQ(s->value(id::SdkId).toString(), c.read);
        // The same state is announced once: a second call with the file unchanged adds no notice.
        s->onDirectoryChanged();
        EXPECT_EQ(notices, 1);
        EXPECT_TRUE(localErrors.isEmpty());
    }
}

// A file that cannot be taken in is parsed once, registration included, and
// again only once it changes: a large one would otherwise be parsed at every
// look-up.
TEST_F(SettingsTest, FileThatFailedIsReadAgainOnlyOnceItChanges)
{
    home.environment().set("LVX_QUERY_API_LOG_FILE", home.filePath("query.log"));
    home.environment().set("LVX_QUERY_API_LOG_LEVEL", "9");
    struct Case
    {
        const char *name;
        QByteArray content;
        QByteArray changed; // another size, the same time
    };
    const Case cases[] = {
        {"not JSON", R"({"lvx": {"sdk_id": )", R"({"lvx": {"sdk_id": "k)"},
        {"an empty object", "{}", "{ }"},
        // The first setting registered, so that no registration takes the file in.
        {"a member of the wrong type", R"({"lvx": {"operating_mode": null}})",
         R"({"lvx": {"operating_mode": [1]}})"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row counts reads from zero, so the previous row's log goes before a new Logger is
        // made.
        QFile::remove(home.filePath("query.log"));
        writeSettingsFile(c.content);
        QueryAPIErrorList localErrors;
        Logger localLogger;
        const std::unique_ptr<Settings> s = makeStore(localErrors, localLogger);
        // Fifty rounds of look-up, choices and renewed registration must not add a single read to
        // the one made while the store was built.
        for (int i = 0; i < 50; ++i) {
            EXPECT_EQ(s->value(id::SdkId).toString(), "");
            s->choices(id::GitSafeDirectory);
            s->registerDefinition(s->definition(id::SdkVersion));
        }
        EXPECT_EQ(readsLogged(), 1);

        const QDateTime seen = QFileInfo(settingsPath).lastModified();
        writeSettingsFile(c.changed);
        // Puts the old time back, so the size is the one sign left: "{}" has two bytes and "{ }"
        // three. The file is read a second time, fails again and is then left alone as before.
        setFileTime(seen);
        for (int i = 0; i < 50; ++i)
            s->value(id::SdkId);
        EXPECT_EQ(readsLogged(), 2);

        // A failure does not last: a changed file that can be taken in is read once more and its
        // value used.
        writeSettingsFile(R"({"lvx": {"sdk_id": "kit"}})");
        EXPECT_EQ(s->value(id::SdkId).toString(), "kit");
        EXPECT_EQ(readsLogged(), 3);
    }
}

TEST_F(SettingsTest, EnvironmentOverrides)
{
    struct Case
    {
        QList<std::pair<const char *, QString>> variables;
        int id;
        QString value;
        const char *source;
    };
    // For LVX_USE_LOCAL_CONTENT, "true" in whatever case becomes "local", while another text such
    // as "yes" passes through unchanged. Where a setting has two variables, TEST_LCS_DIR comes
    // before LVX_LOCAL_CONTENT_PATH, and an empty first one gives way to the second. The source
    // names the variable that won.
    const Case cases[] = {
        {{{"LVX_USE_LOCAL_CONTENT", "true"}}, id::OperatingMode, "local", "LVX_USE_LOCAL_CONTENT"},
        {{{"LVX_USE_LOCAL_CONTENT", "TrUe"}}, id::OperatingMode, "local", "LVX_USE_LOCAL_CONTENT"},
        {{{"LVX_USE_LOCAL_CONTENT", "local"}}, id::OperatingMode, "local", "LVX_USE_LOCAL_CONTENT"},
        {{{"LVX_USE_LOCAL_CONTENT", "yes"}}, id::OperatingMode, "yes", "LVX_USE_LOCAL_CONTENT"},
        {{{"TEST_LCS_DIR", "/a"}, {"LVX_LOCAL_CONTENT_PATH", "/b"}}, id::LocalContentPath, "/a", "TEST_LCS_DIR"},
        {{{"TEST_LCS_DIR", ""}, {"LVX_LOCAL_CONTENT_PATH", "/b"}}, id::LocalContentPath, "/b",
         "LVX_LOCAL_CONTENT_PATH"},
        {{{"ZvRemoteManifestOverride", "file:///m.xml"}}, id::SystemManifestUrl, "file:///m.xml",
         "ZvRemoteManifestOverride"},
        {{{"LVX_ENABLE_EARLY_ACCESS", "eap"}}, id::EnabledEarlyAccessPack, "eap", "LVX_ENABLE_EARLY_ACCESS"},
        {{{"ZV_GETLIBS_GLOBAL_PATH", "/g"}}, id::GlobalContentPath, "/g", "ZV_GETLIBS_GLOBAL_PATH"},
        {{{"ZvManifestLocOverride", "/m.loc"}}, id::ManifestLocPath, "/m.loc", "ZvManifestLocOverride"},
        {{{"ZV_TOOLS_PATHS", "/t1 /t2"}}, id::ToolsPaths, "/t1 /t2", "ZV_TOOLS_PATHS"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source);
        // Lives for one row, so that a row's variables do not reach the next.
        lvxtest::ScopedEnvironment env;
        for (const auto &[name, value] : c.variables)
            env.set(name, value);
        errors.clear();
        QueryAPIErrorList localErrors;
        Logger localLogger;
        // Made after the variables are set, since registration is where an override is picked up.
        // No lock or retry times are needed, as this test writes nothing.
        Settings s(&localErrors, &localLogger);
        registerStandardSettings(s);
        const QVariant v = s.value(c.id);
        EXPECT_EQ(v.metaType(), QMetaType::fromType<QString>());
        EXPECT_EQ(v.toString(), c.value);
        EXPECT_EQ(s.valueSource(c.id), (SettingSource{SettingSource::Environment, c.source}));
        EXPECT_TRUE(s.definition(c.id).isReadOnly());
    }
}

TEST_F(SettingsTest, OverriddenSettingIsReadOnlyAndNeverWritten)
{
    writeSettingsFile(R"({"lvx": {"enabled_eap": "from-file", "sdk_version": 2}})");
    home.environment().set("LVX_ENABLE_EARLY_ACCESS", "from-env");
    Settings &s = store();
    EXPECT_EQ(s.value(id::EnabledEarlyAccessPack).toString(), "from-env");

    // The refusal goes by the definition's read-only state, and the message uses the setting's
    // display name, not its key in the file.
    EXPECT_FALSE(s.setValue(id::EnabledEarlyAccessPack, QString("other")));
    EXPECT_TRUE(hasError("Failed to set the value for setting 'Enabled EAP': It is readonly"));

    ASSERT_TRUE(s.setValue(id::ProxyMode, QString("manual")));
    const QJsonObject lvx = lvxObject();
    // Writing another setting must leave the file's own value in place; the overriding text from
    // the environment must not leak into the file.
    EXPECT_EQ(lvx.value("enabled_eap").toString(), "from-file");
    EXPECT_EQ(lvx.value("proxy_mode").toString(), "manual");
    // The number stays a number when the file is written again, and does not turn into text.
    EXPECT_EQ(lvx.value("sdk_version").toDouble(), 2.0);
    EXPECT_EQ(s.value(id::ProxyMode).toString(), "manual");

    // Read-only stays, even once the variable is gone.
    home.environment().unset("LVX_ENABLE_EARLY_ACCESS");
    EXPECT_FALSE(s.setValue(id::EnabledEarlyAccessPack, QString("other")));
}

TEST_F(SettingsTest, ToolsPathsCannotBeSet)
{
    Settings &s = store();
    EXPECT_FALSE(s.setValue(id::ToolsPaths, QString("/tools")));
    EXPECT_TRUE(hasError("Failed to set the value for setting 'Tools Paths': It is readonly"));
    // The refusal comes before the file is touched, so none is created.
    EXPECT_FALSE(QFile::exists(settingsPath));
}

// The store owns neither the whole file nor all of "lvx": foreign members at the top and unknown
// keys inside "lvx" have to come through a write unchanged.
TEST_F(SettingsTest, WriteKeepsOtherToolsSettings)
{
    writeSettingsFile(R"({"other_tool": {"theme": "dark"}, "version": 4,
                          "lvx": {"proxy_mode": "direct", "future_key": [1, 2]}})");
    Settings &s = store();
    ASSERT_TRUE(s.setValue(id::ProxyServer, QString("proxy.example:3128"))) << errorTexts().toStdString();

    const QJsonObject root = fileObject();
    EXPECT_EQ(root.value("other_tool").toObject().value("theme").toString(), "dark");
    EXPECT_EQ(root.value("version").toInt(), 4);
    const QJsonObject lvx = root.value("lvx").toObject();
    EXPECT_EQ(lvx.value("future_key").toArray().size(), 2);
    EXPECT_EQ(lvx.value("proxy_server").toString(), "proxy.example:3128");
    EXPECT_EQ(lvx.value("proxy_mode").toString(), "direct");

    // A setting another tool wrote meanwhile survives our next write.
    QJsonObject changed = root;
    // QJsonObject is a value type, so inserting into this copy does not change root; the altered
    // member has to be put back into the document below.
    QJsonObject changedLvx = lvx;
    changedLvx.insert("sdk_id", "their-kit");
    changed.insert("lvx", changedLvx);
    writeSettingsFile(QJsonDocument(changed).toJson());
    ASSERT_TRUE(s.setValue(id::ProxyMode, QString("manual")));
    EXPECT_EQ(lvxObject().value("sdk_id").toString(), "their-kit");
    EXPECT_EQ(lvxObject().value("proxy_mode").toString(), "manual");
    // The key was taken in during the write, so the store now reports it too and does not merely
    // preserve it in the file.
    EXPECT_EQ(s.value(id::SdkId).toString(), "their-kit");
}

// Another tool's write may leave the file with the time stamp the store last
// saw (a coarse clock, two writes within one tick). The store must still read
// the file under the lock before it writes, or it puts its stale values back.
TEST_F(SettingsTest, WriteNeverPutsStaleValuesBack)
{
    writeSettingsFile(R"({"lvx": {"proxy_mode": "direct"}})");
    Settings &ours = store();
    ASSERT_EQ(ours.value(id::SdkId).toString(), "");
    const QDateTime seen = QFileInfo(settingsPath).lastModified();

    // A second store on the same file plays the other program, with its own error list and logger,
    // so errors of the two do not mix.
    QueryAPIErrorList theirErrors;
    Logger theirLogger;
    const std::unique_ptr<Settings> theirs = makeStore(theirErrors, theirLogger);
    const QDateTime beforeTheirWrite = QDateTime::currentDateTimeUtc().addSecs(-1);
    ASSERT_TRUE(theirs->setValue(id::SdkId, QString("their-kit")));
    // Gives the file the time our store last saw, so that the time stamp hides the foreign write.
    // If our store went by it and wrote from memory, sdk_id would be lost.
    setFileTime(seen);

    ASSERT_TRUE(ours.setValue(id::ProxyMode, QString("manual"))) << errorTexts().toStdString();
    EXPECT_EQ(lvxObject().value("sdk_id").toString(), "their-kit");
    EXPECT_EQ(lvxObject().value("proxy_mode").toString(), "manual");
    EXPECT_EQ(ours.value(id::SdkId).toString(), "their-kit");

    // And the other way round: our write dated before their last one.
    ASSERT_TRUE(ours.setValue(id::SdkVersion, QString("2.0")));
    setFileTime(beforeTheirWrite);
    ASSERT_TRUE(theirs->setValue(id::ProxyServer, QString("proxy:3128")));
    EXPECT_EQ(lvxObject().value("sdk_version").toString(), "2.0");
    EXPECT_EQ(lvxObject().value("proxy_mode").toString(), "manual");
    EXPECT_EQ(lvxObject().value("sdk_id").toString(), "their-kit");
    EXPECT_EQ(lvxObject().value("proxy_server").toString(), "proxy:3128");
}

// A file the store cannot take in whole (here a member of the wrong type) may
// hold changes the store never saw: the write is refused and the file stays.
TEST_F(SettingsTest, FileWithMemberOfWrongTypeRefusesTheWrite)
{
    // Runs with a later time stamp and with the one already seen, as the refusal must not depend
    // on the time giving the change away.
    for (const bool keepTime : {false, true}) {
        SCOPED_TRACE(keepTime ? "time stamp kept" : "time stamp later");
        writeSettingsFile(R"({"lvx": {"proxy_mode": "direct"}})");
        // Both passes share the fixture's list; without clearing it, the messages of the first
        // pass would satisfy the checks of the second.
        errors.clear();
        Logger localLogger;
        const std::unique_ptr<Settings> s = makeStore(errors, localLogger);
        ASSERT_EQ(s->value(id::ProxyMode).toString(), "direct");
        const QDateTime seen = QFileInfo(settingsPath).lastModified();

        writeSettingsFile(R"({"lvx": {"proxy_mode": "direct", "sdk_id": "their-kit", "proxy_server": null}})");
        if (keepTime)
            setFileTime(seen);
        const QByteArray before = fileBytes();
        EXPECT_FALSE(s->setValue(id::ProxyMode, QString("manual")));
        EXPECT_EQ(fileBytes(), before);
        // The refused value must not linger in memory: the store goes back to what it held before.
        EXPECT_EQ(s->value(id::ProxyMode).toString(), "direct");
        EXPECT_TRUE(hasError("Invalid settings type for setting 'proxy_server'. It must be a string, double, or "
                             "boolean.")) << errorTexts().toStdString();
        EXPECT_TRUE(hasError("Unable to write the settings in file '" + settingsPath + "'"))
            << errorTexts().toStdString();
    }
}

TEST_F(SettingsTest, NewFileIsPrivateExistingFileKeepsItsMode)
{
    // Qt also reports rights of the current user, in the bits 0x0700, which depend on who runs the
    // test. The mask leaves them out, so just the file's own mode is compared.
    const QFileDevice::Permissions modeBits(0x7077); // owner, group, other
    Settings &s = store();
    ASSERT_TRUE(s.setValue(id::ProxyServer, QString("http://proxy:8080")));
    EXPECT_EQ(QFileInfo(settingsPath).permissions() & modeBits, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    ASSERT_TRUE(QFile::setPermissions(settingsPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                        | QFileDevice::ReadGroup));
    // The port differs from the one above on purpose of the check: an unchanged value would not be
    // written, and the kept mode would prove nothing.
    ASSERT_TRUE(s.setValue(id::ProxyServer, QString("http://proxy:8081")));
    EXPECT_EQ(QFileInfo(settingsPath).permissions() & modeBits,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
}

TEST_F(SettingsTest, UnchangedValueIsNotWritten)
{
    Settings &s = store();
    // Setting the value already in force succeeds, yet creates no file.
    EXPECT_TRUE(s.setValue(id::ProxyMode, QString("direct")));
    EXPECT_FALSE(QFile::exists(settingsPath));

    writeSettingsFile(R"({"lvx": {"proxy_mode": "manual"}})");
    const QByteArray before = fileBytes();
    const QDateTime time = QFileInfo(settingsPath).lastModified();
    // Compared with the value in the file, not with the default: the store first takes in "manual"
    // and then finds nothing to change. Bytes and time stamp together show that the file was not
    // rewritten with equal content.
    EXPECT_TRUE(s.setValue(id::ProxyMode, QString("manual")));
    EXPECT_EQ(fileBytes(), before);
    EXPECT_EQ(QFileInfo(settingsPath).lastModified(), time);
}

TEST_F(SettingsTest, BrokenFileIsNeverReplaced)
{
    struct Case
    {
        const char *name;
        QByteArray content;
        const char *errorStart;
    };
    const Case cases[] = {
        {"not JSON", "{\"lvx\": {\"proxy_mode\": ", "Error parsing the settings file '"},
        {"top level is an array", "[1, 2]", "Error parsing the settings file '"},
        {"a string", "\"lvx\"", "Error parsing the settings file '"},
        // Our member of another shape would be replaced by defaults.
        {"our member is an array", R"({"lvx": ["proxy_mode", "manual"], "other": {"k": 1}})",
         "Invalid settings type for member 'lvx'. It must be an object."},
        {"our member is a string", R"({"lvx": "proxy_mode=manual"})",
         "Invalid settings type for member 'lvx'. It must be an object."},
        {"our member is null", R"({"lvx": null})", "Invalid settings type for member 'lvx'. It must be an object."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The store starts without the last case's file: the first error is this case's.
        QFile::remove(settingsPath);
        QueryAPIErrorList localErrors;
        Logger localLogger;
        Settings s(&localErrors, &localLogger);
        s.setLockTimeout(std::chrono::milliseconds(0));
        s.setWriteRetryDelay(std::chrono::milliseconds(0));
        registerStandardSettings(s);
        // Written after registration, so the read that fails is the one made by value() below, and
        // its error is the first in the list.
        writeSettingsFile(c.content);

        EXPECT_EQ(s.value(id::ProxyMode).toString(), "direct");
        // Nothing of a broken file can be merged into a new one, so the write is refused;
        // replacing it would destroy what the other program had stored.
        EXPECT_FALSE(s.setValue(id::ProxyMode, QString("manual")));
        EXPECT_EQ(fileBytes(), c.content);
        EXPECT_EQ(s.value(id::ProxyMode).toString(), "direct");
        ASSERT_FALSE(localErrors.isEmpty());
        EXPECT_TRUE(QString::fromUtf8(localErrors[0].what()).startsWith(c.errorStart)) << localErrors[0].what();
        bool refused = false;
        // The refusal may come after errors of reading, so the list is searched for the exact
        // message instead of looking at one position.
        for (const QueryAPIError &e : localErrors)
            refused |= QString::fromUtf8(e.what()) == "Unable to write the settings in file '" + settingsPath + "'";
        EXPECT_TRUE(refused);
    }
}

TEST_F(SettingsTest, UnreadableFileIsNeverReplaced)
{
    QDir().mkpath(settingsPath); // a folder where the file should be
    Settings &s = store();
    // No look-up is needed for this error: the registration inside store() already tried to read
    // the path.
    EXPECT_TRUE(hasError("Cannot read '" + settingsPath + "': not a regular file")) << errorTexts().toStdString();
    EXPECT_FALSE(s.setValue(id::ProxyMode, QString("manual")));
    EXPECT_TRUE(QFileInfo(settingsPath).isDir());
    EXPECT_EQ(s.value(id::ProxyMode).toString(), "direct");
}

// What is not a regular file, or is too large, is refused by name at once
// and, like a broken file, never replaced.
TEST_F(SettingsTest, RefusedFilesAreNamedAndNeverReplaced)
{
    // Content that would be accepted in a plain file, as the end of the test shows; the refusals
    // are therefore due to the kind or size of the file.
    const QByteArray manual = R"({"lvx": {"proxy_mode": "manual"}})";
    for (const lvxtest::RefusedFile &refused : lvxtest::refusedFiles) {
        SCOPED_TRACE(refused.name);
        ASSERT_TRUE(refused.place(settingsPath, readcaps::stateFile, manual));
        const QFileInfo before(settingsPath);
        QueryAPIErrorList localErrors;
        Logger localLogger;
        const auto s = makeStore(localErrors, localLogger);
        EXPECT_EQ(s->value(id::ProxyMode).toString(), "direct");
        ASSERT_FALSE(localErrors.isEmpty());
        EXPECT_EQ(QString::fromUtf8(localErrors[0].what()), refused.error(settingsPath, readcaps::stateFile));
        EXPECT_FALSE(s->setValue(id::ProxyMode, QString("manual")));
        const QFileInfo after(settingsPath);
        EXPECT_EQ(after.isSymLink(), before.isSymLink());
        EXPECT_EQ(after.size(), before.size());
    }
    // writeSettingsFile() opens the path as it finds it, so what the last case left there has to
    // go first.
    QFile::remove(settingsPath);
    writeSettingsFile(manual);
    EXPECT_EQ(store().value(id::ProxyMode).toString(), "manual");
    EXPECT_TRUE(errors.isEmpty()) << errorTexts().toStdString();
}

// In contrast to a broken file, one that holds nothing has nothing to lose, so the write goes
// ahead.
TEST_F(SettingsTest, EmptyFileOrObjectIsNotReadButMayBeReplaced)
{
    for (const QByteArray &content : {QByteArray(""), QByteArray("{}"), QByteArray("  \n")}) {
        SCOPED_TRACE(content.toStdString());
        errors.clear();
        writeSettingsFile(content);
        // The same store serves all three rounds, so it meets the second and third content as a
        // change of the file.
        Settings &s = store();
        s.value(id::ProxyMode);
        EXPECT_EQ(errors.errorCount(), 1) << errorTexts().toStdString(); // reading reports it
        // The appended "x" makes the value differ in each round, as an unchanged one would be
        // accepted without a write: "direct" becomes "directx", then "directxx".
        ASSERT_TRUE(s.setValue(id::ProxyMode, s.value(id::ProxyMode).toString() + "x"));
        EXPECT_EQ(lvxObject().value("proxy_mode").toString(), s.value(id::ProxyMode).toString());
    }
}

TEST_F(SettingsTest, HeldLockRefusesTheWrite)
{
    writeSettingsFile(R"({"lvx": {"proxy_mode": "direct"}})");
    const QByteArray before = fileBytes();
    Settings &s = store();
    // The store locks the settings file through this same name, which is how two programs keep out
    // of each other's way.
    QLockFile otherTool(settingsPath + ".lock");
    ASSERT_TRUE(otherTool.lock());

    // The lock timeout of 0 set by makeStore() makes this return at once instead of waiting for
    // the holder.
    EXPECT_FALSE(s.setValue(id::ProxyMode, QString("manual")));
    EXPECT_TRUE(hasError("Failed to set the value for setting 'Proxy Mode': Unable to create lock file for the "
                         "settings file for writing ('" + settingsPath + "')"));
    EXPECT_EQ(fileBytes(), before);
    EXPECT_EQ(s.value(id::ProxyMode).toString(), "direct");

    otherTool.unlock();
    // The same call succeeds once the lock is free, so the earlier refusal left no lasting mark;
    // the lock file is gone again after the write.
    EXPECT_TRUE(s.setValue(id::ProxyMode, QString("manual")));
    EXPECT_FALSE(QFile::exists(settingsPath + ".lock"));
}

TEST_F(SettingsTest, FolderThatCannotBeMadeRefusesWrites)
{
    const QString blocker = home.filePath("blocker");
    // Creates an empty plain file where the settings folder would have to be, so making the folder
    // cannot succeed.
    QFile(blocker).open(QIODevice::WriteOnly);
    settingsPath = blocker + "/settings.json";
    // Replaces the path chosen in SetUp(), and has to come before store(), which reads the
    // variable.
    home.environment().set("TEST_SETTINGS_FILE", settingsPath);
    Settings &s = store();
    EXPECT_TRUE(hasError("Unable to create a directory (" + blocker + ") for storing the settings file. This may "
                         "cause issues during further operation of the program. Please create the directory "
                         "manually and restart the application."));
    // Registration goes through many settings, yet the folder is complained about once.
    EXPECT_EQ(errors.count(LoggingLevels::WARNING), 1);
    EXPECT_FALSE(s.setValue(id::SdkId, QString("kit")));
    EXPECT_EQ(s.value(id::SdkId).toString(), "");
}

TEST_F(SettingsTest, FailedWriteRestoresTheOldValue)
{
    // A link into a folder that does not exist: the lock works, the file cannot be read or written.
    QDir().mkpath(QFileInfo(settingsPath).absolutePath());
    ASSERT_TRUE(QFile::link(home.filePath("missing-folder/settings.json"), settingsPath));
    Settings &s = store();

    EXPECT_FALSE(s.setValue(id::SdkId, QString("kit")));
    EXPECT_EQ(s.value(id::SdkId).toString(), "");
    EXPECT_TRUE(hasError("Unable to write the settings in file '" + settingsPath + "'")) << errorTexts().toStdString();
    // The write must not create the link's missing target folder on its way.
    EXPECT_FALSE(QFile::exists(home.filePath("missing-folder")));
}

// The settings are written only as large as the store reads them back;
// past that the write is refused naming the file and the cap, at once (no
// second try), the file and the value as they were.
TEST_F(SettingsTest, WriteIsNoLargerThanTheFileIsReadBack)
{
    const QByteArray old = R"({"lvx": {"sdk_id": "old"}})";
    // Resets the file to the old value, tries one write with a new store and returns the value
    // that store then holds. Whether the write succeeded goes to the reference, so the caller can
    // check both.
    const auto storeWriting = [&](const QString &sdkId, bool &written) {
        writeSettingsFile(old);
        errors.clear();
        Logger localLogger;
        const std::unique_ptr<Settings> s = makeStore(errors, localLogger);
        written = s->setValue(id::SdkId, sdkId);
        return s->value(id::SdkId).toString();
    };
    // Read back by a store of this one setting: each setting registered
    // reads the file again.
    const SettingDefinition sdkIdDefinition = store().definition(id::SdkId);
    const auto readBack = [&] {
        Logger rereadLogger;
        QueryAPIErrorList rereadErrors;
        Settings reread(&rereadErrors, &rereadLogger);
        reread.setLockTimeout(std::chrono::milliseconds(0));
        reread.registerDefinition(sdkIdDefinition);
        EXPECT_TRUE(rereadErrors.isEmpty());
        return reread.value(id::SdkId).toString();
    };
    bool sized = false;
    storeWriting(QStringLiteral("s"), sized);
    ASSERT_TRUE(sized) << errorTexts().toStdString();
    // A one-character id measures the rest of the file: its size minus 1 is what the JSON around
    // the id takes up. The letter s needs one byte and no escaping, so each further letter adds
    // exactly one byte.
    const qint64 overhead = QFileInfo(settingsPath).size() - 1;
    // One byte below the cap, exactly at it and one above: the first two have to be written and
    // read back, the third refused.
    for (const qint64 past : {qint64(-1), qint64(0), qint64(1)}) {
        SCOPED_TRACE(past);
        // The length is cap + past - overhead, so the whole file comes to cap + past bytes.
        const QString sdkId(readcaps::stateFile + past - overhead, QLatin1Char('s'));
        bool written = false;
        const QString value = storeWriting(sdkId, written);
        if (past <= 0) {
            ASSERT_TRUE(written) << errorTexts().toStdString();
            EXPECT_EQ(QFileInfo(settingsPath).size(), readcaps::stateFile + past);
            // Writing at the cap is not enough; a new store has to be able to read the same file
            // again.
            EXPECT_EQ(readBack(), sdkId);
        } else {
            EXPECT_FALSE(written);
            EXPECT_EQ(value, "old");
            EXPECT_EQ(fileBytes(), old);
            EXPECT_EQ(errorTexts(), QStringLiteral("Unable to write the settings in file '%1': it would hold %2 bytes, "
                                                   "more than the %3 bytes it is read back with; the file is left as "
                                                   "it was")
                                        .arg(settingsPath, QString::number(readcaps::stateFile + 1),
                                             QString::number(readcaps::stateFile)));
            // Hidden files are listed too, so a temporary or lock file left behind would show up
            // beside the settings.
            EXPECT_EQ(QDir(QFileInfo(settingsPath).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                      QStringList{"settings.json"});
        }
    }
}

TEST_F(SettingsTest, WriteThatKeepsFailingLeavesTheFileWhole)
{
    struct Case
    {
        const char *name;
        qsizetype foreignSize; // another tool's member, to make the file large
    };
    // Qt buffers a small write and passes a large one straight through: a cut
    // must be caught, and its cause named, either way.
    const Case cases[] = {{"small file", 0}, {"file larger than Qt's write buffer", 64 * 1024}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject root{{"lvx", QJsonObject{{"sdk_id", "kit"}}}};
        if (c.foreignSize > 0)
            root.insert("other_tool", QString(c.foreignSize, 'o'));
        // Written before the size limit is set, since the large row's file is itself far above it.
        writeSettingsFile(QJsonDocument(root).toJson());
        const QByteArray before = fileBytes();
        errors.clear();
        Logger localLogger;
        const std::unique_ptr<Settings> s = makeStore(errors, localLogger);
        ASSERT_EQ(s->value(id::SdkId).toString(), "kit");
        {
            // Ends with the block, so the checks and the next row's preparation run without the
            // limit.
            lvxtest::FileSizeLimit limit(300); // room for the lock file, not for the settings
            ASSERT_TRUE(limit.isSet());
            EXPECT_FALSE(s->setValue(id::SdkId, QString("other-kit")));
        }
        // The value in memory goes back as well, not only the file.
        EXPECT_EQ(s->value(id::SdkId).toString(), "kit");
        EXPECT_EQ(fileBytes(), before);
        EXPECT_TRUE(hasError("Unable to write the settings in file '" + settingsPath + "'")) << errorTexts().toStdString();
        EXPECT_EQ(errors.count(LoggingLevels::DEBUG), 1) << errorTexts().toStdString(); // per attempt, listed once
        ASSERT_FALSE(errors.isEmpty());
        // Each attempt names the cause, not "Unknown error".
        EXPECT_EQ(errors[0].level(), LoggingLevels::DEBUG);
        // EFBIG is the system's error for a write past the size limit, so its text shows that the
        // real cause got through to the message.
        EXPECT_EQ(std::string(errors[0].what()),
                  std::string("Unable to write settings to temporary file: ") + std::strerror(EFBIG));
        EXPECT_EQ(QDir(QFileInfo(settingsPath).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{"settings.json"}); // no temporary file or lock left behind
    }
}

TEST_F(SettingsTest, UnknownSettings)
{
    Settings &s = store();
    EXPECT_FALSE(s.setValue(8, QString("x")));
    EXPECT_TRUE(hasError("Attempting to set an unknown setting."));
    EXPECT_FALSE(s.value(8).isValid());
    EXPECT_EQ(s.definition(8).id(), SettingDefinition::NoSettingId);
    EXPECT_EQ(s.keyOf(8), QString());
    // Choices for an unknown id are ignored and must not bring the setting into being.
    s.setChoices(8, {"a"});
    EXPECT_FALSE(s.hasSetting(8));

    s.setChoices(id::EnabledEarlyAccessPack, {"eap-one", "eap-two"});
    EXPECT_EQ(s.choices(id::EnabledEarlyAccessPack), (QStringList{"eap-one", "eap-two"}));
}

TEST_F(SettingsTest, ChangeNoticeIsThrottledAndSkipsOwnWrites)
{
    writeSettingsFile(R"({"lvx": {}})");
    Settings &s = store();
    int notices = 0;
    QObject::connect(&s, &ISettings::settingsChanged, [&notices] { ++notices; });

    // A write by the store itself changes time and size too, but the store remembers both and so
    // does not announce it to its own listeners.
    ASSERT_TRUE(s.setValue(id::ProxyMode, QString("manual")));
    s.onDirectoryChanged();
    EXPECT_EQ(notices, 0);

    QFile file(settingsPath);
    // Kept open for the whole loop to move the time stamp alone; ReadWrite leaves the content as
    // it is.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QDateTime t = QDateTime::currentDateTimeUtc().addSecs(5);
    // A change counts when it lies more than 200 ms from the time last announced, not from the one
    // last seen. After the notice at 0, 200 is too close and 201 counts. 350 is 149 ms past 201
    // and is skipped, though remembering it would make 402 too close; measured from 201, 402 is
    // 201 ms away and counts. Going back to -1000 counts, and -850 is again too near.
    struct Step
    {
        qint64 offsetMs;
        int notices;
    };
    // A time set back counts as much as a later one.
    const Step steps[] = {{0, 1}, {0, 1}, {150, 1}, {200, 1}, {201, 2}, {350, 2}, {402, 3}, {-1000, 4}, {-850, 4}};
    for (const Step &step : steps) {
        SCOPED_TRACE(step.offsetMs);
        ASSERT_TRUE(file.setFileTime(t.addMSecs(step.offsetMs), QFileDevice::FileModificationTime));
        s.onDirectoryChanged();
        EXPECT_EQ(notices, step.notices);
    }

    // A file that disappears is not announced as a change.
    QFile::remove(settingsPath);
    s.onDirectoryChanged();
    EXPECT_EQ(notices, 4);
}

TEST_F(SettingsTest, DefaultFileIsInTheHomeDotFolder)
{
    // Takes away the path given in SetUp(), so the store falls back to the home folder, which is
    // still the temporary one.
    home.environment().unset("TEST_SETTINGS_FILE");
    Settings &s = store();
    const QString expected = QDir(home.path()).absoluteFilePath(".lumivex/settings.json");
    EXPECT_EQ(s.filePath(), expected);
    // The folder is there before the first write: building the store makes it, while the file
    // follows with setValue().
    EXPECT_TRUE(QFileInfo(QDir(home.path()).absoluteFilePath(".lumivex")).isDir());
    ASSERT_TRUE(s.setValue(id::SdkId, QString("kit")));
    EXPECT_TRUE(QFile::exists(expected));
}

TEST_F(SettingsTest, ProxyIsNeverLogged)
{
    // The fullest logging used in these tests, set before the Logger exists, gives a leak the best
    // chance to show.
    home.environment().set("LVX_QUERY_API_LOG_FILE", home.filePath("query.log"));
    home.environment().set("LVX_QUERY_API_LOG_LEVEL", "9");
    Settings &s = store();
    const QString secret = "s3cr3t-pa55";
    // The first round goes through setValue() and value(), the one below through a file written by
    // another program, as both ways could put the text into the log.
    ASSERT_TRUE(s.setValue(id::ProxyServer, "http://user:" + secret + "@proxy:3128"));
    s.value(id::ProxyServer);

    writeSettingsFile("{\"lvx\": {\"proxy_server\": \"http://user:" + secret.toUtf8() + "@p\", \"x\": null}}");
    s.value(id::ProxyServer);
    s.setValue(id::ProxyServer, "http://other:" + secret + "@proxy");

    QFile log(home.filePath("query.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray logged = log.readAll();
    // Shows that the log was really written; in an empty log the absence checked next would mean
    // nothing.
    EXPECT_TRUE(logged.contains("Reading the settings file."));
    EXPECT_FALSE(logged.contains(secret.toUtf8()));
    EXPECT_FALSE(errorTexts().contains(secret));
}

// A settings file or an overriding variable named in bytes that are no
// text, or a file relative to a current folder so named, is not taken: its
// text would name the twin beside it ("\xEF\xBF\xBD" for "\xE9"), whose
// folder the store would make. Each is said.
TEST_F(SettingsTest, NamesInBytesThatAreNoTextAreNotTaken)
{
    namespace fs = std::filesystem;
    struct Case
    {
        const char *name;
        const char *variable;
        QByteArray value; // %H: the home
        QByteArray currentFolder; // below the home
        QString said; // %H: the home
    };
    const Case cases[] = {
        {"settings file", "TEST_SETTINGS_FILE", "%H/s\xE9/settings.json", "",
         "The settings are not read or saved: the settings file '%H/s\\xE9/settings.json' (TEST_SETTINGS_FILE) is "
         "not named in UTF-8 text."},
        {"settings file relative to such a folder", "TEST_SETTINGS_FILE", "s/settings.json", "d\xE9",
         "The settings are not read or saved: the current folder '%H/d\\xE9' is not named in UTF-8 text, so the "
         "settings file 's/settings.json' (TEST_SETTINGS_FILE) cannot be followed from it."},
        {"global content folder", "ZV_GETLIBS_GLOBAL_PATH", "%H/g\xE9", "",
         "ZV_GETLIBS_GLOBAL_PATH is not UTF-8 text: '%H/g\\xE9'; it is not taken: give it in UTF-8."},
    };
    // std::filesystem keeps names as bytes, so it can create and remove a folder whose name a
    // QString could not hold.
    const fs::path homeFolder(QFile::encodeName(home.path()).toStdString());
    const QByteArray kept = QFile::encodeName(QDir::currentPath());
    // The current folder belongs to the whole process, so it has to be put back for later tests,
    // also when an assertion leaves this test early.
    const auto restore = qScopeGuard([&] {
        EXPECT_EQ(::chdir(kept.constData()), 0);
        std::error_code error;
        fs::remove_all(homeFolder / "d\xE9", error);
    });
    fs::create_directory(homeFolder / "d\xE9");
    const auto expand = [this](QString text) { return text.replace("%H", home.path()); };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lvxtest::ScopedEnvironment environment;
        // Set as bytes: passing the value through a QString would replace the odd byte, and the
        // store would get a different name from the one being tested.
        environment.setBytes(c.variable, QByteArray(c.value).replace("%H", QFile::encodeName(home.path())));
        // An empty currentFolder leaves the home itself as the current folder.
        ASSERT_EQ(::chdir((homeFolder / c.currentFolder.toStdString()).c_str()), 0);

        QueryAPIErrorList storeErrors;
        Logger storeLogger;
        const std::unique_ptr<Settings> store = makeStore(storeErrors, storeLogger);
        // In the last row the variable is present but not accepted, so it must not count as the
        // source of the value either.
        EXPECT_NE(store->valueSource(id::GlobalContentPath).kind, SettingSource::Environment);
        // Tries a write, since that is when a store that had accepted a mangled name would create
        // a file under it.
        store->setValue(id::SdkId, QString("kit"));
        QStringList texts;
        for (const QueryAPIError &e : storeErrors)
            texts.append(QString::fromUtf8(e.what()));
        EXPECT_TRUE(texts.contains(expand(c.said))) << texts.join('\n').toStdString();
        // No twin made.
        for (const auto &entry : fs::recursive_directory_iterator(homeFolder))
            EXPECT_EQ(entry.path().native().find("\uFFFD"), std::string::npos) << entry.path().native();
    }
}
