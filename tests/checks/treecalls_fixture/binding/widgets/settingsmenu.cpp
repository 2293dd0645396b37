#include "binding/widgets/settingsmenu.h"

#include <QFile>

// A widget library is read as well.
void forgetRecentFile(const QString &path)
{
    QFile::remove(path);
}
