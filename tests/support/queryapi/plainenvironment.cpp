/*
 * Calls useSettingsFile() on the temporary home before making the environment from a program name
 * alone; the collected errors are dropped.
 */
#include "support/queryapi/plainenvironment.h"

#include "queryapi/environment/ilumivexenv.h"
#include "queryapi/queryapierror.h"

namespace lvxtest {

PlainEnvironment::PlainEnvironment()
{
    m_home.useSettingsFile();
    const char *argv[] = {"prog"};
    varentek::lvx::lvxqueryapi::QueryAPIErrorList errors;
    m_environment.reset(varentek::lvx::lvxqueryapi::createEnvironment(false, 1, argv, errors));
}

} // namespace lvxtest
