// Code generation of the stand-in server: where the files go, that any
// text from the design stays inside its C string literal, and that a folder
// holds the code of one design.
#include "tools/tesserad/generatedcode.h"
#include "tools/tesserad/generatedcodeowner.h"

#include "queryapi/outsidetree.h"
#include "support/queryapi/killedchild.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <string>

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
    const QString source = generated_code::sourceText(model, "x*/y.norda", "x*/y.norda");
    EXPECT_TRUE(source.contains(R"({"device0", "A\"*/ evil \\", "mcu"},)")) << source.toStdString();
    EXPECT_TRUE(source.contains("{\"device1\", \"B\\?\\?=\", \"coprocessor\"},")) << source.toStdString();
    EXPECT_TRUE(source.contains(R"({0u, "p", "line\012break \303\251"},)")) << source.toStdString();
    EXPECT_TRUE(source.contains(R"(design_source_file[] = "x*/y.norda";)")) << source.toStdString();
    EXPECT_TRUE(generated_code::headerText(model, "d.norda").contains("#define DESIGN_DEVICE_COUNT 2u"));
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
    EXPECT_EQ(QString::fromUtf8(source.readAll()), generated_code::sourceText(model, "app.norda", "../../app.norda"));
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

QByteArray fileStart(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(generated_code::kBannerReadLimit) : QByteArray();
}

// Whatever the path from the folder to the design holds (the end of a
// comment, quotes, line breaks, letters outside ASCII, a trigraph, place
// markers of a text's arguments), both
// files name the design exactly: the design writes its code again, another
// design is refused with that design named, and the code stays as it was.
TEST(GeneratedCode, EachFileNamesItsDesignWhateverItsPath)
{
    const char* const names[] = {
        "plain.norda", "w*/x.norda", "q\"uote\\.norda", "line\nbreak\r.norda", "caf\xc3\xa9.norda",
        ("tri?" "?/.norda"), "end\\", "*", "%1 %2.norda",
    };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        QTemporaryDir dir;
        // A name with a "/" is a design in a folder: its "*" meets the "/".
        const QString design = dir.filePath(QString::fromUtf8(name));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(design).absolutePath()));
        const QString folder = dir.filePath("out");
        const QByteArray fromFolder = "../" + QByteArray(name);
        EXPECT_EQ(generated_code::designFromFolder(design, folder), fromFolder);

        ASSERT_EQ(generated_code::write(DesignModel::withDevices({"A"}), design, folder), QString());
        for (const char* file : {"design_config.h", "design_config.c"})
            EXPECT_EQ(generated_code::designNamedBy(fileStart(QDir(folder).filePath(file))), fromFolder) << file;
        EXPECT_EQ(generated_code::write(DesignModel::withDevices({"B"}), design, folder), QString());
        const QByteArray code = fileStart(QDir(folder).filePath("design_config.c"));
        EXPECT_TRUE(code.contains("\"B\"")) << code.toStdString();

        const QString error = generated_code::write(DesignModel::withDevices({"C"}), dir.filePath("other.norda"), folder);
        const QString shown = QString::fromUtf8(name).replace('\n', "\\n").replace('\r', "\\r");
        EXPECT_EQ(error, "Cannot generate code into \"" + folder + "\": it holds the code of another design, \""
                             + QFileInfo(dir.path()).canonicalFilePath() + "/" + shown + "\", which was left as it is. Generate into another folder, or "
                             "remove that code first.")
            << error.toStdString();
        EXPECT_EQ(fileStart(QDir(folder).filePath("design_config.c")), code);
    }
}

// Two designs generating into one folder at once: the second, coming while
// the first writes its files, is refused, and the folder holds the first
// one's code whole rather than a file of each.
TEST(GeneratedCode, AnotherGenerationMeanwhileIsRefused)
{
    using varentek::lvx::lvxqueryapi::OutsideTree;
    QTemporaryDir dir;
    const QString folder = dir.filePath("out");
    std::optional<QString> meanwhile;
    OutsideTree::setStepHookForTesting([&](const QString& path) {
        if (!meanwhile && path.contains("design_config.h")) {
            meanwhile = QString();
            meanwhile = generated_code::write(DesignModel::withDevices({"B"}), dir.filePath("b.norda"), folder);
        }
        return 0;
    });
    const QString first = generated_code::write(DesignModel::withDevices({"A"}), dir.filePath("a.norda"), folder);
    OutsideTree::setStepHookForTesting({});
    EXPECT_EQ(first, QString());
    EXPECT_EQ(meanwhile.value_or("<none came>").toStdString(),
              ("Cannot generate code into \"" + folder
               + "\": another generation is writing into it now.")
                  .toStdString());
    for (const char* file : {"design_config.h", "design_config.c"})
        EXPECT_EQ(generated_code::designNamedBy(fileStart(QDir(folder).filePath(file))), "../a.norda") << file;
}

// A banner is taken only whole: anything else names no design, so the code
// it heads is never written over.
TEST(GeneratedCode, OnlyAWholeBannerNamesADesign)
{
    const QByteArray banner = "/* Generated by the configuration server. Do not edit. */\n";
    struct Case
    {
        QByteArray start;
        std::optional<QByteArray> named;
    };
    const Case cases[] = {
        {banner + "/* Design: \"../a.norda\" */\n#ifndef X\n", "../a.norda"},
        {banner + "/* Design: \"a\\052\\\\b\\\"\\?\\303\\251\" */\n", "a*\\b\"?\xc3\xa9"},
        {banner + "/* Design: \"../a.norda\" */", std::nullopt}, // cut short: no line end
        {banner + "#ifndef X\n", std::nullopt},
        {banner + "/* Design: \"\" */\n", std::nullopt},
        {banner + "/* Design: \"a.norda */\n", std::nullopt},
        {banner + "/* Design: \"a\"b\" */\n", std::nullopt},
        {banner + "/* Design: \"a\\x41\" */\n", std::nullopt},
        {banner + "/* Design: \"a\\400\" */\n", std::nullopt},
        {banner + "/* Design: \"a\\05\" */\n", std::nullopt},
        {banner + "/* Design: \"a\tb\" */\n", std::nullopt},
        {banner + "/* Design: */\n", std::nullopt},
        {"/* Design: \"a.norda\" */\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start.toStdString());
        EXPECT_EQ(generated_code::designNamedBy(c.start), c.named);
    }
}

// The header and the source are one output: their counts and tables must
// agree. A generation that fails at any step of its writes (a full disk, a
// rename refused), with or without a file system that exchanges two names,
// leaves the former pair (or none) as it was and nothing beside it; one
// that succeeds leaves the new pair.
class GeneratedPairTest : public ::testing::Test
{
protected:
    using OutsideTree = varentek::lvx::lvxqueryapi::OutsideTree;

    void TearDown() override
    {
        OutsideTree::setStepHookForTesting({});
        OutsideTree::setRenameFlagsRefusedForTesting(false);
    }

    QString design() const { return m_dir.filePath("app.norda"); }
    QString folder() const { return m_dir.filePath("out"); }
    QString inFolder(const char* name) const { return QDir(folder()).filePath(name); }

    // Everything in the folder, hidden entries too, by name and content.
    QMap<QString, QByteArray> folderContent() const
    {
        QMap<QString, QByteArray> content;
        for (const QString& name :
             QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            QFile file(QDir(folder()).filePath(name));
            content.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<not a file>"));
        }
        return content;
    }

    QMap<QString, QByteArray> pairOf(const DesignModel& model) const
    {
        const QByteArray fromFolder = "../app.norda";
        return {{"design_config.h", generated_code::headerText(model, fromFolder).toUtf8()},
                {"design_config.c", generated_code::sourceText(model, "app.norda", fromFolder).toUtf8()}};
    }

    // How many steps that change the folder a generation of `model` takes.
    int stepsOf(const DesignModel& model)
    {
        int steps = 0;
        OutsideTree::setStepHookForTesting([&](const QString&) { return ++steps, 0; });
        EXPECT_EQ(generated_code::write(model, design(), folder()), QString());
        OutsideTree::setStepHookForTesting({});
        return steps;
    }

    QTemporaryDir m_dir;
    const DesignModel m_former = DesignModel::withDevices({"A"});
    const DesignModel m_new = DesignModel::withDevices({"B", "C", "D", "E"});
};

TEST_F(GeneratedPairTest, AFailureAtAnyStepLeavesTheFormerPairWhole)
{
    for (const bool exchange : {true, false}) {
        for (const bool formerPair : {true, false}) {
            SCOPED_TRACE(std::string(exchange ? "exchanging" : "without exchange")
                         + (formerPair ? ", over a former pair" : ", into an empty folder"));
            OutsideTree::setRenameFlagsRefusedForTesting(!exchange);
            const auto reset = [&] {
                ASSERT_TRUE(QDir(folder()).removeRecursively());
                ASSERT_TRUE(QDir().mkpath(folder()));
                if (formerPair)
                    ASSERT_EQ(generated_code::write(m_former, design(), folder()), QString());
            };
            reset();
            const QMap<QString, QByteArray> before = folderContent();
            const int steps = stepsOf(m_new);
            ASSERT_GE(steps, 4);
            ASSERT_EQ(folderContent(), pairOf(m_new));
            for (const int failing : {ENOSPC, EIO}) {
                for (int step = 1; step <= steps; ++step) {
                    SCOPED_TRACE("step " + std::to_string(step) + " failing with " + std::to_string(failing));
                    reset();
                    int seen = 0;
                    OutsideTree::setStepHookForTesting([&](const QString&) { return ++seen == step ? failing : 0; });
                    const QString error = generated_code::write(m_new, design(), folder());
                    OutsideTree::setStepHookForTesting({});
                    if (error.isEmpty()) {
                        // Only a step after both were placed may fail unseen.
                        EXPECT_EQ(folderContent().value("design_config.h"), pairOf(m_new).value("design_config.h"));
                        EXPECT_EQ(folderContent().value("design_config.c"), pairOf(m_new).value("design_config.c"));
                        continue;
                    }
                    EXPECT_TRUE(error.contains(QString::fromLocal8Bit(std::strerror(failing)))) << error.toStdString();
                    EXPECT_EQ(folderContent(), before);
                }
            }
        }
    }
}

// A link, or a folder, at either name is refused before anything is
// written: the other file keeps its code, and the link and what it leads to
// stay as they were.
TEST_F(GeneratedPairTest, ALinkOrFolderAtEitherNameIsRefusedBeforeAnyWrite)
{
    struct Case
    {
        const char* name;
        bool link;
    };
    const Case cases[] = {
        {"design_config.c", true},
        {"design_config.h", true},
        {"design_config.c", false},
        {"design_config.h", false},
    };
    const QString elsewhere = m_dir.filePath("elsewhere.c");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.link ? " a link" : " a folder"));
        ASSERT_TRUE(QDir(folder()).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(folder()));
        ASSERT_EQ(generated_code::write(m_former, design(), folder()), QString());
        ASSERT_TRUE(QFile::remove(inFolder(c.name)));
        {
            QFile target(elsewhere);
            ASSERT_TRUE(target.open(QIODevice::WriteOnly | QIODevice::Truncate));
            target.write("the user's own");
        }
        if (c.link)
            ASSERT_TRUE(QFile::link(elsewhere, inFolder(c.name)));
        else
            ASSERT_TRUE(QDir().mkpath(inFolder(c.name)));
        const QMap<QString, QByteArray> before = folderContent();
        int steps = 0;
        OutsideTree::setStepHookForTesting([&](const QString& path) {
            steps += path.startsWith(folder() + "/");
            return 0;
        });
        const QString error = generated_code::write(m_new, design(), folder());
        OutsideTree::setStepHookForTesting({});
        EXPECT_TRUE(error.startsWith(inFolder(c.name) + ": refused, it is a " + (c.link ? "link" : "folder")))
            << error.toStdString();
        EXPECT_EQ(steps, 0);
        EXPECT_EQ(folderContent(), before);
        EXPECT_EQ(QFileInfo(inFolder(c.name)).isSymLink(), c.link);
        EXPECT_EQ(fileStart(elsewhere), "the user's own");
    }
}

// A link put at the source's name between the look and the placing comes
// out of the exchange: it goes back, and the former header with it.
TEST_F(GeneratedPairTest, ALinkPutThereMeanwhileIsPutBackAndRefused)
{
    const QString elsewhere = m_dir.filePath("elsewhere.c");
    for (const bool exchange : {true, false}) {
        SCOPED_TRACE(exchange ? "exchanging" : "without exchange");
        OutsideTree::setRenameFlagsRefusedForTesting(!exchange);
        ASSERT_TRUE(QDir(folder()).removeRecursively());
        ASSERT_EQ(generated_code::write(m_former, design(), folder()), QString());
        OutsideTree::setStepHookForTesting([&](const QString& path) {
            if (path.endsWith("/.design_config.c.new") && QFileInfo::exists(path)
                && !QFileInfo(inFolder("design_config.c")).isSymLink()) {
                QFile::remove(inFolder("design_config.c"));
                QFile::link(elsewhere, inFolder("design_config.c"));
            }
            return 0;
        });
        const QString error = generated_code::write(m_new, design(), folder());
        OutsideTree::setStepHookForTesting({});
        EXPECT_TRUE(error.startsWith(inFolder("design_config.c") + ": refused, it is a link")) << error.toStdString();
        EXPECT_TRUE(QFileInfo(inFolder("design_config.c")).isSymLink());
        EXPECT_EQ(folderContent().value("design_config.h"), pairOf(m_former).value("design_config.h"));
        EXPECT_FALSE(QFileInfo::exists(elsewhere));
        EXPECT_EQ(QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  (QStringList{"design_config.c", "design_config.h"}));
    }
}


// A generation killed at any step, the one between the two placings too,
// leaves what the next one puts right: the new pair whole and nothing
// beside it. A temporary name where a link was planted beforehand is
// never written through.
TEST_F(GeneratedPairTest, TheNextGenerationRepairsWhatAKilledOneLeft)
{
    const QString elsewhere = m_dir.filePath("elsewhere.h");
    for (const bool exchange : {true, false}) {
        OutsideTree::setRenameFlagsRefusedForTesting(!exchange);
        ASSERT_TRUE(QDir(folder()).removeRecursively());
        ASSERT_EQ(generated_code::write(m_former, design(), folder()), QString());
        const int steps = stepsOf(m_new);
        for (int step = 0; step <= steps; ++step) {
            SCOPED_TRACE(std::string(exchange ? "exchanging" : "without exchange") + ", killed at step "
                         + std::to_string(step) + (step == 0 ? " (a link planted instead)" : ""));
            ASSERT_TRUE(QDir(folder()).removeRecursively());
            ASSERT_EQ(generated_code::write(m_former, design(), folder()), QString());
            if (step == 0) {
                QFile target(elsewhere);
                ASSERT_TRUE(target.open(QIODevice::WriteOnly | QIODevice::Truncate));
                target.write("the user's own");
                target.close();
                ASSERT_TRUE(QFile::link(elsewhere, inFolder(".design_config.h.new")));
            } else {
                ASSERT_TRUE(lvxtest::diesOfSigkill([&] {
                    int seen = 0;
                    OutsideTree::setStepHookForTesting([&](const QString&) {
                        if (++seen == step)
                            std::raise(SIGKILL);
                        return 0;
                    });
                    generated_code::write(m_new, design(), folder());
                }));
            }
            EXPECT_EQ(generated_code::write(m_new, design(), folder()), QString());
            EXPECT_EQ(QStringList(folderContent().keys()).join(' ').toStdString(), "design_config.c design_config.h");
            EXPECT_TRUE(folderContent() == pairOf(m_new));
            if (step == 0)
                EXPECT_EQ(fileStart(elsewhere), "the user's own");
        }
    }
}

} // namespace
} // namespace lvx::standin
