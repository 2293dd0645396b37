/*
 * Looks up the versioned folder of a view kind under a part folder and accepts it when it holds a
 * view.xml; the base view is made from that search with the fixed kind "base".
 */
#include "devicedb/readers/viewfolder.h"

#include "foundation/versionedpaths.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace norda::config_toolkit::devicedb {

const QString &viewXmlFileName()
{
    static const QString name = QStringLiteral("view.xml");
    return name;
}

ZvResultOrError<QDir> findViewFolder(const QDir &partFolder, const QString &kind, const ZvVersion &versionBound)
{
    ZvResultOrError<QDir> folder = findVersionedFolder(partFolder, kind, QLatin1Char('_'), versionBound, false);
    if (!folder.hasValue())
        return folder;
    // The test covers the one folder chosen above: without a view.xml there, the search fails and
    // no other version is tried.
    if (!QFileInfo::exists(folder.value().filePath(viewXmlFileName()))) {
        return failureStatus(QCoreApplication::translate("devicedb", "No view.xml file found in view folder. %1")
                                 .arg(folder.value().absolutePath()));
    }
    return folder;
}

std::unique_ptr<ZvBaseView> makeBaseView(const QString &partFolder, const ZvBaseView *parent, bool validate)
{
    Q_UNUSED(validate);
    static const QString kind = QStringLiteral("base");
    const ZvResultOrError<QDir> folder = findViewFolder(QDir(partFolder), kind, ZvVersion{});
    // A missing folder and a missing view.xml both end as null here, and the message is dropped.
    if (!folder.hasValue())
        return nullptr;
    return std::make_unique<ZvBaseView>(ZvBaseView{folder.value().absolutePath(), parent});
}

} // namespace norda::config_toolkit::devicedb
