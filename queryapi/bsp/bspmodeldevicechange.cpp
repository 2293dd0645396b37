// Device change of the query library's board model.

#include "queryapi/bsp/bspdatamodel.h"

#include "queryapi/environment/ilumivexenv.h"
#include "queryapi/queryapierror.h"
#include "queryapi/tools/itooldb.h"
#include "queryapi/tools/programrunner.h"

#include <QCoreApplication>

#include <algorithm>
#include <stdexcept>

namespace varentek::lvx::lvxqueryapi {

namespace {

QString deviceChangeModelText(const char *text)
{
    return QCoreApplication::translate("BSPDataModel", text);
}

// `into` with the entries of `from`, which win for a destination in both.
BspFileTable mergedFileTables(BspFileTable into, const BspFileTable &from)
{
    for (auto it = from.cbegin(); it != from.cend(); ++it)
        into.insert(it.key(), it.value());
    return into;
}

} // namespace

bool BSPDataModel::changeDevice(const QString &device, const QString &additionalDevice,
                                const QMap<QString, QStringList> &variables, const QStringList &shortNames,
                                const QStringList &removedCapabilities, const QStringList &addedCapabilities,
                                bool skipOldTemplateFiles)
{
    if (!requireLoaded() || !requireIdle())
        return false;
    const QString questionsFailed = deviceChangeModelText("The component/define questions could not be retrieved.");
    BspFileTable oldFiles;
    TemplateJson::Evaluation newEvaluation;
    try {
        if (!skipOldTemplateFiles) {
            QList<ComponentDefineQuestion> oldQuestions;
            if (!componentDefineQuestions(mpnList(), oldQuestions)) {
                addError(questionsFailed);
                return false;
            }
            const BspFileTable oldChoiceFiles = selectedChoiceFiles(oldQuestions, bspComponents(), bspDefines());
            oldFiles = mergedFileTables(evaluateTemplate(firstMpn()).files, oldChoiceFiles);
        }
        newEvaluation = evaluateTemplate(device);
    } catch (const std::runtime_error &error) {
        addError(QString::fromUtf8(error.what()));
        return false;
    }

    const BspMakefile keptMakefile = m_makefile;
    // What the old template files were filled in with.
    const QString oldMpn = firstMpn();
    m_configuratorShortNames = shortNames;
    bool changed = false;
    try {
        changed = setVariables(variables) && runDeviceChange(device, additionalDevice);
    } catch (const std::runtime_error &error) {
        // The tools were not loaded: bsp.mk has changed already and goes back
        // below, and no runner may be left to keep the model busy.
        m_runner.reset();
        addError(QString::fromUtf8(error.what()));
    }
    if (!changed) {
        m_makefile.restoreEdits(keptMakefile);
        writeMakefile();
        return false;
    }

    // Kept as they come from here on: the make file has changed.
    QList<ComponentDefineQuestion> newQuestions;
    if (!componentDefineQuestions(mpnList(), newQuestions)) {
        addError(questionsFailed);
        return false;
    }
    const BspFileTable newFiles =
        mergedFileTables(newEvaluation.files, selectedChoiceFiles(newQuestions, bspComponents(), bspDefines()));
    const bool filesUpdated = updateTemplateFiles(oldFiles, newFiles, device, oldMpn);

    QStringList capabilities;
    if (!m_bspJson.capabilities(capabilities))
        return false;
    for (const QString &capability : removedCapabilities)
        capabilities.removeAll(capability);
    capabilities += addedCapabilities;
    std::sort(capabilities.begin(), capabilities.end());
    return m_bspJson.setCapabilities(capabilities) && m_bspJson.write() && filesUpdated;
}

bool BSPDataModel::runDeviceChange(const QString &device, const QString &additionalDevice)
{
    // A running configurator keeps its runner; replacing it would drop the run.
    if (!requireIdle())
        return false;
    if (!findDesignFiles({device, additionalDevice}))
        return false;
    if (m_configurators.isEmpty() && m_newConfigurators.isEmpty())
        return true;
    // Throws when the tools were not loaded; changeDevice reports it.
    const std::shared_ptr<IToolDb> tools = m_env->toolDb();
    return runDeviceChangeAndWait(m_runner, tools.get(), m_designDir, device, additionalDevice, m_deviceChangeTimeout,
                                  {[this](const QString &text) { emit standardOutReady(text); },
                                   [this](const QString &text) { emit standardErrorReady(text); }},
                                  *m_errors);
}

} // namespace varentek::lvx::lvxqueryapi
