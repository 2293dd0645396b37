/*
 * Keeps the model's basic state: the check for a loaded package, the reset and the error reporting
 * that other methods build on. The largest step compares a new dependency list with the held one,
 * deletes or writes just the request files that differ, and then records the list in the JSON
 * description. The template checks pass on to the query library with the model's error list.
 */
#include "bsp/bspdatamodel.h"

#include "bsp/bspservices.h"
#include "queryapi/app/assetrequest.h"
#include "queryapi/app/assetrequestfiles.h"
#include "queryapi/bsp/bsptemplatefiles.h"
#include "queryapi/manifestdb/manifestdb.h"
#include "queryapi/queryapierror.h"
#include "queryapi/tools/programrunner.h"

#include <QCoreApplication>

#include <algorithm>

namespace norda::config_toolkit {

using namespace varentek::lvx::lvxqueryapi;

BSPDataModel::BSPDataModel(QueryAPIErrorList *errors)
    : m_errors(errors)
    , m_bspJson(errors)
{
}

BSPDataModel::~BSPDataModel() = default;

QString BSPDataModel::text(const char *source)
{
    return QCoreApplication::translate("BSPDataModel", source);
}

void BSPDataModel::addError(const QString &message)
{
    // Repeats are kept: each failed call reports.
    m_errors->append(QueryAPIError(LoggingLevels::ERROR, message), true);
}

bool BSPDataModel::requireLoaded()
{
    if (isLoaded())
        return true;
    addError(text("The BSP must be loaded first."));
    return false;
}

void BSPDataModel::reset()
{
    m_migrationMap.clear();
    m_deviceGroups.clear();
    m_templateDirs.clear();
    m_templateCache.clear();
    m_bspName.clear();
    m_deviceSupportLibs.clear();
    m_makefile.clear();
    m_dependencies.clear();
    m_configuratorNames.clear();
    m_designConfigurators.clear();
    m_bspConfigurators.clear();
}

bool BSPDataModel::setDependencies(const QList<std::shared_ptr<AssetRequest>> &requests)
{
    QList<std::shared_ptr<AssetRequest>> removed = m_dependencies;
    QList<std::shared_ptr<AssetRequest>> added = requests;
    m_dependencies = requests;
    for (auto it = added.begin(); it != added.end();) {
        // Compared by value, not by pointer, and paired one to one: with A, B held and B, C asked
        // for, B drops out of both lists, A is deleted and C is written.
        const auto same = std::find_if(removed.begin(), removed.end(),
                                       [&](const std::shared_ptr<AssetRequest> &old) { return **it == *old; });
        if (same != removed.end()) {
            removed.erase(same);
            it = added.erase(it);
        } else {
            ++it;
        }
    }

    // A copy, because cd() moves the object it is called on and m_bspDir must stay put.
    QDir depsFolder = m_bspDir;
    if (!depsFolder.cd(m_depsDir)) {
        addError(text("The BSP did not contain a %1 directory.").arg(m_depsDir));
        return false;
    }
    const auto failures = [this] { return m_errors->errorCount(); };
    // Success of the file helpers is read from the error count, so entries that were in the list
    // before do not count as a failure here.
    const int failuresBefore = failures();
    for (const std::shared_ptr<AssetRequest> &request : removed) {
        AssetRequest::deleteFile(*request, m_bspDir, depsFolder, DependencyRequestFile, *m_errors);
        if (failures() > failuresBefore)
            return false;
    }
    if (!added.isEmpty()) {
        // Looked up for additions only, so a change that just removes requests works without the
        // manifest database.
        const std::shared_ptr<ManifestDb> db = bspManifestDatabase();
        if (!db) {
            addError(text("The manifest database is not available."));
            return false;
        }
        for (const std::shared_ptr<AssetRequest> &request : added) {
            writeLvxFile(*request, *db, m_bspDir, depsFolder, DependencyRequestFile, *m_errors);
            if (failures() > failuresBefore)
                return false;
        }
    }
    // The && keeps the description from being written if it rejects the new list.
    return m_bspJson.setDependencies(m_dependencies) && m_bspJson.write();
}

bool BSPDataModel::checkFileExists(const QString &path)
{
    return varentek::lvx::lvxqueryapi::checkTemplateFileExists(path, *m_errors);
}

bool BSPDataModel::checkTemplateFiles(const QHash<QString, QString> &files, const QHash<QString, QString> &moreFiles)
{
    // The member hides the library function of the same name, so the call has to be qualified.
    return varentek::lvx::lvxqueryapi::checkTemplateFiles(files, moreFiles, *m_errors);
}

void BSPDataModel::reportOldTemplateHint()
{
    varentek::lvx::lvxqueryapi::reportOldTemplateHint(*m_errors);
}

} // namespace norda::config_toolkit
