#include "foundation/lvxenvservices.h"
#include "foundation/pathutils.h"
#include "queryapi/queryapierror.h"
#include "tests/support/foundation/librarytree.h"
#include "tests/support/foundation/printers.h"
#include "tests/support/foundation/temptree.h"

#include <gtest/gtest.h>

#include <vector>

using namespace norda::config_toolkit;

namespace {

// Answers entriesOfKind itself, so that newestVersionOfKind shows that it
// walks the overridable list.
class StubbedEntriesPathUtils : public ZvPathUtils
{
public:
    // The base gets no library paths, so the versions passed in are the only entries to be found.
    explicit StubbedEntriesPathUtils(std::vector<ZvVersion> versions)
        : ZvPathUtils(LibraryInfo(0, {}))
    {
        for (const ZvVersion &version : versions) {
            ZvLibraryInfo::Entry entry;
            // Kind and folder version are the only members filled in; the rest keep their
            // defaults.
            entry.kind = ZvLibraryInfo::Personalities;
            entry.folderVersion = version;
            m_entries.append(entry);
        }
    }

    // The kind is ignored. The list is returned by reference, which is why it is a member and not
    // built on each call.
    const ZvLibraryInfo::EntryList &entriesOfKind(int) const override { return m_entries; }

private:
    ZvLibraryInfo::EntryList m_entries;
};

// Answers the two tool lookups with paths made from the id, so that a test can see that the id was
// passed on unchanged.
class ToolsOnlyEnvServices : public IZvLvxEnvServices
{
public:
    ZvResultOrError<ZvLibraryDescription> validateAsset(const QDir &) const override
    {
        return failureStatus(QStringLiteral("unused"));
    }
    ZvResultOrError<QDir> findTool(const QString &toolId) const override { return QDir("/suite/" + toolId); }
    ZvResultOrError<QString> findToolExecutable(const QString &programId) const override
    {
        return QString("/suite/bin/" + programId);
    }
    ZvResultOrError<ZvAssetInstanceList> applicationAssets() const override { return ZvAssetInstanceList{}; }
};

} // namespace

TEST(ZvPathUtils, NewestVersionOfKindWalksEntriesOfKind)
{
    struct Case
    {
        const char *name;
        std::vector<ZvVersion> versions;
        ZvVersion start;
        ZvVersion newest;
    };
    // The start acts as a lower bound and is returned when no entry is newer. Parts compare as
    // numbers from the left, so 14.2 beats 9.1.5. A given part beats a missing one: 2.0.1 is newer
    // than 2.0. An empty start is older than 0.9.
    const Case cases[] = {
        {"no entries: the start", {}, {3, 0, -1, -1}, {3, 0, -1, -1}},
        {"newest entry", {{2, 0, -1, -1}, {14, 2, -1, -1}, {9, 1, 5, -1}}, {1, 0, -1, -1}, {14, 2, -1, -1}},
        {"start newer than all", {{2, 0, -1, -1}}, {2, 0, 1, -1}, {2, 0, 1, -1}},
        {"from no version", {{0, 9, -1, -1}}, {}, {0, 9, -1, -1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const StubbedEntriesPathUtils utils(c.versions);
        EXPECT_EQ(utils.newestVersionOfKind(ZvLibraryInfo::Personalities, c.start), c.newest);
    }
}

TEST(ZvPathUtils, ToolLookupsGoThroughTheEnvironment)
{
    const ZvPathUtils utils(ZvLibraryInfo(0, {}));
    // No service is installed yet, so both lookups fail, with the id in the message.
    EXPECT_EQ(utils.findTool("tesserad").status().message(), "Tool not found: tesserad.");
    EXPECT_EQ(utils.findToolExecutable("lvxquery").status().message(), "Tool not found: lvxquery.");

    ToolsOnlyEnvServices binding;
    installLvxEnvServices(&binding);
    const ZvResultOrError<QDir> tool = utils.findTool("tesserad");
    const ZvResultOrError<QString> program = utils.findToolExecutable("lvxquery");
    // Removed before the assertions on purpose: a failing ASSERT leaves the function, and the
    // installed pointer would then outlive the local object.
    removeLvxEnvServices(&binding);
    ASSERT_TRUE(tool.hasValue());
    EXPECT_EQ(tool.value().path(), "/suite/tesserad");
    ASSERT_TRUE(program.hasValue());
    EXPECT_EQ(program.value(), "/suite/bin/lvxquery");
}

namespace {

// The application's assets, installed for the binding's lifetime.
class InstalledAssetsEnvServices : public IZvLvxEnvServices
{
public:
    explicit InstalledAssetsEnvServices(ZvAssetInstanceList assets)
        : m_assets(std::move(assets))
    {
        // Done in the constructor's body, when m_assets is already filled and the service can
        // answer.
        installLvxEnvServices(this);
    }
    ~InstalledAssetsEnvServices() override { removeLvxEnvServices(this); }

    ZvResultOrError<ZvLibraryDescription> validateAsset(const QDir &) const override
    {
        return failureStatus(QStringLiteral("unused"));
    }
    ZvResultOrError<QDir> findTool(const QString &) const override { return failureStatus(QStringLiteral("unused")); }
    ZvResultOrError<QString> findToolExecutable(const QString &) const override
    {
        return failureStatus(QStringLiteral("unused"));
    }
    ZvResultOrError<ZvAssetInstanceList> applicationAssets() const override { return m_assets; }

private:
    ZvAssetInstanceList m_assets;
};

} // namespace

// Each asset is first tested as the only one installed, then all of them together. The expected
// sets and log lines of the single runs are added up for the last comparison.
TEST(CodegenLicenseTemplateFiles, CollectsTheAssetsTemplates)
{
    struct Case
    {
        const char *name;
        QByteArray props;
        const char *writtenFile; // relative to the asset folder; nullptr: none
        const char *collected;   // relative to the asset folder; nullptr: none
        QString logged;          // %1: the asset folder; empty: nothing logged
    };
    // A missing member is normal and logs nothing, whereas an empty one, or one that names a file
    // not on disk, logs an error and adds no path.
    const Case cases[] = {
        {"good template", R"({"configurator_support": {"codegen_license_template_file": "license/header.txt"}})",
         "license/header.txt", "license/header.txt", {}},
        {"no member", R"({"core": {"name": "Kit"}})", nullptr, nullptr, {}},
        {"empty member", R"({"configurator_support": {"codegen_license_template_file": ""}})", nullptr, nullptr,
         "Error opening license template file: Empty license template file specified in asset's prop.json"},
        {"missing file", R"({"configurator_support": {"codegen_license_template_file": "gone.txt"}})", nullptr,
         nullptr,
         "Error opening license template file: License template file '%1/gone.txt' specified in asset's prop.json "
         "does not exist"},
    };
    // Shared by the rows, each in a folder named after it, because the assets are used again after
    // the loop and their files must still be there.
    lvx_test::TempTree tree;
    ZvAssetInstanceList allAssets;
    QSet<QString> allCollected;
    QStringList allLogged;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = tree.makeDir(c.name);
        tree.writeFile(QDir(c.name).filePath(QStringLiteral("props.json")), c.props);
        if (c.writtenFile)
            tree.writeFile(QDir(c.name).filePath(c.writtenFile), "/* licence */\n");
        varentek::lvx::lvxqueryapi::QueryAPIErrorList loadErrors;
        const auto asset = varentek::lvx::lvxqueryapi::makeAssetInstance(loadErrors, QDir(folder));
        // A null asset would make the later checks meaningless, so the test stops here.
        ASSERT_NE(asset, nullptr);
        allAssets.append(asset);

        QSet<QString> collected;
        if (c.collected)
            collected.insert(QDir(folder).filePath(c.collected));
        QStringList logged;
        // arg() is called only where there is a %1, as Qt prints a warning when the placeholder is
        // missing.
        if (!c.logged.isEmpty())
            logged.append(c.logged.contains(QLatin1StringView("%1")) ? c.logged.arg(folder) : c.logged);
        allCollected.unite(collected);
        allLogged.append(logged);

        // Lives for one pass of the loop. Its destructor removes it before the next row, or the
        // final check, installs another.
        const InstalledAssetsEnvServices binding({asset});
        lvx_test::DevelopmentLogRecorder log;
        EXPECT_EQ(codegenLicenseTemplateFiles(), collected);
        EXPECT_EQ(log.lines(), logged);
    }

    // An asset in error leaves the others' templates in the set.
    const InstalledAssetsEnvServices binding(allAssets);
    lvx_test::DevelopmentLogRecorder log;
    EXPECT_EQ(codegenLicenseTemplateFiles(), allCollected);
    // The lines are expected in the order of the assets, whereas the paths form a set with no
    // order.
    EXPECT_EQ(log.lines(), allLogged);
}

// The assertion makes sure that no earlier test left its service installed; otherwise an empty set
// would say nothing about a missing environment.
TEST(CodegenLicenseTemplateFiles, NoneWithoutEnvironment)
{
    ASSERT_EQ(installedLvxEnvServices(), nullptr);
    EXPECT_TRUE(codegenLicenseTemplateFiles().isEmpty());
}
