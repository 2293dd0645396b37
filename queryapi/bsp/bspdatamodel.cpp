/*
 * Loads a package folder into the model for configuring or editing, and saves single changes to
 * its description. The package name doubles as the mark of a loaded package: accepting a folder
 * sets it, reset() clears it and requireLoaded() tests it. loadBsp() clears the old state first
 * and keeps what it has read if a later step fails, whereas openBsp() resets the model when
 * reading an accepted folder fails.
 */
#include "queryapi/bsp/bspdatamodel.h"

#include "queryapi/app/assetrequest.h"
#include "queryapi/app/assetrequestfiles.h"
#include "queryapi/bsp/bspcopy.h"
#include "queryapi/environment/ilumivexenv.h"
#include "queryapi/manifestdb/manifestdb.h"
#include "queryapi/queryapierror.h"
#include "queryapi/tools/programrunner.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QVariantMap>

namespace varentek::lvx::lvxqueryapi {

namespace {

const QString packageFolderPrefix = QStringLiteral("TARGET_");
const QString packagePropsName = QStringLiteral("props.json");

QString bspModelText(const char *text)
{
    return QCoreApplication::translate("BSPDataModel", text);
}

} // namespace

BSPDataModel::BSPDataModel(QueryAPIErrorList *errors, ILumivexEnv *env)
    : m_errors(errors)
    , m_env(env)
    , m_bspJson(errors)
{
}

BSPDataModel::~BSPDataModel() = default;

void BSPDataModel::addError(const QString &message)
{
    // Each failed call reports, repeats included.
    m_errors->append(QueryAPIError(LoggingLevels::ERROR, message), true);
}

bool BSPDataModel::requireLoaded()
{
    if (!m_bspName.isEmpty())
        return true;
    addError(bspModelText("The BSP must be loaded first."));
    return false;
}

bool BSPDataModel::requireIdle()
{
    // A held runner is what marks the model as busy, the same test isBusy() makes.
    if (!m_runner)
        return true;
    addError(bspModelText("Please wait while the current operation completes."));
    return false;
}

void BSPDataModel::reset()
{
    m_deviceParameters.clear();
    m_templateJson.reset();
    m_bspName.clear();
    m_deviceSupportLibs.clear();
    m_makefile.clear();
    m_dependencies.clear();
    m_configuratorShortNames.clear();
    m_configurators.clear();
    m_newConfigurators.clear();
}

bool BSPDataModel::takePackageFolder(const QDir &dir)
{
    const QString name = dir.dirName();
    if (!name.startsWith(packageFolderPrefix)) {
        addError(bspModelText("BSP directory name %1 did not begin with %2").arg(name, packageFolderPrefix));
        return false;
    }
    m_bspDir = dir;
    // "TARGET_KIT" gives the name "KIT".
    m_bspName = name.mid(packageFolderPrefix.size());
    return true;
}

bool BSPDataModel::scanDependencies()
{
    // The local list keeps the former dependencies in place when the scan fails.
    QList<std::shared_ptr<AssetRequest>> requests;
    if (!scanLvxxFiles(m_bspDir, requests, *m_errors))
        return false;
    m_dependencies = requests;
    return true;
}

bool BSPDataModel::loadBsp(const QDir &dir, const QString &assetId, const QString &version)
{
    reset();
    if (!takePackageFolder(dir) || !scanDependencies())
        return false;
    const QString propsPath = m_bspDir.absoluteFilePath(packagePropsName);
    // Checked before reading, so that a package without props.json gets this message and not a
    // read error.
    if (!QFileInfo(propsPath).isFile()) {
        addError(bspModelText("This BSP appears to be in an unsupported older format."));
        return false;
    }
    // The dependencies folder name must be known before the copy is completed, which looks for
    // that folder.
    if (!m_bspJson.read(propsPath) || !m_bspJson.depsDir(m_depsDirName))
        return false;
    // Both values are needed to treat the folder as a fresh clone; if either is empty, it is
    // loaded as it stands.
    if (!assetId.isEmpty() && !version.isEmpty() && !completeBspCopy(assetId, version))
        return false;
    // This has to follow the copy, which renames the make file, and precede mpnList(), which needs
    // the parsed variables.
    if (!parseMakefile(true))
        return false;
    return findDesignFiles(mpnList());
}

bool BSPDataModel::openBsp(const QString &path)
{
    m_bspDir = QDir(path);
    if (!takePackageFolder(m_bspDir))
        return false;
    const QString propsPath = m_bspDir.absoluteFilePath(packagePropsName);
    // The steps are gathered in a lambda so that one reset() below covers a failure in any of
    // them.
    const auto opened = [&] {
        if (!parseMakefile(false) || !scanDependencies())
            return false;
        if (!m_bspJson.read(propsPath)) {
            addError(bspModelText("Cannot open %1.").arg(propsPath));
            return false;
        }
        if (!m_bspJson.depsDir(m_depsDirName)) {
            addError(bspModelText("%1 is malformed and cannot be edited.").arg(propsPath));
            return false;
        }
        return true;
    };
    if (opened())
        return true;
    reset();
    return false;
}

// An empty result stands for a missing key as well as for chips that could not be read.
QString BSPDataModel::chipValue(const QString &key)
{
    QVariantMap chips;
    if (!m_bspJson.chips(chips))
        return {};
    return chips.value(key).toString();
}

bool BSPDataModel::writeChip(const QString &key, const QString &value)
{
    // The whole map is read, changed and handed back, so the other chips survive; an existing
    // value under `key` is replaced.
    QVariantMap chips;
    if (!m_bspJson.chips(chips))
        return false;
    chips.insert(key, value);
    return m_bspJson.setChips(chips) && m_bspJson.write();
}

bool BSPDataModel::writeCapabilities(const QStringList &capabilities)
{
    return m_bspJson.setCapabilities(capabilities) && m_bspJson.write();
}

bool BSPDataModel::completeBspCopy(const QString &assetId, const QString &version)
{
    // Throws when the manifest data was not loaded; the caller sees it.
    const std::shared_ptr<ManifestDb> manifests = m_env->manifestDb();
    // The pointers let the copy update the model's own description and dependencies. An empty name
    // tells it that no package is loaded, so requireLoaded() is not called here.
    return completeBoardCopy(manifests, m_env, assetId, version,
                             {m_bspName, m_bspDir, m_depsDirName, &m_bspJson, &m_dependencies}, *m_errors);
}

} // namespace varentek::lvx::lvxqueryapi
