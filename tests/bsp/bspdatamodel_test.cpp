// The board support model's own rules: make-file edits on disk, dependency
// replacement, template file checks, the configurator macros and chip values.
#include "bsp/bspdatamodel.h"
#include "queryapi/app/assetrequest.h"
#include "queryapi/queryapierror.h"
#include "support/queryapi/errorlines.h"
#include "support/queryapi/filesizelimit.h"
#include "queryapi/manifestdb/manifestdbmaker.h"
#include "queryapi/version.h"
#include "support/queryapi/toolsfolder.h"
#include "tests/bsp/bsptestservices.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace norda::config_toolkit;
using namespace varentek::lvx::lvxqueryapi;
using lvxtest::errorLines;
using lvxtest::writeTextFile;

namespace {

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A loaded model over `<root>/TARGET_b` with the given make file and props.json.
class LoadedBsp
{
public:
    explicit LoadedBsp(const QByteArray &makefile, const QByteArray &props = "{}")
        : model(&errors)
    {
        writeTextFile(folder().filePath("props.json"), props);
        writeTextFile(folder().filePath("bsp.mk"), makefile);
        loaded = model.loadBsp(folder(), {}, {});
    }
    QDir folder() const { return QDir(root.filePath("TARGET_b")); }
    QByteArray makefile() const { return bytesOf(folder().filePath("bsp.mk")); }

    QTemporaryDir root;
    QueryAPIErrorList errors;
    BSPDataModel model;
    bool loaded = false;
};

AssetRequestPtr request(const QString &repo, const QString &commit)
{
    return std::make_shared<AssetRequest>(QUrl("https://example.com/repos/" + repo + ".git"), commit, repo,
                                          SharedLocation, repo + "/" + commit, false);
}

} // namespace

TEST(BspModelMakefile, EditsWriteTheWholeFile)
{
    LoadedBsp bsp("# \xe9\r\nDEVICE:=A\r\nBSP_DEFINES:=X Y\r\nBSP_COMPONENTS:=C\r\nBSP_DEFINES+=Z");
    ASSERT_TRUE(bsp.loaded) << errorLines(bsp.errors).join("\n").toStdString();
    EXPECT_EQ(bsp.model.bspDefines(), (QStringList{"X", "Y", "Z"}));

    EXPECT_TRUE(bsp.model.setBspDefines({"Z", "W"}));
    EXPECT_EQ(bsp.makefile(), "# \xe9\r\nDEVICE:=A\r\nBSP_DEFINES:=W\r\nBSP_COMPONENTS:=C\r\nBSP_DEFINES+=Z\r\n");
    EXPECT_TRUE(bsp.model.setBspComponents({}));
    EXPECT_EQ(bsp.makefile(), "# \xe9\r\nDEVICE:=A\r\nBSP_DEFINES:=W\r\nBSP_DEFINES+=Z\r\n");
    EXPECT_EQ(bsp.model.makeVariables().value("BSP_DEFINES").last().lineIndex, 3);

    bsp.model.appendVariableValues("NEW", {"1"});
    EXPECT_EQ(bsp.makefile(), "# \xe9\r\nDEVICE:=A\r\nBSP_DEFINES:=W\r\nBSP_DEFINES+=Z\r\n");
    EXPECT_TRUE(bsp.model.setVariables({{"DEVICE", {"B"}}, {"OTHER", {"2"}}}));
    EXPECT_EQ(bsp.makefile(), "# \xe9\r\nDEVICE:=B\r\nBSP_DEFINES:=W\r\nBSP_DEFINES+=Z\r\nNEW:=1\r\nOTHER:=2\r\n");
    EXPECT_TRUE(bsp.errors.isEmpty());
}

TEST(BspModelMakefile, AFailedWriteKeepsTheOldFile)
{
    const QByteArray before = "DEVICE:=A\n";
    LoadedBsp bsp(before);
    ASSERT_TRUE(bsp.loaded);
    {
        lvxtest::FileSizeLimit limit(16);
        ASSERT_TRUE(limit.isSet());
        EXPECT_FALSE(bsp.model.setBspDefines({QString(64, 'x')}));
    }
    EXPECT_EQ(bsp.makefile(), before);
    ASSERT_GE(bsp.errors.size(), 1);
    EXPECT_EQ(errorLines(bsp.errors).first(), "ERROR:The makefile could not be opened.");
    EXPECT_EQ(bsp.folder().entryList(QDir::Files | QDir::Hidden), (QStringList{"bsp.mk", "props.json"}));
}

TEST(BspModelDependencies, ReplacesRequestFilesAndProps)
{
    LoadedBsp bsp("DEVICE:=A\n");
    ASSERT_TRUE(bsp.loaded);
    lvxtest::BspTestServices services;
    services.setManifestDatabase(std::make_shared<ManifestDbMaker>(Version(u"5.50.0")));
    const QDir deps(bsp.folder().filePath("deps"));
    ASSERT_TRUE(QDir().mkpath(deps.path()));

    EXPECT_TRUE(bsp.model.setDependencies({request("liba", "v1"), request("libb", "v1")}));
    EXPECT_EQ(deps.entryList(QDir::Files), (QStringList{"liba.lvxx", "libb.lvxx"}));
    EXPECT_TRUE(bsp.model.setDependencies({request("libb", "v1"), request("libc", "v2")}));
    EXPECT_EQ(deps.entryList(QDir::Files), (QStringList{"libb.lvxx", "libc.lvxx"}));
    EXPECT_TRUE(bytesOf(bsp.folder().filePath("props.json")).contains("libc"));
    EXPECT_FALSE(bytesOf(bsp.folder().filePath("props.json")).contains("liba"));
    EXPECT_TRUE(bsp.errors.isEmpty()) << errorLines(bsp.errors).join("\n").toStdString();

    // A request file that cannot be deleted stops the replacement with the
    // list already replaced and props.json as it was.
    ASSERT_TRUE(QFile::remove(deps.filePath("libb.lvxx")));
    const QByteArray props = bytesOf(bsp.folder().filePath("props.json"));
    EXPECT_FALSE(bsp.model.setDependencies({request("libc", "v2")}));
    EXPECT_EQ(bsp.model.dependencies().size(), 1);
    EXPECT_EQ(bytesOf(bsp.folder().filePath("props.json")), props);
    EXPECT_EQ(errorLines(bsp.errors),
              QStringList{"ERROR:cannot delete file '" + deps.absoluteFilePath("libb.lvxx") + "'"});
}

TEST(BspModelDependencies, NeedsTheDepsFolder)
{
    LoadedBsp bsp("DEVICE:=A\n", R"({"opt": {"props": {"deps_dir": "libs"}}})");
    ASSERT_TRUE(bsp.loaded);
    EXPECT_FALSE(bsp.model.setDependencies({}));
    EXPECT_EQ(errorLines(bsp.errors), QStringList{"ERROR:The BSP did not contain a libs directory."});
}

TEST(BspModelTemplates, CheckTemplateFiles)
{
    QTemporaryDir dir;
    writeTextFile(dir.filePath("a.c"), "a");
    const QString missing = dir.filePath("missing.h");
    QueryAPIErrorList errors;
    BSPDataModel model(&errors);
    EXPECT_TRUE(model.checkTemplateFiles({{"src/a.c", dir.filePath("a.c")}}, {}));
    EXPECT_FALSE(model.checkTemplateFiles({{"src/a.c", dir.filePath("a.c")}}, {{"inc/m.h", missing}}));
    EXPECT_EQ(errorLines(errors), (QStringList{"ERROR:The file " + missing + " did not exist.",
                                               "ERROR:This most commonly happens when using an older BSP template.",
                                               "ERROR:Upgrading the BSP template will usually fix this."}));
}

TEST(BspModelConfigurators, MacroTable)
{
    struct Case
    {
        const char *name;
        QStringList mpns;
        QString arguments;
        QStringList entries; // "NAME=text" or "NAME=[item|item]" for list values
    };
    const Case cases[] = {
        {"two devices, no macros in the text",
         {"A", "B"},
         "--open $$FINDFILE$$",
         {"ADDITIONAL_DEVICES=B", "DEVICE=A", "DEVICE_SUPPORT_LIB=/l a/props.json",
          "DEVICE_SUPPORT_LIB_OPT=[--library|/l a/props.json]", "FINDFILE=%1/default.x",
          "MPN_LIST_OPT=[--check-mpn-list|A,B]", "PROJECT_DIR=%1"}},
        {"one device, FINDFILE with an extension",
         {"A"},
         "$$FINDFILE:x.cfg:a:b$$",
         {"ADDITIONAL_DEVICES=", "DEVICE=A", "DEVICE_SUPPORT_LIB=/l a/props.json",
          "DEVICE_SUPPORT_LIB_OPT=[--library|/l a/props.json]", "FINDFILE=%1/design.cfg",
          "MPN_LIST_OPT=[--check-mpn-list|A]", "PROJECT_DIR=%1"}},
        {"no devices, FINDFILE of a bare word, CFGARGS",
         {},
         "$$FINDFILE:word:a:b$$ $$CFGARGS:u:in dir/a.x:out.y:--in:--out:z$$",
         {"CFGARGS=[--in|%1/in dir/a.x|--out|%1/out.y]", "DEVICE_SUPPORT_LIB=/l a/props.json",
          "DEVICE_SUPPORT_LIB_OPT=[--library|/l a/props.json]", "FINDFILE=%1/default.x", "PROJECT_DIR=%1"}},
    };
    QTemporaryDir root;
    const QDir folder(root.filePath("TARGET_b/my design"));
    writeTextFile(root.filePath("TARGET_b/props.json"), "{}");
    writeTextFile(root.filePath("TARGET_b/bsp.mk"), "DEVICE:=A\n");
    writeTextFile(folder.filePath("design.norda"), "x");
    lvxtest::BspTestServices services;
    services.publish();
    QueryAPIErrorList errors;
    BSPDataModel model(&errors);
    ASSERT_TRUE(model.loadBsp(QDir(root.filePath("TARGET_b")), {}, {}));
    model.setDeviceSupportLibs("/l a/props.json");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const BSPMacroTable table = model.configuratorMacros(c.arguments, folder.filePath("default.x"), c.mpns);
        QStringList entries;
        for (auto it = table.cbegin(); it != table.cend(); ++it) {
            entries << it.key() + "="
                           + (it->items.isEmpty() ? it->text : "[" + it->items.join("|") + "]");
            if (!it->items.isEmpty()) {
                EXPECT_EQ(it->text, it->items.join(" "));
            }
        }
        QStringList expected;
        for (const QString &entry : c.entries)
            expected << QString(entry).replace("%1", folder.absolutePath());
        EXPECT_EQ(entries, expected);
    }
}

TEST(BspModelConfigurators, ChipValue)
{
    LoadedBsp bsp("DEVICE:=A\n", R"({"opt": {"props": {"chips": {"mcu": "MCU-1", "count": 2}}}})");
    ASSERT_TRUE(bsp.loaded);
    EXPECT_EQ(bsp.model.chipValue("mcu"), "MCU-1");
    EXPECT_EQ(bsp.model.chipValue("count"), "2");
    EXPECT_EQ(bsp.model.chipValue("radio"), "");
}
