/*
 * Holds one board support package in memory and changes it on disk through its make file, JSON
 * description, dependency requests and template files. The package name marks the model as loaded,
 * and calls that need a package test for it. A migration looks up its target in the migration map
 * and its template among the known folders, so both have to be filled first. Configurator runs and
 * device changes share one runner, so neither starts while the other is in progress.
 */
#pragma once

#include "bsp/templatejson.h"
#include "queryapi/bsp/bspconfigurators.h"
#include "queryapi/bsp/bspdevicechange.h"
#include "queryapi/bsp/bspjson.h"
#include "queryapi/bsp/bspmakefile.h"
#include "queryapi/macros/macroevaluator.h"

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
#include <set>

class QFile;

namespace varentek::lvx::lvxqueryapi {
class AssetRequest;
class IToolDb;
class Program;
class ProgramRunner;
class QueryAPIErrorList;
} // namespace varentek::lvx::lvxqueryapi

namespace norda::config_toolkit {

using varentek::lvx::lvxqueryapi::MakeAssignment;
// Shared with the query library's board model.
using varentek::lvx::lvxqueryapi::BSPConfiguratorInfo;
using varentek::lvx::lvxqueryapi::BSPConfiguratorMap;
using varentek::lvx::lvxqueryapi::BSPMacroTable;

// What the shell knows of one device the board may move to.
struct MigrationEntry
{
    QHash<QString, QString> parameters;
    QString defaultTemplateId;
    QString description;
    // Used by targetDevices() when the board's template is not templateId or templateGroup names
    // no known group.
    QStringList targetGroups;
    QString templateId;
    // Takes precedence over targetGroups while the board still uses templateId and the group has
    // an entry in DeviceGroups.
    QString templateGroup;
};
using MigrationMap = QHash<QString, MigrationEntry>;
using DeviceGroups = QHash<QString, std::set<QString>>;

// One template evaluation: part number, template identifier, version.
struct TemplateKey
{
    QString mpn;
    QString templateId;
    QString version;

    friend bool operator==(const TemplateKey &, const TemplateKey &) = default;
};
// Has to stay consistent with operator==: keys that compare equal must hash alike, or lookups in
// the template cache miss them.
size_t qHash(const TemplateKey &key, size_t seed = 0) noexcept;

// A template question as the shell offers it, with the answer it got.
struct TemplateQuestionAnswer : TemplateQuestion
{
    QString answer;
};

// Whether loading may write the DEVICE/ADDITIONAL_DEVICES fix-up of a make
// file that lists its devices in MPN_LIST only back to bsp.mk. Readers that
// only want the device list leave the file alone.
enum class BspMakefileFixup { Write, InMemoryOnly };

// The configurator's model of one board support package: a "TARGET_<board>"
// folder with its props.json, bsp.mk, dependency requests and design files.
// Failures are ERROR entries in the caller's list, which must outlive the
// model; nothing is thrown.
class BSPDataModel : public QObject
{
    Q_OBJECT

public:
    explicit BSPDataModel(varentek::lvx::lvxqueryapi::QueryAPIErrorList *errors);
    ~BSPDataModel() override;

    // Keeps the folders, the line ending, the deps folder, the description
    // as read and a running program.
    void reset();

    bool loadBsp(const QDir &directory, const QString &assetName, const QString &assetVersion,
                 BspMakefileFixup fixup = BspMakefileFixup::Write);
    bool syncPropsDependencies(const QString &bspPath);
    bool importBoardAsset(const QString &assetName, const QString &assetVersion);
    bool findDesignFiles(const QStringList &mpns);
    bool removeDesignFile(const QString &path);

    // Takes the full wanted list, not a delta; the difference from the held one is worked out
    // inside.
    bool setDependencies(const QList<std::shared_ptr<varentek::lvx::lvxqueryapi::AssetRequest>> &requests);
    bool checkFileExists(const QString &path);
    bool checkTemplateFiles(const QHash<QString, QString> &files, const QHash<QString, QString> &moreFiles);
    void reportOldTemplateHint();

    // The make file.
    std::shared_ptr<QFile> openMakefile(QIODevice::OpenMode mode);
    bool parseMakefile(bool requireDevice, BspMakefileFixup fixup = BspMakefileFixup::Write);
    bool writeMakefile();
    QStringList variableValues(const QString &name);
    QString deviceValue();
    QStringList additionalDevices();
    QStringList bspComponents();
    QStringList bspDefines();
    QStringList mpnList();
    QString mainMpn();
    bool setVariable(const QString &name, const QStringList &values);
    void appendVariableValues(const QString &name, const QStringList &values);
    bool setVariables(const QMap<QString, QStringList> &variables);
    bool setBspComponents(const QStringList &values);
    bool setBspDefines(const QStringList &values);

    // Templates.
    void setMigrationData(const MigrationMap &migrationMap, const DeviceGroups &deviceGroups);
    // One identifier can have several versions, each with its own folder.
    void addTemplateLocation(const QString &templateId, const QString &version, const QString &path);
    // Both throw std::runtime_error.
    QString templateIdForDevice(const QString &mpn);
    const TemplateData &evaluatedTemplate(const QString &mpn, const QString &templateId, const QString &version);
    QString templateVersionForDevice(const QString &mpn, const QString &templateId);
    bool createBsp(const QString &name, const QDir &parent, const QString &mpn, const QString &minToolsVersion,
                   const QString &templateId, const QString &version);
    bool copyTemplateFile(const QString &source, const QString &destination, const QString &mpn);
    // The old files were filled in with `oldMpn` (`mpn` when empty).
    bool updateTemplateFiles(QHash<QString, QString> oldFiles, QHash<QString, QString> newFiles, const QString &mpn,
                             const QString &oldMpn = QString());
    QList<std::shared_ptr<varentek::lvx::lvxqueryapi::AssetRequest>> readDependencyRequests(const QStringList &paths);
    bool templateQuestions(const QStringList &mpns, QList<TemplateQuestionAnswer> &questions);
    // Static, so it depends on its arguments and not on the model; migrateDevice() uses it for the
    // current questions and again for the new ones.
    static QHash<QString, QString> filesForSelection(const QList<TemplateQuestionAnswer> &questions,
                                                     const QStringList &components, const QStringList &defines);

    // Device change and configurator runs.
    bool runConfigurator(const QString &shortName);
    // Waits for the outcome, up to the set timeout, whereas runConfigurator() returns once the run
    // is started.
    bool changeDevices(const QString &mpn, const QString &additionalMpn);
    // An empty templateId or templateVersion is resolved from mpn. With skipCurrentTemplate the
    // current template stays out of the comparison, so no old files and no old options are known.
    bool migrateDevice(const QString &mpn, const QString &additionalMpn, const QMap<QString, QStringList> &variables,
                       const QStringList &configurators, const QStringList &removeCapabilities,
                       const QStringList &addCapabilities, bool skipCurrentTemplate, QString templateId,
                       QString templateVersion);
    // Leaves m_dependencies as it is; the result takes effect only when it is passed to
    // setDependencies().
    QList<std::shared_ptr<varentek::lvx::lvxqueryapi::AssetRequest>>
    migratedDependencies(const QStringList &oldMpns, const QStringList &newMpns,
                         QList<std::shared_ptr<varentek::lvx::lvxqueryapi::AssetRequest>> current,
                         QString templateId, QString templateVersion);
    // Empty when the main device has no usable template or no migration entry.
    std::set<QString> targetDevices();
    // Pairs answers with questions by position; surplus entries on either side are ignored.
    bool setQuestionAnswers(const QList<TemplateQuestionAnswer> &questions, const QStringList &answers);
    // Can be called before a load. An empty libraryDirs keeps the stored paths.
    bool setLibraries(const QString &applicationDir, const QStringList &libraryDirs);
    bool setCapabilities(const QStringList &capabilities);
    bool setChipValue(const QString &kind, const QString &value);
    // How long a device change may take before it counts as failed.
    void setDeviceChangeTimeout(std::chrono::milliseconds timeout) { m_deviceChangeTimeout = timeout; }

    // Configurator entries.
    bool collectDesignConfigurators(const QStringList &mpns, const QStringList &allowedNames,
                                    const QMap<QString, QStringList> &designFiles,
                                    BSPConfiguratorMap &designConfigurators, BSPConfiguratorMap &bspConfigurators);
    BSPMacroTable configuratorMacros(const QString &argumentText, const QString &defaultDesignFile,
                                     const QStringList &mpns) const;
    QString chipValue(const QString &kind);

    // The name doubles as the loaded flag, which is why reset() has to clear it.
    bool isLoaded() const { return !m_bspName.isEmpty(); }
    // True from the creation of a runner until the pointer is cleared; requireIdle() turns it into
    // an error entry.
    bool isBusy() const { return m_runner != nullptr; }
    const QString &bspName() const { return m_bspName; }
    const QDir &bspDir() const { return m_bspDir; }
    const QDir &designDir() const { return m_designDir; }
    const QString &depsDir() const { return m_depsDir; }
    const QStringList &makefileLines() const { return m_makefile.lines(); }
    const QString &lineEnding() const { return m_makefile.lineEnding(); }
    const varentek::lvx::lvxqueryapi::MakeVariables &makeVariables() const { return m_makefile.variables(); }
    const QList<std::shared_ptr<varentek::lvx::lvxqueryapi::AssetRequest>> &dependencies() const
    {
        return m_dependencies;
    }
    const BSPConfiguratorMap &designConfigurators() const { return m_designConfigurators; }
    const BSPConfiguratorMap &bspConfigurators() const { return m_bspConfigurators; }
    const QStringList &configuratorNames() const { return m_configuratorNames; }
    void setConfiguratorNames(const QStringList &names) { m_configuratorNames = names; }
    const QString &deviceSupportLibs() const { return m_deviceSupportLibs; }
    const MigrationMap &migrationMap() const { return m_migrationMap; }
    const DeviceGroups &deviceGroups() const { return m_deviceGroups; }
    // Takes the comma-separated form that setLibraries() builds from folders.
    void setDeviceSupportLibs(const QString &libraries) { m_deviceSupportLibs = libraries; }

signals:
    // Carries the output of configurator runs and of device changes alike.
    void standardOutReady(const QString &text);
    void standardErrorReady(const QString &text);
    // The outcome of a run that runConfigurator() started; the return value of that call cannot
    // tell it.
    void runnerFinished(bool success);
    void designFilesChanged();
    void errorDetected();

private slots:
    void runnerFinishedSlot(std::shared_ptr<const varentek::lvx::lvxqueryapi::Program> program, bool success);
    void standardOutReadySlot(std::shared_ptr<const varentek::lvx::lvxqueryapi::Program> program, const QString &text);
    void standardErrorReadySlot(std::shared_ptr<const varentek::lvx::lvxqueryapi::Program> program,
                                const QString &text);

private:
    static QString text(const char *source);
    void addError(const QString &message);
    // This guard and requireIdle() add the error themselves, so callers just return false.
    bool requireLoaded();
    bool requireIdle();
    bool nameTest(const QString &name);

    varentek::lvx::lvxqueryapi::QueryAPIErrorList *m_errors;
    // Keyed by part number; migrateDevice() refuses a device that is not in it.
    MigrationMap m_migrationMap;
    DeviceGroups m_deviceGroups;
    varentek::lvx::lvxqueryapi::BspJson m_bspJson;
    // Absolute paths of the description files, joined by commas; used by the configurator search
    // and by the argument macros.
    QString m_deviceSupportLibs;
    // Template identifier, then version, to the folder of that template.
    QHash<QString, QMap<QString, QDir>> m_templateDirs;
    // Results depend on the part number as well as on the template, hence the three-part key.
    // reset() empties the cache together with the template folders.
    QHash<TemplateKey, TemplateData> m_templateCache;
    QDir m_bspDir;
    QDir m_designDir;
    QString m_bspName;
    // The lines and assignments of bsp.mk.
    varentek::lvx::lvxqueryapi::BspMakefile m_makefile;
    // Relative to m_bspDir; setDependencies() enters it from there.
    QString m_depsDir;
    // The baseline that setDependencies() compares a new list with, so it must match the request
    // files on disk.
    QList<std::shared_ptr<varentek::lvx::lvxqueryapi::AssetRequest>> m_dependencies;
    QStringList m_configuratorNames;
    // Non-null means busy. A runner left here blocks further runs, device changes and migrations.
    std::shared_ptr<varentek::lvx::lvxqueryapi::ProgramRunner> m_runner;
    // changeDevices() starts no program when this map and m_bspConfigurators are both empty.
    BSPConfiguratorMap m_designConfigurators;
    BSPConfiguratorMap m_bspConfigurators;
    std::chrono::milliseconds m_deviceChangeTimeout{varentek::lvx::lvxqueryapi::defaultDeviceChangeTimeout};
};

} // namespace norda::config_toolkit
