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

#include <functional>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace norda::config_toolkit;
using namespace varentek::lvx::lvxqueryapi;
using lvxtest::errorLines;
using lvxtest::writeTextFile;

namespace {

// Reads the raw bytes, so comparisons cover line ends and bytes that are not UTF-8. The
// "<missing>" text tells a file that cannot be opened from an empty one.
QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A loaded model over `<root>/TARGET_b` with the given make file and props.json.
class LoadedBsp
{
public:
    // Both files are written before the load that reads them. The result is kept in `loaded` for
    // the test to assert, because a fatal gtest assertion cannot be used in a constructor.
    explicit LoadedBsp(const QByteArray &makefile, const QByteArray &props = "{}")
        : model(&errors)
    {
        writeTextFile(folder().filePath("props.json"), props);
        writeTextFile(folder().filePath("bsp.mk"), makefile);
        loaded = model.loadBsp(folder(), {}, {});
    }
    QDir folder() const { return QDir(root.filePath("TARGET_b")); }
    QByteArray makefile() const { return bytesOf(folder().filePath("bsp.mk")); }

    // The order of these members matters: the error list is built before the model that takes its
    // address and destroyed after it, and the temporary folder outlives both.
    QTemporaryDir root;
    QueryAPIErrorList errors;
    BSPDataModel model;
    bool loaded = false;
};

// The tests rely on the repository name coming back as the request file's base name: "liba" gives
// liba.lvxx.
AssetRequestPtr request(const QString &repo, const QString &commit)
{
    return std::make_shared<AssetRequest>(QUrl("https://example.com/repos/" + repo + ".git"), commit, repo,
                                          SharedLocation, repo + "/" + commit, false);
}

} // namespace

TEST(BspModelMakefile, EditsWriteTheWholeFile)
{
    // The text holds what a rewrite could damage: a byte that is not valid UTF-8, CR LF line ends
    // and a last line without an end.
    LoadedBsp bsp("# \xe9\r\nDEVICE:=A\r\nBSP_DEFINES:=X Y\r\nBSP_COMPONENTS:=C\r\nBSP_DEFINES+=Z");
    ASSERT_TRUE(bsp.loaded) << errorLines(bsp.errors).join("\n").toStdString();
    EXPECT_EQ(bsp.model.bspDefines(), (QStringList{"X", "Y", "Z"}));

    EXPECT_TRUE(bsp.model.setBspDefines({"Z", "W"}));
    // Z already stands in the += line, so only W goes into the := line, replacing X and Y. The
    // last line gains the CR LF it lacked.
    EXPECT_EQ(bsp.makefile(), "# \xe9\r\nDEVICE:=A\r\nBSP_DEFINES:=W\r\nBSP_COMPONENTS:=C\r\nBSP_DEFINES+=Z\r\n");
    // An empty list takes the variable's line out of the file instead of leaving
    // "BSP_COMPONENTS:=" behind.
    EXPECT_TRUE(bsp.model.setBspComponents({}));
    EXPECT_EQ(bsp.makefile(), "# \xe9\r\nDEVICE:=A\r\nBSP_DEFINES:=W\r\nBSP_DEFINES+=Z\r\n");
    // Counted from 0, the += line stood at index 4 and moves to 3 once the components line is
    // gone. A stale index would point a later edit at the wrong line.
    EXPECT_EQ(bsp.model.makeVariables().value("BSP_DEFINES").last().lineIndex, 3);

    // Appending changes the model alone: the file stays as it was until setVariables() below
    // writes, and NEW:=1 goes out with that write.
    bsp.model.appendVariableValues("NEW", {"1"});
    EXPECT_EQ(bsp.makefile(), "# \xe9\r\nDEVICE:=A\r\nBSP_DEFINES:=W\r\nBSP_DEFINES+=Z\r\n");
    EXPECT_TRUE(bsp.model.setVariables({{"DEVICE", {"B"}}, {"OTHER", {"2"}}}));
    // DEVICE is replaced where it stands, while the new variables are added at the end, NEW before
    // OTHER because it was appended earlier.
    EXPECT_EQ(bsp.makefile(), "# \xe9\r\nDEVICE:=B\r\nBSP_DEFINES:=W\r\nBSP_DEFINES+=Z\r\nNEW:=1\r\nOTHER:=2\r\n");
    EXPECT_TRUE(bsp.errors.isEmpty());
}

TEST(BspModelMakefile, AFailedWriteKeepsTheOldFile)
{
    const QByteArray before = "DEVICE:=A\n";
    LoadedBsp bsp(before);
    ASSERT_TRUE(bsp.loaded);
    {
        // The old file is 10 bytes long and fits in 16, but the new text holds a value of 64
        // characters and does not. The inner block confines the limit object to this one change.
        lvxtest::FileSizeLimit limit(16);
        // Without the limit in force the write could succeed, and the test would say nothing about
        // a failed one.
        ASSERT_TRUE(limit.isSet());
        EXPECT_FALSE(bsp.model.setBspDefines({QString(64, 'x')}));
    }
    EXPECT_EQ(bsp.makefile(), before);
    ASSERT_GE(bsp.errors.size(), 1);
    EXPECT_EQ(errorLines(bsp.errors).first(), "ERROR:The makefile could not be opened.");
    // Hidden files are listed too, so a partly written temporary file left in the folder would
    // show up here.
    EXPECT_EQ(bsp.folder().entryList(QDir::Files | QDir::Hidden), (QStringList{"bsp.mk", "props.json"}));
}

// bsp.mk or props.json saved by an editor after the model read it, then
// changed through the model: an edit of something else stays, the change
// made to it (and the model holds both); an edit of the same variable or
// member refuses the change naming the file, which keeps the edit.
TEST(BspModelMakefile, AnEditSavedMeanwhileIsKeptOrTheChangeRefused)
{
    const QByteArray makefile = "DEVICE:=A\nBSP_COMPONENTS:=C1\nX:=1\n";
    const QByteArray props = R"({"opt": {"props": {"capabilities": ["a"], "chips": {"mcu": "M1"}}}})";
    const QByteArray userLine = "CFLAGS+=-DUSER_EDIT\n";
    // A question offering C1 and C2. Answering it with C2 has to take C1 out of BSP_COMPONENTS, so
    // this route ends in the same line as setBspComponents({"C2"}).
    TemplateQuestionAnswer component;
    component.isComponent = true;
    component.options = {TemplateQuestionOption{"C1", {}, {}, false, {}}, TemplateQuestionOption{"C2", {}, {}, false, {}}};
    const auto setX = [](BSPDataModel &m) { return m.setVariable("X", {"2"}); };
    const auto setComponents = [](BSPDataModel &m) { return m.setBspComponents({"C2"}); };
    const auto answer = [component](BSPDataModel &m) { return m.setQuestionAnswers({component}, {"C2"}); };
    const auto setCapabilities = [](BSPDataModel &m) { return m.setCapabilities({"b"}); };
    // The props as first read have no radio chip, so this change adds a member. Its conflict is an
    // outside edit that added the same member with another value, R9 against R2.
    const auto setChip = [](BSPDataModel &m) { return m.setChipValue("radio", "R2"); };
    // The %1 is filled with a make variable's name or, for props.json, with the member's dotted
    // path such as opt.props.chips.radio.
    const QString kept = " was changed outside since it was read: that edit changes %1 too; the change was not "
                         "written, so that the edit stays.";
    struct Case
    {
        const char *name;
        const char *file;
        std::function<bool(BSPDataModel &)> change;
        QByteArray outside;
        QByteArray after; // bsp.mk's bytes or props.json's object; empty: the outside bytes stay
        QString error;    // after the path
    };
    // In the first case the CFLAGS line reaches the file after the load. Setting X must then give
    // X:=2 with that line still at the end; writing out the text as loaded would lose it.
    const Case cases[] = {
        {"setVariable, another variable edited", "bsp.mk", setX, makefile + userLine,
         "DEVICE:=A\nBSP_COMPONENTS:=C1\nX:=2\n" + userLine, {}},
        {"setVariable, the same variable edited", "bsp.mk", setX, "DEVICE:=A\nBSP_COMPONENTS:=C1\nX:=9\n", {},
         kept.arg("X")},
        {"setBspComponents, another variable edited", "bsp.mk", setComponents, makefile + userLine,
         "DEVICE:=A\nBSP_COMPONENTS:=C2\nX:=1\n" + userLine, {}},
        {"setBspComponents, the same variable edited", "bsp.mk", setComponents,
         "DEVICE:=A\nBSP_COMPONENTS:=C9\nX:=1\n", {}, kept.arg("BSP_COMPONENTS")},
        {"setQuestionAnswers, another variable edited", "bsp.mk", answer, makefile + userLine,
         "DEVICE:=A\nBSP_COMPONENTS:=C2\nX:=1\n" + userLine, {}},
        {"setQuestionAnswers, the same variable edited", "bsp.mk", answer, "DEVICE:=A\nBSP_COMPONENTS:=C1 C9\nX:=1\n",
         {}, kept.arg("BSP_COMPONENTS")},
        {"setCapabilities, another member edited", "props.json", setCapabilities,
         R"({"opt": {"props": {"capabilities": ["a"], "chips": {"mcu": "M2"}}}})",
         R"({"opt": {"props": {"capabilities": ["b"], "chips": {"mcu": "M2"}}}})", {}},
        {"setCapabilities, the same member edited", "props.json", setCapabilities,
         R"({"opt": {"props": {"capabilities": ["z"], "chips": {"mcu": "M1"}}}})", {},
         kept.arg("opt.props.capabilities")},
        {"setChipValue, another chip edited", "props.json", setChip,
         R"({"opt": {"props": {"capabilities": ["a"], "chips": {"mcu": "M2"}}}})",
         R"({"opt": {"props": {"capabilities": ["a"], "chips": {"mcu": "M2", "radio": "R2"}}}})", {}},
        {"setChipValue, the same chip edited", "props.json", setChip,
         R"({"opt": {"props": {"capabilities": ["a"], "chips": {"mcu": "M1", "radio": "R9"}}}})", {},
         kept.arg("opt.props.chips.radio")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder and model, since a change alters both the file and what
        // the model holds.
        LoadedBsp bsp(makefile, props);
        ASSERT_TRUE(bsp.loaded) << errorLines(bsp.errors).join("\n").toStdString();
        const QString path = bsp.folder().absoluteFilePath(c.file);
        // Written after the load, so the model still holds the earlier content when the change
        // runs.
        writeTextFile(path, c.outside);

        // An empty error text doubles as the mark of a case that must succeed.
        EXPECT_EQ(c.change(bsp.model), c.error.isEmpty());
        EXPECT_EQ(errorLines(bsp.errors), c.error.isEmpty() ? QStringList() : QStringList{"ERROR:" + path + c.error});
        const QByteArray onDisk = bytesOf(path);
        // A refused change must leave the outside bytes exactly as they were. After a successful
        // one props.json is compared as parsed JSON, because spacing and member order carry no
        // meaning there, while bsp.mk is compared byte for byte.
        if (!c.error.isEmpty())
            EXPECT_EQ(onDisk, c.outside);
        else if (QString(c.file) == "props.json")
            EXPECT_EQ(QJsonDocument::fromJson(onDisk).object(), QJsonDocument::fromJson(c.after).object()) << onDisk.toStdString();
        else
            EXPECT_EQ(onDisk, c.after);
        // The model holds what the file holds, for the next change to build on.
        if (c.error.isEmpty()) {
            // The expected values are read off the outside bytes: "M2" occurs there just when the
            // edit changed the mcu chip. In the bsp.mk cases it does not occur, so the M1 from
            // props.json is expected.
            EXPECT_EQ(bsp.model.chipValue("mcu"), c.outside.contains("M2") ? "M2" : "M1");
            EXPECT_EQ(bsp.model.variableValues("CFLAGS"),
                      c.outside.contains(userLine) ? QStringList{"-DUSER_EDIT"} : QStringList());
        }
    }
}

TEST(BspModelDependencies, ReplacesRequestFilesAndProps)
{
    LoadedBsp bsp("DEVICE:=A\n");
    ASSERT_TRUE(bsp.loaded);
    lvxtest::BspTestServices services;
    services.setManifestDatabase(std::make_shared<ManifestDbMaker>(Version(u"5.50.0")));
    const QDir deps(bsp.folder().filePath("deps"));
    // The folder is made by hand because setDependencies() expects to find it; NeedsTheDepsFolder
    // covers the refusal.
    ASSERT_TRUE(QDir().mkpath(deps.path()));

    EXPECT_TRUE(bsp.model.setDependencies({request("liba", "v1"), request("libb", "v1")}));
    EXPECT_EQ(deps.entryList(QDir::Files), (QStringList{"liba.lvxx", "libb.lvxx"}));
    // The new list replaces the old one and is not merged with it: liba's file goes, libb, which
    // is in both lists, stays, and libc's file is added.
    EXPECT_TRUE(bsp.model.setDependencies({request("libb", "v1"), request("libc", "v2")}));
    EXPECT_EQ(deps.entryList(QDir::Files), (QStringList{"libb.lvxx", "libc.lvxx"}));
    EXPECT_TRUE(bytesOf(bsp.folder().filePath("props.json")).contains("libc"));
    EXPECT_FALSE(bytesOf(bsp.folder().filePath("props.json")).contains("liba"));
    EXPECT_TRUE(bsp.errors.isEmpty()) << errorLines(bsp.errors).join("\n").toStdString();

    // A request file that cannot be deleted stops the replacement with the
    // list already replaced and props.json as it was.
    ASSERT_TRUE(QFile::remove(deps.filePath("libb.lvxx")));
    // The libb file was removed behind the model's back. Leaving libb out of the next list makes
    // the model delete that file, which fails. The bytes are taken first to show that props.json
    // is not rewritten afterwards.
    const QByteArray props = bytesOf(bsp.folder().filePath("props.json"));
    EXPECT_FALSE(bsp.model.setDependencies({request("libc", "v2")}));
    // Just libc is left of the two earlier entries, although the call returned false: a caller
    // cannot take a failure to mean that the model is unchanged.
    EXPECT_EQ(bsp.model.dependencies().size(), 1);
    EXPECT_EQ(bytesOf(bsp.folder().filePath("props.json")), props);
    EXPECT_EQ(errorLines(bsp.errors),
              QStringList{"ERROR:cannot delete file '" + deps.absoluteFilePath("libb.lvxx") + "'"});
}

TEST(BspModelDependencies, NeedsTheDepsFolder)
{
    // The props name "libs" as the folder, and nothing creates it. Even an empty list is refused
    // then, and the message carries the configured name, not the default "deps".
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
    // The test creates no src/a.c, so this success shows that the second path of a pair is the one
    // that must exist.
    EXPECT_TRUE(model.checkTemplateFiles({{"src/a.c", dir.filePath("a.c")}}, {}));
    // One missing file in the second list is enough to fail, even when the first list is complete.
    EXPECT_FALSE(model.checkTemplateFiles({{"src/a.c", dir.filePath("a.c")}}, {{"inc/m.h", missing}}));
    // Comparing the complete list also shows that the successful call before reported nothing.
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
    // The first part number becomes DEVICE and the others ADDITIONAL_DEVICES, which is present but
    // empty for a single device. With no devices these two and MPN_LIST_OPT are absent altogether.
    // FINDFILE stays at the default file unless its argument has an extension: "x.cfg" gives
    // design.cfg, "word" gives default.x. The relative paths in CFGARGS come back absolute, based
    // on the design folder.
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
    // The space in the folder name, like those in "/l a/props.json" and "in dir/a.x", checks that
    // a path stays one item of a list value and is not split.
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
            // The entire table is turned into text, so an unexpected macro fails the case just as
            // a missing one does. The expected entries are therefore listed in the order of
            // iteration, by name.
            entries << it.key() + "="
                           + (it->items.isEmpty() ? it->text : "[" + it->items.join("|") + "]");
            // A list macro also carries a text form, its items joined by single spaces. The entry
            // built above shows the items alone, so the text is checked here.
            if (!it->items.isEmpty()) {
                EXPECT_EQ(it->text, it->items.join(" "));
            }
        }
        // The temporary folder's path is known only at run time, so %1 is filled in here.
        // replace() leaves entries without a %1 alone, where arg() would print a warning.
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
    // The chip's value is the JSON number 2, and the model gives it back as text.
    EXPECT_EQ(bsp.model.chipValue("count"), "2");
    // A chip that the props do not name gives an empty string.
    EXPECT_EQ(bsp.model.chipValue("radio"), "");
}
