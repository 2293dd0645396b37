// The make-file operations of the board support model.

#include "bsp/bspdatamodel.h"

#include "queryapi/queryapierror.h"

#include <QFile>

namespace norda::config_toolkit {

using namespace varentek::lvx::lvxqueryapi;

std::shared_ptr<QFile> BSPDataModel::openMakefile(QIODevice::OpenMode mode)
{
    return openBspMakefile(m_bspDir, mode, *m_errors);
}

// Success is every result but Failed. The make file is written back only when the read resolved
// devices and the caller asked for it with BspMakefileFixup::Write.
bool BSPDataModel::parseMakefile(bool requireDevice, BspMakefileFixup fixup)
{
    const BspMakefileRead read = readBspMakefile(m_bspDir, requireDevice, m_makefile, *m_errors);
    // A failed write is reported and does not fail the load: the model
    // holds the fixed-up lines either way.
    if (read == BspMakefileRead::DevicesResolved && fixup == BspMakefileFixup::Write)
        writeMakefile();
    return read != BspMakefileRead::Failed;
}

bool BSPDataModel::writeMakefile()
{
    return writeBspMakefile(m_bspDir, m_makefile, *m_errors);
}

// The empty list for a model that is not loaded is no answer about the variable; requireLoaded is
// what tells the two apart.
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

// MPN_LIST wins whenever it has values. Without it the device comes first and the additional ones
// follow: device A with B and C gives A, B, C. Without a device the list is empty, even if
// additional devices are set.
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
    // Checked here first so that a model that is not loaded is reported once, and not once for
    // each of the three reads in mpnList.
    if (!requireLoaded())
        return {};
    const QStringList mpns = mpnList();
    return mpns.isEmpty() ? QString() : mpns.first();
}

bool BSPDataModel::setVariable(const QString &name, const QStringList &values)
{
    return setBspMakefileVariable(m_bspDir, m_makefile, name, values, *m_errors);
}

// Changes the lines held in m_makefile and nothing else. Unlike the setters around it, it passes
// on neither the folder nor the error list, so writeMakefile has to follow if the values are to
// reach the disk.
void BSPDataModel::appendVariableValues(const QString &name, const QStringList &values)
{
    m_makefile.appendVariableValues(name, values);
}

// Hands all variables over in one call. The map holds each name once and passes them in sorted
// order.
bool BSPDataModel::setVariables(const QMap<QString, QStringList> &variables)
{
    return setBspMakefileVariables(m_bspDir, m_makefile, variables, *m_errors);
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
