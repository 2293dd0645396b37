#pragma once

#include "queryapi/logginglevels.h"
#include "queryapi/settings/isettings.h"

#include <QDateTime>
#include <QFileSystemWatcher>
#include <QJsonDocument>
#include <QMap>
#include <QString>

#include <chrono>
#include <optional>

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

    // Emits settingsChanged() when the file's size or time differs from the
    // last notice (a time alone by more than the notice interval, either way).
    // Called on every change of its folder.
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

    // What the store saw of the file. Any change of either counts, whichever
    // way the time moves: another tool's clock may be set back, and two
    // writes may fall within one tick of a coarse clock.
    struct FileStamp
    {
        QDateTime time; // invalid: no file
        qint64 size = -1;

        bool exists() const { return time.isValid(); }
        friend bool operator==(const FileStamp &, const FileStamp &) = default;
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
    bool isFileChanged() const;
    FileStamp fileStamp() const;
    void report(const QString &message, LoggingLevels level);

    QMap<int, SettingDefinition> m_definitions;
    std::optional<FileStamp> m_readStamp; // the file as last read, whatever came of it; none: no file
    bool m_readFailed = false;            // that read gave nothing to apply
    FileStamp m_notifiedStamp;            // the file as last announced, read or written
    QString m_filePath;
    QString m_missingFileText; // why there is no file, when m_filePath is empty
    QueryAPIErrorList *m_errors;
    Logger *m_logger;
    QFileSystemWatcher m_watcher;
    std::chrono::milliseconds m_lockTimeout{30000};
    std::chrono::milliseconds m_writeRetryDelay{1000};
};

} // namespace varentek::lvx::lvxqueryapi
