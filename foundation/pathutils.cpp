/*
 * Offers library content and tool lookup through one object. Library questions are forwarded to
 * the info object it owns, and tool questions to free functions that do not use that object.
 * Choosing the newest version is the one query with logic of its own here. Collecting the license
 * templates stands apart and needs no instance.
 */
#include "foundation/pathutils.h"

#include "foundation/lvxenvservices.h"
#include "queryapi/queryapierror.h"
#include "toolkit/logcategories.h"

namespace norda::config_toolkit {

namespace {

// Shared by the older and the newer check, so that both look at the same kinds.
const QList<int> &checkedKinds()
{
    static const QList<int> kinds{ZvLibraryInfo::UddDevices, ZvLibraryInfo::LegacyDevices,
                                  ZvLibraryInfo::DeviceDbSupplemental, ZvLibraryInfo::Personalities};
    return kinds;
}

} // namespace

ZvPathUtils::ZvPathUtils(LibraryInfo &&info)
    : m_info(std::move(info))
{}

ZvResultOrError<QDir> ZvPathUtils::findTool(const QString &toolId) const
{
    // The qualifier is needed: a plain findTool would name this member and call itself without
    // end. The same holds for findToolExecutable below.
    return config_toolkit::findTool(toolId);
}

ZvResultOrError<QString> ZvPathUtils::findToolExecutable(const QString &programId) const
{
    return config_toolkit::findToolExecutable(programId);
}

int ZvPathUtils::pathsAreDefault() const
{
    return m_info.pathsAreDefault();
}

QStringList ZvPathUtils::libraryLabels() const
{
    return m_info.libraryLabels();
}

const QStringList &ZvPathUtils::libraryPaths() const
{
    return m_info.paths();
}

const ZvLibraryInfo::EntryList &ZvPathUtils::entriesOfKind(int kind) const
{
    return m_info.find(kind);
}

ZvVersion ZvPathUtils::newestVersionOfKind(int kind, const ZvVersion &start) const
{
    // Starting from the given version makes it a lower bound: with no entries, or only older or
    // equal ones, it comes back unchanged.
    ZvVersion newest = start;
    for (const ZvLibraryInfo::Entry &entry : entriesOfKind(kind)) {
        if (newest < entry.folderVersion)
            newest = entry.folderVersion;
    }
    return newest;
}

void ZvPathUtils::forEachFileOfKind(int kind, const QStringList &extensions,
                                    const std::function<void(const QFileInfo &)> &function) const
{
    m_info.forEachFileOfKind(kind, extensions, function);
}

ZvStatus ZvPathUtils::checkOlderContent() const
{
    return m_info.findOlderContent(checkedKinds());
}

ZvStatus ZvPathUtils::checkNewerContent() const
{
    return m_info.findNewerContent(checkedKinds());
}

QSet<QString> codegenLicenseTemplateFiles()
{
    using varentek::lvx::lvxqueryapi::QueryAPIError;
    using varentek::lvx::lvxqueryapi::QueryAPIErrorList;

    // Rejected templates are reported only through this callback; the caller of the function sees
    // just the resulting set.
    const auto logRejected = [](const QueryAPIErrorList &errors) {
        // The message itself: these errors carry no display text.
        for (const QueryAPIError &error : errors) {
            qCDebug(varentek::lvx::shared_toolkit::loggingCategoryDevelopment()).noquote()
                << QStringLiteral("Error opening license template file: %1").arg(QString::fromUtf8(error.what()));
        }
    };
    return varentek::lvx::lvxqueryapi::licenseTemplateFiles(applicationAssets().value(), logRejected);
}

} // namespace norda::config_toolkit
