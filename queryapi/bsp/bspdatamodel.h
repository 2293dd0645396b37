#pragma once

#include "queryapi/bsp/bspconfigurators.h"
#include "queryapi/bsp/bspdependencies.h"
#include "queryapi/bsp/bspdevicechange.h"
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

#include <chrono>
#include <memory>

class QFile;

namespace varentek::lvx::lvxqueryapi {

class AssetRequest;
class ILumivexEnv;
class Program;
class ProgramRunner;
class QueryAPIErrorList;

using MakeVariableAssignment = MakeAssignment;

// A question of the board template as the caller gets it to answer.
struct ComponentDefineQuestion : TemplateJson::Choice
{
    // Not read by the model.
    QString selection;
};

// Destination inside the package to the template's source file; a relative
// source is taken in the template folder.
using BspFileTable = QHash<QString, QString>;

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

    // A new package "TARGET_<name>" in `parentDir` from the configured
    // template's initial files for `mpn`; every failure resets the model and
    // takes away the folder this call made.
    bool createBsp(const QString &name, const QDir &parentDir, const QString &mpn, const QString &minTools,
                   const QString &templateId, const QString &templateVersion);
    // A package cloned from a published board.
    bool completeBspCopy(const QString &assetId, const QString &version);
    // The template's dependency files (paths in the template folder); an
    // unreadable one is reported and left out.
    QList<std::shared_ptr<AssetRequest>> readTemplateDependencyFiles(const QStringList &paths);

    // The board template, its component and define questions and the files
    // it puts into the package.
    bool configureTemplate(const QString &libraryDir, const QString &templateDir, const QString &devLibDir,
                           const QMap<QString, QHash<QString, QString>> &deviceParameters);
    bool componentDefineQuestions(const QStringList &mpns, QList<ComponentDefineQuestion> &questions);
    static BspFileTable selectedChoiceFiles(const QList<ComponentDefineQuestion> &questions,
                                            const QStringList &components, const QStringList &defines);
    // One answer per question, recorded in BSP_COMPONENTS or BSP_DEFINES
    // with the option files brought in line; bsp.mk is written once at the
    // end. Answers past the last question are left out.
    bool applyAnswers(const QList<ComponentDefineQuestion> &questions, const QStringList &answers);
    // False when a file could not be backed up or copied (each reported).
    // The old files were filled in with `oldMpn` (`mpn` when empty).
    bool updateTemplateFiles(const BspFileTable &oldFiles, const BspFileTable &newFiles, const QString &mpn,
                             const QString &oldMpn = QString());
    bool copyTemplateFile(const QString &source, const QString &destination, const QString &mpn);

    // The package's dependencies: dependency files and props.json.
    bool replaceDependencies(const QList<std::shared_ptr<AssetRequest>> &requests);
    // `current` without the old device's template dependencies and with the
    // new device's, latest-locked; nothing is written.
    QList<std::shared_ptr<AssetRequest>> dependenciesForDeviceChange(const QStringList &oldMpns,
                                                                     const QStringList &newMpns,
                                                                     QList<std::shared_ptr<AssetRequest>> current);

    // Device change: make-file variables, the main design file through the
    // configurator's command line, template files and capabilities. bsp.mk
    // is rolled back when the variables or the command line fail.
    bool changeDevice(const QString &device, const QString &additionalDevice,
                      const QMap<QString, QStringList> &variables, const QStringList &shortNames,
                      const QStringList &removedCapabilities, const QStringList &addedCapabilities,
                      bool skipOldTemplateFiles);
    // Runs the command line on the main design file and waits for it.
    bool runDeviceChange(const QString &device, const QString &additionalDevice);
    // How long that may take before it counts as failed.
    void setDeviceChangeTimeout(std::chrono::milliseconds timeout) { m_deviceChangeTimeout = timeout; }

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
    const QDir &templateRoot() const { return m_templateRoot; }
    bool isBusy() const { return m_runner != nullptr; }

signals:
    void standardOutReady(const QString &text);
    void standardErrorReady(const QString &text);
    void runnerFinished(bool success);
    void designFilesChanged();
    void errorDetected();

private slots:
    void runnerFinishedSlot(const std::shared_ptr<const varentek::lvx::lvxqueryapi::Program> &program,
                            bool success);
    void standardOutReadySlot(const std::shared_ptr<const varentek::lvx::lvxqueryapi::Program> &program,
                              const QString &text);
    void standardErrorReadySlot(const std::shared_ptr<const varentek::lvx::lvxqueryapi::Program> &program,
                                const QString &text);

private:
    void addError(const QString &message);
    bool requireLoaded();
    bool requireIdle();
    // Sets the folder and the name when the folder name has the prefix.
    bool takePackageFolder(const QDir &dir);
    bool scanDependencies();
    BspConfiguratorContext configuratorContext(const QStringList &mpns) const;
    bool loadTemplate(const QString &templateDir, const QMap<QString, QHash<QString, QString>> &deviceParameters);
    // Throws std::runtime_error, also when no template is configured.
    TemplateJson::Evaluation evaluateTemplate(const QString &mpn) const;
    // Sources made absolute in the template folder.
    BspFileTable templateSources(const BspFileTable &files) const;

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
    std::chrono::milliseconds m_deviceChangeTimeout{defaultDeviceChangeTimeout};
};

} // namespace varentek::lvx::lvxqueryapi
