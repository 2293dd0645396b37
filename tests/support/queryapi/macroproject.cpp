/*
 * Lays out an application folder with a tools folder and two projects, then fills in the project
 * values that tests read back. The constructor does all of this through m_fixture; loading the
 * tools or marking the application as loaded is left to separate calls, so a test can also start
 * without them.
 */
#include "support/queryapi/macroproject.h"

#include "queryapi/app/appprojectdataset.h"
#include "queryapi/app/projectinfo.h"
#include "queryapi/environment/lumivexenv.h"
#include "queryapi/queryapierror.h"

namespace lvxtest {

using namespace varentek::lvx::lvxqueryapi;

// m_fixture has to be the first member: the tools folder and the registry folders are placed under
// its home.
MacroProject::MacroProject(const QMap<QByteArray, QString> &variables)
    : m_fixture({QStringLiteral("prog"), QStringLiteral("@TEST_TOOLS_DIR=%H/tools_5.50")}, variables)
    , m_toolsDir(makeToolsFolder(m_fixture.home().path(), QStringLiteral("tools_5.50")))
    , m_registries(m_fixture.home().filePath(QStringLiteral("registry/user")),
                   m_fixture.home().filePath(QStringLiteral("registry/all")))
{
    // Written before the project is added, so that the files are there when createDepsDir() runs.
    for (const char *file : {"proj/bsps/TARGET_KIT_A/bsp.mk", "proj/bsps/TARGET_KIT_A/config/board.norda",
                             "proj/design/main.norda", "proj/design/main.cfg", "proj/src/one.c", "proj/src/two.c",
                             "proj/TARGET_OTHER/stray.norda", "proj/--all files.txt"})
        m_fixture.writeFile(QString::fromLatin1(file));
    m_fixture.writeFile(QStringLiteral("proj/bsps/TARGET_KIT_A/props.json"), R"({"name": "board"})");

    m_first = addScannedProject(QStringLiteral("proj"));
    m_first->setDevice(QStringLiteral("DEV1"));
    m_first->setAdditionalDevices({QStringLiteral("A"), QStringLiteral("B")});
    m_first->setMpnList({QStringLiteral("M1"), QStringLiteral("M2")});
    m_first->setDeviceProgramIdList({QStringLiteral("gen")});
    AppProjectDataSet data;
    data.setVariable(QStringLiteral("LVX_DEVICE"), QStringLiteral("DEV1"));
    data.setVariable(QStringLiteral("LVX_TARGET"), QStringLiteral("KIT_A"));
    m_first->setDataSet(data);

    m_second = addScannedProject(QStringLiteral("my proj"));
    m_second->setTarget(QStringLiteral("KIT_B"));
}

LumivexEnv *MacroProject::environment() const
{
    // Null both when there is no environment and when it is of another type.
    return dynamic_cast<LumivexEnv *>(m_fixture.environment());
}

bool MacroProject::loadTools()
{
    // A missing environment gives false through the short circuit, without a call on null.
    return environment() && environment()->loadEnvironmentData(LoadFlags::TOOLS | LoadFlags::SYNCHRONOUS);
}

void MacroProject::markApplicationLoaded()
{
    // Needs an environment: unlike loadTools(), this does not check for null.
    environment()->setAppInfo(m_fixture.app());
    environment()->recordLoaded(LoadFlags::APP_INFO);
}

std::shared_ptr<ProjectInfo> MacroProject::addScannedProject(const QString &relative, int applicationKind)
{
    const std::shared_ptr<ProjectInfo> project = m_fixture.addProject(relative, applicationKind);
    QueryAPIErrorList errors;
    project->createDepsDir(errors, {}, {});
    return project;
}

} // namespace lvxtest
