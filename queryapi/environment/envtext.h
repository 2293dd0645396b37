#pragma once

#include <QCoreApplication>
#include <QString>

namespace varentek::lvx::lvxqueryapi {

// A user-visible text of the environment, translated in its context.
inline QString envText(const char *text)
{
    return QCoreApplication::translate("LumivexEnv", text);
}

} // namespace varentek::lvx::lvxqueryapi
