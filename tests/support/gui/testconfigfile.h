#pragma once

#include "codegen/configfilemanager.h"
#include "gui/windows/configurationbase.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace lvxtest {

// A configuration of name=value entries with notices the test scripts.
class TestConfiguration : public norda::config_toolkit::ZvConfigurationBase
{
    Q_OBJECT

public:
    using Entries = QList<QPair<QString, QString>>;

    explicit TestConfiguration(QObject *parent = nullptr);

    const Entries &entries() const { return m_entries; }
    // Replaces or appends the entry, marks the configuration modified and
    // announces the change as the configurators do.
    void setEntry(const QString &name, const QString &value);
    // The entries the next load takes over (loadContent).
    void setPendingEntries(Entries entries) { m_pending = std::move(entries); }
    void clearEntries() { m_entries.clear(); }

    void setNotices(norda::config_toolkit::ZvNotices notices) { m_notices = std::move(notices); }
    // Runs inside every getNotices, before the notices are appended.
    void setNoticesHook(std::function<void()> hook) { m_noticesHook = std::move(hook); }
    // loadContent marks the configuration modified, as some loaders do.
    void setModifiedByLoad(bool modified) { m_modifiedByLoad = modified; }

    void getNotices(norda::config_toolkit::ZvNotices &notices) override;
    void loadContent() override;

    int getNoticesCalls() const { return m_getNoticesCalls; }

private:
    Entries m_entries;
    Entries m_pending;
    norda::config_toolkit::ZvNotices m_notices;
    std::function<void()> m_noticesHook;
    bool m_modifiedByLoad = false;
    int m_getNoticesCalls = 0;
};

// A manager of small XML configuration files: the root `Configuration`
// carries the shared header, checked against the header schemas, and holds
// one `Entries` element of `Entry name= value=` children. Each operation can
// be given the outcome of its next call instead of touching the disk.
class TestConfigFileManager : public norda::config_toolkit::ZvConfigFileManagerBase
{
    Q_OBJECT

public:
    static QString extension() { return QStringLiteral(".tcfg"); }

    // `current` is what the running configurator writes into a header.
    explicit TestConfigFileManager(norda::config_toolkit::ZvLastSavedWithInfo current, QObject *parent = nullptr);

    // The whole file for these entries and header.
    static QByteArray document(const TestConfiguration::Entries &entries,
                               const norda::config_toolkit::ZvLastSavedWithInfo &savedWith);
    // Writes such a file.
    static bool writeFile(const QString &path, const TestConfiguration::Entries &entries,
                          const norda::config_toolkit::ZvLastSavedWithInfo &savedWith);

    // Scripted outcomes of the next call of each operation; used once.
    std::optional<norda::config_toolkit::ZvStatus> nextOpen;
    std::optional<norda::config_toolkit::ZvStatus> nextImport;
    std::optional<norda::config_toolkit::ZvStatus> nextExport;
    std::optional<norda::config_toolkit::ZvSaveResult> nextSave;
    std::optional<norda::config_toolkit::ZvSaveResult> nextSaveAs;
    bool timestampChanged = false;

    // The operations called, in order ("open <path>", "save", ...).
    const QStringList &calls() const { return m_calls; }
    void setDialogDirectory(const QString &folder) { m_dialogDirectory = folder; }

    TestConfiguration *testConfiguration() const { return m_configuration; }

    norda::config_toolkit::ZvConfigurationBase *configuration() const override;
    QString fileExtension() const override { return extension(); }
    norda::config_toolkit::ZvSaveResult save() override;
    void newFile() override;
    void closeFile() override;
    bool hasFileName() const override { return !m_path.isEmpty(); }
    QString filePath() const override { return m_path; }
    norda::config_toolkit::ZvLastSavedWithInfo lastSavedWithInfo() const override { return m_lastSavedWith; }
    norda::config_toolkit::ZvLastSavedWithInfo currentSavedWithInfo() const override { return m_current; }
    QString dialogDirectory() const override { return m_dialogDirectory; }
    QString recentFilePath() const override { return m_path; }
    norda::config_toolkit::ZvStatus openFile(const QString &path) override;
    norda::config_toolkit::ZvSaveResult saveAs(const QString &path) override;
    norda::config_toolkit::ZvStatus importFile(const QString &path) override;
    norda::config_toolkit::ZvStatus exportFile(const QString &path) override;
    bool isModified() const override;
    bool isConfigLoaded() const override { return m_loaded; }
    bool isFileTimestampChanged() const override { return timestampChanged; }
    QByteArray configurationData() const override;
    void loadFromData(const QByteArray &data) override;

private:
    struct ParsedFile;
    static norda::config_toolkit::ZvResultOrError<ParsedFile> parse(const QByteArray &bytes, const QString &name);
    norda::config_toolkit::ZvResultOrError<ParsedFile> read(const QString &path) const;
    norda::config_toolkit::ZvStatus write(const QString &path);

    TestConfiguration *m_configuration;
    norda::config_toolkit::ZvLastSavedWithInfo m_current;
    norda::config_toolkit::ZvLastSavedWithInfo m_lastSavedWith;
    QString m_path;
    QString m_dialogDirectory;
    bool m_loaded = false;
    QStringList m_calls;
};

} // namespace lvxtest
