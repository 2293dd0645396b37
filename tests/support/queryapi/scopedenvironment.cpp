/*
 * Each change saves the variable's present state before touching it, repeats included: a variable
 * going from 1 to 2 to 3 saves 1, then 2, and the destructor's backward walk ends at 1.
 */
#include "support/queryapi/scopedenvironment.h"

#include <QtGlobal>

#include <algorithm>

namespace lvxtest {

ScopedEnvironment::~ScopedEnvironment()
{
    // Newest first, so a variable changed twice ends with its original value.
    for (auto it = m_saved.crbegin(); it != m_saved.crend(); ++it) {
        if (it->value)
            qputenv(it->name.constData(), *it->value);
        else
            qunsetenv(it->name.constData());
    }
}

void ScopedEnvironment::set(const char *name, const QString &value)
{
    remember(name);
    qputenv(name, value.toLocal8Bit());
}

void ScopedEnvironment::setBytes(const char *name, const QByteArray &value)
{
    remember(name);
    qputenv(name, value);
}

void ScopedEnvironment::unset(const char *name)
{
    remember(name);
    qunsetenv(name);
}

void ScopedEnvironment::remember(const char *name)
{
    // nullopt stands for a variable that was not set, which the destructor removes again rather
    // than setting it to an empty value.
    Saved saved{QByteArray(name), std::nullopt};
    if (qEnvironmentVariableIsSet(name))
        saved.value = qgetenv(name);
    m_saved.append(saved);
}

} // namespace lvxtest
