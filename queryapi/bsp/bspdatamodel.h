#pragma once

#include "queryapi/bsp/bspconfigurators.h"
#include "queryapi/bsp/bspjson.h"
#include "queryapi/bsp/bspmakefile.h"
#include "queryapi/bsp/bsptemplatejson.h"

#include <QDir>
#include <QHash>
#include <QIODevice>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QFile;

namespace varentek::lvx::lvxqueryapi {

class AssetRequest;
class ILumivexEnv;
class Program;
class ProgramRunner;
class QueryAPIErrorList;

using MakeVariableAssignment = MakeAssignment;

// The query library's editable model of one board support package, a
// "TARGET_<name>" folder with its bsp.mk, props.json, dependency files and
// design files. Every failure is an ERROR in the caller's list, which must
// outlive the model, as must the environment. Everything runs on the
// creating thread; a configurator run ends through runnerFinishedSlot.
class BSPDataModel : public QObject
{
    Q_OBJECT

public:
    BSPDataModel(QueryAPIErrorList *errors, ILumivexEnv *env);
    ~BSPDataModel() override;

    // A package to configure: devices resolved, design files searched.
    bool loadBsp(const QDir &dir, const QString &assetId, const QString &version);
    // A package to edit: the make file and the description only.
    bool openBsp(const QString &path);
    // Keeps the folders, the line ending, the deps folder name, the
    // description as read and a running program.
    void reset();

    QString chipValue(const QString &key);
    bool writeChip(const QString &key, const QString &value);
    bool writeCapabilities(const QStringList &capabilities);

    // The make file.
    std::shared_ptr<QFile> openMakefile(QIODevice::OpenMode mode);
    bool parseMakefile(bool resolveDevices);
    bool writeMakefile();
    QStringList variableValues(const QString &name);
    QStringList mpnList();
    QString device();
    QString firstMpn();
    QStringList additionalDevices();
    QStringList bspComponents();
    QStringList bspDefines();
    bool setVariable(const QString &name, const QStringList &values);
    void appendVariableValues(const QString &name, const QStringList &values);
    bool setVariables(const QMap<QString, QStringList> &variables);
    bool setBspComponents(const QStringList &values);
    bool setBspDefines(const QStringList &values);

    // A package cloned from a published board.
    bool completeBspCopy(const QString &assetId, const QString &version);

    // Design files and configurators.
    bool findDesignFiles(const QStringList &mpns);
    QMap<QString, QString> configuratorMacros(const QString &argTemplate, const QString &designFile,
                                              const QStringList &mpns) const;
    bool runConfigurator(const QString &shortName);
    bool removeDesignFile(const QString &path);

    const QString &bspName() const { return m_bspName; }
    const QDir &bspDir() const { return m_bspDir; }
    const QDir &designDir() const { return m_designDir; }
    const QString &depsDirName() const { return m_depsDirName; }
    const QStringList &makefileLines() const { return m_makefile.lines(); }
    const QString &lineEnding() const { return m_makefile.lineEnding(); }
    const MakeVariables &makefileVariables() const { return m_makefile.variables(); }
    const QList<std::shared_ptr<AssetRequest>> &dependencies() const { return m_dependencies; }
    const BSPConfiguratorMap &configurators() const { return m_configurators; }
    const BSPConfiguratorMap &newConfigurators() const { return m_newConfigurators; }
    const QStringList &configuratorShortNames() const { return m_configuratorShortNames; }
    void setConfiguratorShortNames(const QStringList &names) { m_configuratorShortNames = names; }
    const QString &deviceSupportLibs() const { return m_deviceSupportLibs; }
    void setDeviceSupportLibs(const QString &libraries) { m_deviceSupportLibs = libraries; }
    const TemplateJson *templateJson() const { return m_templateJson.get(); }
    const QMap<QString, QHash<QString, QString>> &deviceParameters() const { return m_deviceParameters; }
    bool isBusy() const { return m_runner != nullptr; }

signals:
    void standardOutReady(const QString &text);
    void standardErrorReady(const QString &text);
    void runnerFinished(bool success);
    void designFilesChanged();
    void errorDetected();

private slots:
    void runnerFinishedSlot(std::shared_ptr<const varentek::lvx::lvxqueryapi::Program> program, bool success);
    void standardOutReadySlot(std::shared_ptr<const varentek::lvx::lvxqueryapi::Program> program,
                              const QString &text);
    void standardErrorReadySlot(std::shared_ptr<const varentek::lvx::lvxqueryapi::Program> program,
                                const QString &text);

private:
    void addError(const QString &message);
    bool requireLoaded();
    bool requireIdle();
    // Sets the folder and the name when the folder name has the prefix.
    bool takePackageFolder(const QDir &dir);
    bool scanDependencies();
    BspConfiguratorContext configuratorContext(const QStringList &mpns) const;

    QueryAPIErrorList *m_errors;
    ILumivexEnv *m_env;
    QMap<QString, QHash<QString, QString>> m_deviceParameters;
    std::unique_ptr<TemplateJson> m_templateJson;
    BspJson m_bspJson;
    QString m_deviceSupportLibs;
    QDir m_templateRoot;
    QDir m_bspDir;
    QDir m_designDir;
    QString m_bspName;
    // The lines, line ending and assignments of bsp.mk.
    BspMakefile m_makefile;
    QString m_depsDirName;
    QList<std::shared_ptr<AssetRequest>> m_dependencies;
    QStringList m_configuratorShortNames;
    std::shared_ptr<ProgramRunner> m_runner;
    BSPConfiguratorMap m_configurators;
    BSPConfiguratorMap m_newConfigurators;
};

} // namespace varentek::lvx::lvxqueryapi
