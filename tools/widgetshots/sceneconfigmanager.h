#pragma once

#include "codegen/configfilemanager.h"
#include "gui/windows/configurationbase.h"

namespace lvx::widgetshots {

// A configuration file of the scenes: open and unchanged, last saved by an
// older release; nothing touches the disk.
class SceneConfigManager : public norda::config_toolkit::ZvConfigFileManagerBase
{
public:
    // Takes `configuration` as a child; a plain one when null.
    explicit SceneConfigManager(QObject* parent, norda::config_toolkit::ZvConfigurationBase* configuration = nullptr);

    // What the next save answers.
    norda::config_toolkit::ZvSaveResult saveResult;
    // What the file says it was last saved with.
    norda::config_toolkit::ZvLastSavedWithInfo lastSaved;

    norda::config_toolkit::ZvConfigurationBase* configuration() const override { return m_configuration; }
    QString fileExtension() const override { return QStringLiteral(".pincfg"); }
    norda::config_toolkit::ZvSaveResult save() override { return saveResult; }
    void newFile() override {}
    void closeFile() override {}
    bool hasFileName() const override { return true; }
    QString filePath() const override { return QStringLiteral("/home/user/boards/board-a.pincfg"); }
    norda::config_toolkit::ZvLastSavedWithInfo lastSavedWithInfo() const override { return lastSaved; }
    norda::config_toolkit::ZvLastSavedWithInfo currentSavedWithInfo() const override;
    QString dialogDirectory() const override { return {}; }
    QString recentFilePath() const override { return filePath(); }
    norda::config_toolkit::ZvStatus openFile(const QString&) override { return norda::config_toolkit::successStatus(); }
    norda::config_toolkit::ZvSaveResult saveAs(const QString&) override { return {}; }
    norda::config_toolkit::ZvStatus importFile(const QString&) override { return norda::config_toolkit::successStatus(); }
    norda::config_toolkit::ZvStatus exportFile(const QString&) override { return norda::config_toolkit::successStatus(); }
    bool isModified() const override { return false; }
    bool isConfigLoaded() const override { return true; }
    bool isFileTimestampChanged() const override { return false; }
    QByteArray configurationData() const override { return {}; }
    void loadFromData(const QByteArray&) override {}

private:
    norda::config_toolkit::ZvConfigurationBase* m_configuration;
};

} // namespace lvx::widgetshots
