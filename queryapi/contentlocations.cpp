#include "queryapi/contentlocations.h"

#include "queryapi/platform.h"

#include <QFileInfo>

namespace varentek::lvx::lvxqueryapi {

namespace {

QString inUserDotDir(const char *name)
{
    return QFileInfo(userDotDir(), QString::fromLatin1(name)).absoluteFilePath();
}

} // namespace

QString defaultGlobalContentDir()
{
    static const QString path = inUserDotDir("global");
    return path;
}

QString defaultLocalContentDir()
{
    static const QString path = inUserDotDir("lcs");
    return path;
}

QString defaultManifestLocPath()
{
    static const QString path = inUserDotDir("manifest.loc");
    return path;
}

} // namespace varentek::lvx::lvxqueryapi
