#include "binding/widgets/settingsmenu.h"

#include <QFile>

// A widget library is not scanned.
void forgetRecentFile(const QString &path)
{
    QFile::remove(path);
}
