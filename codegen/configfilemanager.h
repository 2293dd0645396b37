#pragma once

#include "codegen/configfilevalues.h"
#include "foundation/resultorerror.h"
#include "foundation/status.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QtGlobal>

namespace norda::config_toolkit {

class ZvConfigurationBase;

namespace config_hw::codegen {
class IZvConfigCodeGenerator;
}

// The manager of one configuration file of a graphical configurator: it
// opens, saves, imports and exports the file and hands out the configuration
// it edits. The configuration main window and its undo stack drive a
// configurator only through this interface and the configuration.
class IZvConfigFileManager : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~IZvConfigFileManager() override;

    // The same object for the manager's lifetime: the window connects to it
    // once.
    virtual ZvConfigurationBase *configuration() const = 0;
    // The "output-dir" command-line option, unchanged.
    virtual void setOutputDir(const QString &folder) = 0;
    // With its leading dot.
    virtual QString fileExtension() const = 0;
    virtual ZvSaveResult save() = 0;
    virtual void newFile() = 0;
    virtual void closeFile() = 0;
    virtual bool hasFileName() const = 0;
    virtual QString filePath() const = 0;
    // Read from the open file's header.
    virtual ZvLastSavedWithInfo lastSavedWithInfo() const = 0;
    // The running configurator, as a save would write it.
    virtual ZvLastSavedWithInfo currentSavedWithInfo() const = 0;
    virtual QString dialogDirectory() const = 0;
    // The path the recent-file list and the last-file setting remember.
    virtual QString recentFilePath() const = 0;
    virtual ZvStatus openFile(const QString &path) = 0;
    // The path is the current file afterwards.
    virtual ZvSaveResult saveAs(const QString &path) = 0;
    virtual ZvStatus importFile(const QString &path) = 0;
    virtual ZvStatus exportFile(const QString &path) = 0;
    virtual bool isModified() const = 0;
    virtual bool isConfigLoaded() const = 0;
    // The file changed on disk since the manager last read or wrote it.
    virtual bool isFileTimestampChanged() const = 0;
    // The serialised configuration, as loadFromData reads it.
    virtual QByteArray configurationData() const = 0;
    virtual void applyExtraData(const ZvConfigExtraStatePtr &extra) = 0;
    // Started for one given file, which cannot be changed.
    virtual bool isFixedFile() const = 0;
    virtual void setFixedFile(bool fixed) = 0;
    virtual void loadFromData(const QByteArray &data) = 0;

    // What the undo stack records: the serialised configuration, no value on
    // failure.
    virtual ZvResultOrError<QByteArray> snapshot() const = 0;
    // False makes the undo stack drop its history rather than record.
    virtual bool isUndoAvailable() const = 0;
    virtual ZvConfigExtraStatePtr currentExtraState() const = 0;
    virtual bool isSameExtraState(const ZvConfigExtraStatePtr &stored, const ZvConfigExtraStatePtr &current) const = 0;
    // False shows a history entry that cannot be returned to.
    virtual bool isStateRestorable(const QByteArray &snapshot, const ZvConfigExtraStatePtr &extra) const = 0;

    // Null clears the generator. The manager does not own it.
    virtual void setCodeGenerator(config_hw::codegen::IZvConfigCodeGenerator *generator) = 0;
    virtual QString configFilePath() const = 0;

signals:
    void configFileChanged(const QString &description, int id);
    void configFilePathModified();
    // Asks the window to have an open editor commit its value.
    void commitEdits();
    void infoMessage(QtMsgType type, const QString &message);
};

// What every configuration-file manager keeps alike: the output folder, the
// fixed-file flag and the code generator, and undo without extra state.
class ZvConfigFileManagerBase : public IZvConfigFileManager
{
    Q_OBJECT

public:
    using IZvConfigFileManager::IZvConfigFileManager;
    ~ZvConfigFileManagerBase() override;

    void setOutputDir(const QString &folder) override { m_outputDir = folder; }
    QString outputDir() const { return m_outputDir; }
    bool isFixedFile() const override { return m_fixedFile; }
    void setFixedFile(bool fixed) override { m_fixedFile = fixed; }

    // The configuration data, which is never empty for a loaded
    // configuration.
    ZvResultOrError<QByteArray> snapshot() const override;
    bool isUndoAvailable() const override { return true; }
    ZvConfigExtraStatePtr currentExtraState() const override { return {}; }
    bool isSameExtraState(const ZvConfigExtraStatePtr &stored, const ZvConfigExtraStatePtr &current) const override
    {
        return stored == current;
    }
    bool isStateRestorable(const QByteArray &, const ZvConfigExtraStatePtr &) const override { return true; }
    void applyExtraData(const ZvConfigExtraStatePtr &) override {}

    void setCodeGenerator(config_hw::codegen::IZvConfigCodeGenerator *generator) override { m_generator = generator; }
    config_hw::codegen::IZvConfigCodeGenerator *codeGenerator() const { return m_generator; }
    QString configFilePath() const override { return filePath(); }

private:
    QString m_outputDir;
    bool m_fixedFile = false;
    config_hw::codegen::IZvConfigCodeGenerator *m_generator = nullptr;
};

// The managers of JSON and of XML configuration files; the configurators
// supply their formats.
class ZvJsonConfigManager : public ZvConfigFileManagerBase
{
    Q_OBJECT

public:
    using ZvConfigFileManagerBase::ZvConfigFileManagerBase;
    ~ZvJsonConfigManager() override;
};

class ZvXmlConfigManager : public ZvConfigFileManagerBase
{
    Q_OBJECT

public:
    using ZvConfigFileManagerBase::ZvConfigFileManagerBase;
    ~ZvXmlConfigManager() override;
};

} // namespace norda::config_toolkit
