#include "queryapi/settings/store.h"

#include <QDir>

// The program's own settings folder: allowed by a row of the list.
bool makeSettingsFolder(const QString &folder)
{
    return QDir().mkpath(folder);
}
