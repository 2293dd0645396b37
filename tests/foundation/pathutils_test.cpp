#include "foundation/lvxenvservices.h"
#include "foundation/pathutils.h"
#include "tests/support/foundation/printers.h"

#include <gtest/gtest.h>

#include <vector>

using namespace norda::config_toolkit;

namespace {

// Answers entriesOfKind itself, so that newestVersionOfKind shows that it
// walks the overridable list.
class StubbedEntriesPathUtils : public ZvPathUtils
{
public:
    explicit StubbedEntriesPathUtils(std::vector<ZvVersion> versions)
        : ZvPathUtils(LibraryInfo(0, {}))
    {
        for (const ZvVersion &version : versions) {
            ZvLibraryInfo::Entry entry;
            entry.kind = ZvLibraryInfo::Personalities;
            entry.folderVersion = version;
            m_entries.append(entry);
        }
    }

    const ZvLibraryInfo::EntryList &entriesOfKind(int) const override { return m_entries; }

private:
    ZvLibraryInfo::EntryList m_entries;
};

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
    EXPECT_EQ(utils.findTool("tesserad").status().message(), "Tool not found: tesserad.");
    EXPECT_EQ(utils.findToolExecutable("lvxquery").status().message(), "Tool not found: lvxquery.");

    ToolsOnlyEnvServices binding;
    installLvxEnvServices(&binding);
    const ZvResultOrError<QDir> tool = utils.findTool("tesserad");
    const ZvResultOrError<QString> program = utils.findToolExecutable("lvxquery");
    removeLvxEnvServices(&binding);
    ASSERT_TRUE(tool.hasValue());
    EXPECT_EQ(tool.value().path(), "/suite/tesserad");
    ASSERT_TRUE(program.hasValue());
    EXPECT_EQ(program.value(), "/suite/bin/lvxquery");
}
