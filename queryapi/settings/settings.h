#pragma once

#include "queryapi/logginglevels.h"
#include "queryapi/settings/isettings.h"

#include <QDateTime>
#include <QFileSystemWatcher>
#include <QJsonDocument>
#include <QMap>
#include <QString>

#include <chrono>

class QJsonObject;

namespace varentek::lvx::lvxqueryapi {

class Logger;
class QueryAPIErrorList;

// The store of the suite's settings file (settings.json in the per-user
// folder, or TEST_SETTINGS_FILE), shared with the suite's other tools:
// environment variables override the file, a write always re-reads the file
// under a lock file, keeps every member it does not own and is refused when
// the file cannot be taken in whole, and a change made by somebody else is
// announced with settingsChanged().
//
// Used from one thread. `errors` and `logger` must outlive the store.
class Settings : public ISettings
{
public:
    Settings(QueryAPIErrorList *errors, Logger *logger, QObject *parent = nullptr);
    ~Settings() override;

    QVariant value(int id) override;
    SettingDefinition definition(int id) override;
    bool hasSetting(int id) const override;
    bool setValue(int id, const QVariant &value) override;
    void setChoices(int id, const QStringList &choices) override;
    QStringList choices(int id) override;
    SettingSource valueSource(int id) override;
    QList<SettingDefinition> definitions() const override;

    // Adds (or replaces) a setting and re-reads the file.
    void registerDefinition(const SettingDefinition &definition);
    QString keyOf(int id) const;
    QString filePath() const { return m_filePath; }

    // Emits settingsChanged() when the file is newer than the last notice
    // by more than the notice interval. Called on every change of its folder.
    void onDirectoryChanged();

    // Waits, as parameters so that callers (and tests) can choose them.
    void setLockTimeout(std::chrono::milliseconds timeout) { m_lockTimeout = timeout; }
    void setWriteRetryDelay(std::chrono::milliseconds delay) { m_writeRetryDelay = delay; }

private:
    // What reading the file found.
    enum class FileContent {
        Missing,
        Settings, // a JSON object with members
        Nothing,  // empty, blank or an empty object: nothing to apply, nothing to keep
        Broken,   // unreadable, not JSON, or not an object
    };

    FileContent readFile(const QString &path, QJsonDocument &document);
    bool readSettingsValues(const QJsonDocument &document, QMap<int, QVariant> &values);
    bool readValue(const QJsonObject &object, int id, QMap<int, QVariant> &values);
    void refresh(bool force);
    bool reload(QJsonObject &root);
    void applyValues(const QMap<int, QVariant> &values);
    bool applyValue(const QMap<int, QVariant> &values, int id);
    bool applyOperatingMode(const QMap<int, QVariant> &values);
    bool write(QJsonObject root);
    bool isFileNewer() const;
    QDateTime fileTime() const;
    void report(const QString &message, LoggingLevels level);

    QMap<int, SettingDefinition> m_definitions;
    QDateTime m_lastReadTime;
    QDateTime m_lastNotifiedTime;
    QString m_filePath;
    QString m_missingFileText; // why there is no file, when m_filePath is empty
    QueryAPIErrorList *m_errors;
    Logger *m_logger;
    QFileSystemWatcher m_watcher;
    std::chrono::milliseconds m_lockTimeout{30000};
    std::chrono::milliseconds m_writeRetryDelay{1000};
};

} // namespace varentek::lvx::lvxqueryapi
