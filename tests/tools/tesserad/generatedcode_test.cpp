// Code generation of the stand-in server: where the files go and that any
// text from the design stays inside its C string literal.
#include "tools/tesserad/generatedcode.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace lvx::standin {
namespace {

TEST(GeneratedCode, OutputFolderFollowsTheOverride)
{
    struct Case
    {
        const char* overridePath;
        const char* expected;
    };
    const Case cases[] = {
        {"", "/work/app/GeneratedSource"},
        {"out", "/work/app/out"},
        {"../shared/gen", "/work/shared/gen"},
        {"/abs/gen", "/abs/gen"},
        // A name starting with ':' is a folder beside the design, not a resource.
        {":out", "/work/app/:out"},
        {":out/../gen", "/work/app/gen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.overridePath);
        EXPECT_EQ(generated_code::outputFolder("/work/app/design.norda", c.overridePath), c.expected);
    }
}

TEST(GeneratedCode, DesignTextsAreEscapedInsideLiterals)
{
    DesignModel model = DesignModel::withDevices({"A\"*/ evil \\", "B?" "?="});
    model.personalities = {{"device0", "uart[0]", "t", {{"p", "line\nbreak \xc3\xa9"}}}};
    const QString source = generated_code::sourceText(model, "x*/y.norda");
    EXPECT_TRUE(source.contains(R"({"device0", "A\"*/ evil \\", "mcu"},)")) << source.toStdString();
    EXPECT_TRUE(source.contains("{\"device1\", \"B\\?\\?=\", \"coprocessor\"},")) << source.toStdString();
    EXPECT_TRUE(source.contains(R"({0u, "p", "line\012break \303\251"},)")) << source.toStdString();
    EXPECT_TRUE(source.contains(R"(design_source_file[] = "x*/y.norda";)")) << source.toStdString();
    EXPECT_TRUE(generated_code::headerText(model).contains("#define DESIGN_DEVICE_COUNT 2u"));
}

TEST(GeneratedCode, WritesBothFilesIntoANewFolder)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("deep/out");
    const DesignModel model = DesignModel::withDevices({"A"});
    ASSERT_EQ(generated_code::write(model, dir.filePath("app.norda"), folder), QString());
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), (QStringList{"design_config.c", "design_config.h"}));
    QFile source(QDir(folder).filePath("design_config.c"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(source.readAll()), generated_code::sourceText(model, "app.norda"));
}

TEST(GeneratedCode, FolderThatIsAFileFails)
{
    QTemporaryDir dir;
    QFile blocker(dir.filePath("out"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString error = generated_code::write(DesignModel{}, dir.filePath("app.norda"), blocker.fileName());
    EXPECT_TRUE(error.contains("Cannot create the output folder")) << error.toStdString();
}

// A cloned design may make its "GeneratedSource" a link to a folder of the
// user's: the output folder is refused, naming the link, and nothing is
// made or written where it leads.
TEST(GeneratedCode, AnOutputFolderThroughALinkIsRefused)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.filePath("design")));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("user")));
    const QString link = dir.filePath("design/GeneratedSource");
    ASSERT_TRUE(QFile::link(dir.filePath("user"), link));
    for (const QString& folder : {link, link + "/deep/er"}) {
        SCOPED_TRACE(folder.toStdString());
        const QString error =
            generated_code::write(DesignModel::withDevices({"A"}), dir.filePath("design/app.norda"), folder);
        EXPECT_TRUE(error.startsWith("Cannot create the output folder \"" + folder + "\". " + link + ": "))
            << error.toStdString();
        EXPECT_EQ(QDir(dir.filePath("user")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList());
    }
}

} // namespace
} // namespace lvx::standin
