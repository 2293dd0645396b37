// The make-file operations of the board support model.

#include "bsp/bspdatamodel.h"

#include "queryapi/queryapierror.h"
#include "queryapi/wholefilewrite.h"

#include <QFile>

namespace norda::config_toolkit {

using namespace varentek::lvx::lvxqueryapi;

namespace {

const QString makefileName = QStringLiteral("bsp.mk");

} // namespace

std::shared_ptr<QFile> BSPDataModel::openMakefile(QIODevice::OpenMode mode)
{
    auto file = std::make_shared<QFile>(m_bspDir.absoluteFilePath(makefileName));
    if (mode.testFlag(QIODevice::ReadOnly) && !file->exists()) {
        addError(text("BSP directory %1 did not contain a file named %2.").arg(m_bspDir.absolutePath(), makefileName));
        return file;
    }
    if (!file->open(mode))
        addError(text("The makefile could not be opened."));
    return file;
}

bool BSPDataModel::parseMakefile(bool requireDevice, BspMakefileFixup fixup)
{
    const std::shared_ptr<QFile> file = openMakefile(QIODevice::ReadOnly);
    if (!file->isOpen())
        return false;
    m_makefile = BspMakefile::parse(file->readAll());
    file->close();

    if (const QString problem = m_makefile.structureError(); !problem.isEmpty()) {
        addError(problem);
        return false;
    }
    if (requireDevice && m_makefile.deviceNeedsFixup()) {
        if (!m_makefile.hasVariable(QStringLiteral("MPN_LIST"))) {
            addError(text("The BSP makefile must either contain %1 or have only one value for %2")
                         .arg(QStringLiteral("MPN_LIST"), QStringLiteral("DEVICE")));
            return false;
        }
        m_makefile.fixUpDevices();
        // A failed write is reported and does not fail the load: the model
        // holds the fixed-up lines either way.
        if (fixup == BspMakefileFixup::Write)
            writeMakefile();
    }
    return true;
}

bool BSPDataModel::writeMakefile()
{
    const QString path = m_bspDir.absoluteFilePath(makefileName);
    const WholeFileResult written = writeWholeFile(path, m_makefile.toBytes());
    if (!written.ok()) {
        addError(text("The makefile could not be opened."));
        addError(written.describe(path));
        return false;
    }
    return true;
}

QStringList BSPDataModel::variableValues(const QString &name)
{
    if (!requireLoaded())
        return {};
    return m_makefile.variableValues(name);
}

QString BSPDataModel::deviceValue()
{
    if (!requireLoaded())
        return {};
    return m_makefile.deviceValue();
}

QStringList BSPDataModel::additionalDevices()
{
    return variableValues(QStringLiteral("ADDITIONAL_DEVICES"));
}

QStringList BSPDataModel::bspComponents()
{
    return variableValues(QStringLiteral("BSP_COMPONENTS"));
}

QStringList BSPDataModel::bspDefines()
{
    return variableValues(QStringLiteral("BSP_DEFINES"));
}

QStringList BSPDataModel::mpnList()
{
    // Each of the three reads reports a model that is not loaded.
    const QStringList listed = variableValues(QStringLiteral("MPN_LIST"));
    if (!listed.isEmpty())
        return listed;
    const QString device = deviceValue();
    const QStringList additional = additionalDevices();
    if (device.isEmpty())
        return {};
    return QStringList{device} + additional;
}

QString BSPDataModel::mainMpn()
{
    if (!requireLoaded())
        return {};
    const QStringList mpns = mpnList();
    return mpns.isEmpty() ? QString() : mpns.first();
}

bool BSPDataModel::setVariable(const QString &name, const QStringList &values)
{
    m_makefile.setVariable(name, values);
    return writeMakefile();
}

void BSPDataModel::appendVariableValues(const QString &name, const QStringList &values)
{
    m_makefile.appendVariableValues(name, values);
}

bool BSPDataModel::setVariables(const QMap<QString, QStringList> &variables)
{
    bool allSet = true;
    for (auto it = variables.cbegin(); it != variables.cend(); ++it)
        allSet = setVariable(it.key(), it.value()) && allSet;
    return allSet;
}

bool BSPDataModel::setBspComponents(const QStringList &values)
{
    return setVariable(QStringLiteral("BSP_COMPONENTS"), values);
}

bool BSPDataModel::setBspDefines(const QStringList &values)
{
    return setVariable(QStringLiteral("BSP_DEFINES"), values);
}

} // namespace norda::config_toolkit
