/*
 * Ties each view kind to a folder base name and a highest major version, then looks up a part's
 * view folder from those two. The lookup yields an absolute path, or nothing when it fails.
 */
#include "devicedb/views/viewkinds.h"

#include "devicedb/readers/viewfolder.h"

#include <QDir>

namespace norda::config_toolkit::devicedb {

QString viewKindName(ZvViewKind kind)
{
    switch (kind) {
    case ZvViewKind::Studio:
        return QStringLiteral("studio");
    case ZvViewKind::Hobto:
        return QStringLiteral("hobto");
    case ZvViewKind::Module:
        return QStringLiteral("module");
    case ZvViewKind::Qspi:
        break;
    }
    // Qspi leaves the switch to reach this line, so a value outside the enum also gets a name.
    return QStringLiteral("qspi");
}

ZvVersion viewKindVersionLimit(ZvViewKind kind)
{
    switch (kind) {
    case ZvViewKind::Studio:
        return ZvVersion{5};
    case ZvViewKind::Hobto:
        return ZvVersion{4};
    case ZvViewKind::Module:
    case ZvViewKind::Qspi:
        break;
    }
    return ZvVersion{1};
}

std::optional<QString> findKindViewFolder(const QString &partFolder, ZvViewKind kind)
{
    const ZvResultOrError<QDir> folder =
        findViewFolder(QDir(partFolder), viewKindName(kind), viewKindVersionLimit(kind));
    if (!folder.hasValue())
        return std::nullopt;
    return folder.value().absolutePath();
}

} // namespace norda::config_toolkit::devicedb
