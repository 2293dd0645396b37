// The make-file members of the query library's board model: thin over the
// bsp.mk document both board models share.

#include "queryapi/bsp/bspdatamodel.h"

#include <QFile>

namespace varentek::lvx::lvxqueryapi {

// Hands the board folder, the one in-memory document m_makefile and the model's error list to the
// shared make-file functions. Reads are answered from memory and come back empty when no package
// is loaded. The named getters go through variableValues and the named setters through
// setVariable, so a change to either reaches them all.
std::shared_ptr<QFile> BSPDataModel::openMakefile(QIODevice::OpenMode mode)
{
    return openBspMakefile(m_bspDir, mode, *m_errors);
}

bool BSPDataModel::parseMakefile(bool resolveDevices)
{
    const BspMakefileRead read = readBspMakefile(m_bspDir, resolveDevices, m_makefile, *m_errors);
    // The resolved devices go to the file; as with every variable change,
    // a failed write is reported and the lines stay in memory.
    if (read == BspMakefileRead::DevicesResolved)
        writeMakefile();
    // Resolved devices count as success too, whether or not the write above worked.
    return read != BspMakefileRead::Failed;
}

bool BSPDataModel::writeMakefile()
{
    return writeBspMakefile(m_bspDir, m_makefile, *m_errors);
}

QStringList BSPDataModel::variableValues(const QString &name)
{
    if (!requireLoaded())
        return {};
    return m_makefile.variableValues(name);
}

QString BSPDataModel::device()
{
    if (!requireLoaded())
        return {};
    return m_makefile.deviceValue();
}

// MPN_LIST wins when it has values. Otherwise the main device comes first and the additional ones
// follow: main X with additional Y gives X, Y. Without a main device the list is empty, even if
// additional devices are set.
QStringList BSPDataModel::mpnList()
{
    const QStringList listed = variableValues(QStringLiteral("MPN_LIST"));
    if (!listed.isEmpty())
        return listed;
    const QString main = device();
    if (main.isEmpty())
        return {};
    return QStringList{main} + additionalDevices();
}

QString BSPDataModel::firstMpn()
{
    if (!requireLoaded())
        return {};
    const QStringList mpns = mpnList();
    return mpns.isEmpty() ? QString() : mpns.first();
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

bool BSPDataModel::setVariable(const QString &name, const QStringList &values)
{
    return setBspMakefileVariable(m_bspDir, m_makefile, name, values, *m_errors);
}

// Changes the document in memory only; the file follows at the next writeMakefile.
void BSPDataModel::appendVariableValues(const QString &name, const QStringList &values)
{
    m_makefile.appendVariableValues(name, values);
}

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

} // namespace varentek::lvx::lvxqueryapi
