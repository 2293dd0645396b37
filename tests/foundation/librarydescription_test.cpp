/*
 * Tests how a library folder gets its name and version, and how that answer changes when an
 * environment binding is installed. The first tests read "devicesupport.xml" alone, where a
 * failure falls back to the folder's name and at most leaves a log line. The next checks the full
 * description from files, where a failure is returned as a message instead. The last ones use the
 * process-wide binding, which takes over validation and the search for tools and assets; they rely
 * on no binding being installed when they start.
 */
#include "foundation/librarydescription.h"
#include "foundation/lvxenvservices.h"
#include "queryapi/wholefileread.h"
#include "tests/support/foundation/librarytree.h"
#include "tests/support/foundation/printers.h"
#include "tests/support/foundation/temptree.h"
#include "tests/support/toolkit/outsidefiles.h"

#include <gtest/gtest.h>

#include <optional>

using namespace norda::config_toolkit;

namespace {

// A file to be written into the library folder of a case, by its name and content.
struct DescriptionFile
{
    const char *name;
    QByteArray content;
};

} // namespace

TEST(ReadDeviceSupportXml, Table)
{
    struct Case
    {
        const char *name;
        std::optional<QByteArray> content; // nullopt: a folder of that name, which cannot be opened
        QString displayName;               // empty: the folder's own name
        QString logged;                    // after "Failed to parse <path>"; empty: nothing logged
    };
    // A name that is merely missing, as in an empty file, is no error and is not logged. In the
    // third case the tags do not match, but the name is found in the first start tag and the rest
    // is never parsed. The external entity must end in an error, with nothing of the named file in
    // the result.
    const Case cases[] = {
        {"display name", QByteArray(R"(<DeviceSupportLibrary displayName="Board Kit"/>)"), "Board Kit", {}},
        {"first of nested elements", QByteArray(R"(<pack><DeviceSupportLibrary displayName="Inner"/></pack>)"),
         "Inner", {}},
        {"reading stops at the name", QByteArray(R"(<DeviceSupportLibrary displayName="A"><x></DeviceSupportLibrary>)"),
         "A", {}},
        {"no displayName", QByteArray(R"(<DeviceSupportLibrary name="B"/>)"), {}, {}},
        {"empty file", QByteArray(), {}, {}},
        {"unreadable", std::nullopt, {}, "Failed to open."},
        {"malformed", QByteArray("<DeviceSupportLibrary displayName=\"C\""), {}, "*"},
        {"external entity", QByteArray("<!DOCTYPE d [<!ENTITY e SYSTEM \"/etc/hostname\">]>"
                                       "<DeviceSupportLibrary displayName=\"&e;\"/>"),
         {}, "*"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lvx_test::TempTree tree;
        // Without content a folder takes the file's name: it exists, so it is not passed over as
        // missing, but it cannot be opened for reading.
        const QString file = c.content ? tree.writeFile("my-lib/devicesupport.xml", *c.content)
                                       : tree.makeDir("my-lib/devicesupport.xml");
        // Created after the files are in place and before the call, so that the lines seen belong
        // to this one read.
        lvx_test::DevelopmentLogRecorder log;
        EXPECT_EQ(readDeviceSupportXml(QDir(tree.path("my-lib"))),
                  c.displayName.isEmpty() ? QStringLiteral("my-lib") : c.displayName);
        const QStringList lines = log.lines();
        if (c.logged.isEmpty()) {
            EXPECT_TRUE(lines.isEmpty()) << lines.join('\n').toStdString();
            continue;
        }
        // Exactly one line is required before lines[0] is read; an ASSERT stops the test where an
        // index into an empty list would crash it.
        ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
        const QString prefix = QStringLiteral("Failed to parse %1 ").arg(file);
        EXPECT_TRUE(lines[0].startsWith(prefix)) << lines[0].toStdString();
        // The marker "*" stands for an error text of the XML reader. Its wording is not fixed
        // here, only that something follows the path.
        if (c.logged != "*")
            EXPECT_EQ(lines[0].mid(prefix.size()), c.logged);
        else
            EXPECT_GT(lines[0].size(), prefix.size()) << "the reader's error text";
    }
}

// A devicesupport.xml from outside is read only from a regular file and
// checked before it is read: a refused one gives the folder's own name. A
// device or a pipe reports no size, and so is passed over as an empty file.
TEST(ReadDeviceSupportXml, OutsideFilesThatAreNoDocumentsOrGrowWithoutBoundGiveTheFolderName)
{
    using lvxtest::OutsideFile;
    struct Case
    {
        const char *name;
        OutsideFile kind;
        QString logged; // after "Failed to parse <path> "; empty: nothing logged
    } cases[] = {
        {"a link to a device", OutsideFile::LinkToDevZero, {}},
        {"a named pipe", OutsideFile::NamedPipe, {}},
        {"declared entities", OutsideFile::DeclaredEntity, "A document type with declarations of its own is not allowed."},
        {"deep nesting", OutsideFile::DeepNesting, "Elements are nested deeper than 256 levels."},
        {"declared attributes", OutsideFile::DeclaredAttributes, "A document type with declarations of its own is not allowed."},
        {"many attributes", OutsideFile::ManyAttributes, "An element has more than 64 attributes."},
    };
    lvx_test::TempTree tree;
    // Taken, either document would give this name. The element is looked for
    // below the root too, so that the nesting comes before it.
    const QByteArray named = R"(<Libraries><DeviceSupportLibrary displayName="Kit"/></Libraries>)";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The case's name is also the folder's name, so it is the display name expected when the
        // document is refused.
        const QString folder = tree.makeDir(QString::fromLatin1(c.name));
        const QString path = lvxtest::placeOutsideFile(folder + QStringLiteral("/devicesupport.xml"), c.kind, named);
        lvx_test::DevelopmentLogRecorder log;
        EXPECT_EQ(readDeviceSupportXml(QDir(folder)), QString::fromLatin1(c.name));
        // The file stays the same, but the outcome differs in the log: a refused document is
        // reported with its path, while a device or pipe leaves no line at all.
        const QStringList expected =
            c.logged.isEmpty() ? QStringList() : QStringList{QStringLiteral("Failed to parse %1 ").arg(path) + c.logged};
        EXPECT_EQ(log.lines(), expected);
    }
    // The same document in a regular file does give "Kit". This shows that the folder names above
    // come from refusing the file and not from a document without a usable name.
    tree.writeFile(QStringLiteral("next/devicesupport.xml"), named);
    EXPECT_EQ(readDeviceSupportXml(QDir(tree.path(QStringLiteral("next")))), QStringLiteral("Kit"));
}

TEST(ReadDeviceSupportXml, MissingFileGivesTheFolderName)
{
    lvx_test::TempTree tree;
    tree.makeDir("plain");
    // Unlike a file that cannot be opened, a missing one is an ordinary state and must leave the
    // log empty.
    lvx_test::DevelopmentLogRecorder log;
    EXPECT_EQ(readDeviceSupportXml(QDir(tree.path("plain"))), "plain");
    EXPECT_TRUE(log.lines().isEmpty());
}

// Validation from the library's own files, as without an environment binding.
TEST(DescribeByFiles, Table)
{
    // Three valid contents that the cases combine. The two description files carry different
    // names, so the display name tells which one was used.
    const QByteArray dsl = R"(<DeviceSupportLibrary displayName="Legacy Kit"/>)";
    const QByteArray props = R"({"core": {"name": "Json Kit"}})";
    const QByteArray version = "<version>2.3</version>";
    struct Case
    {
        const char *name;
        std::vector<DescriptionFile> files;
        bool propsIsFolder;
        QString displayName; // empty: a failure with the message
        QString message;     // %1: the library folder
    };
    // "devicesupport.xml" is looked at first and decides alone: without a version the folder is
    // refused, even if a usable "props.json" lies next to it. A "version.xml" that holds no
    // version counts as missing. For "props.json" a wrong type, a missing name and broken JSON
    // share one message, but a file one byte over its cap is reported as a read failure.
    const Case cases[] = {
        {"devicesupport.xml", {{"devicesupport.xml", dsl}, {"version.xml", version}}, false, "Legacy Kit", {}},
        {"devicesupport.xml wins", {{"devicesupport.xml", dsl}, {"props.json", props}, {"version.xml", version}},
         false, "Legacy Kit", {}},
        {"devicesupport.xml without version.xml", {{"devicesupport.xml", dsl}, {"props.json", props}}, false, {},
         "Illegal asset. Found 'devicesupport.xml' but missing 'version.xml' file. %1"},
        {"unreadable version.xml", {{"devicesupport.xml", dsl}, {"version.xml", "<release/>"}}, false, {},
         "Illegal asset. Found 'devicesupport.xml' but missing 'version.xml' file. %1"},
        {"props.json", {{"props.json", props}, {"version.xml", version}}, false, "Json Kit", {}},
        {"props.json without version.xml", {{"props.json", props}}, false, {},
         "Illegal asset. Found 'props.json' but missing 'version.xml' file. %1"},
        {"core without name", {{"props.json", R"({"core": {"version": "1.0"}})"}, {"version.xml", version}}, false, {},
         "Illegal asset. 'props.json' does not include required core/name property. %1"},
        {"core not an object", {{"props.json", R"({"core": "Json Kit"})"}, {"version.xml", version}}, false, {},
         "Illegal asset. 'props.json' does not include required core/name property. %1"},
        {"not an object", {{"props.json", R"(["core"])"}, {"version.xml", version}}, false, {},
         "Illegal asset. 'props.json' does not include required core/name property. %1"},
        {"not json", {{"props.json", "core: name"}, {"version.xml", version}}, false, {},
         "Illegal asset. 'props.json' does not include required core/name property. %1"},
        {"empty folder", {}, false, {}, "Illegal asset. No 'devicesupport.xml' or 'props.json' file found. %1"},
        {"props.json cannot be opened", {{"version.xml", version}}, true, {},
         "Illegal asset. No 'devicesupport.xml' or 'props.json' file found. %1"},
        {"props.json past its cap",
         {{"props.json", QByteArray(varentek::lvx::lvxqueryapi::readcaps::propsJson + 1, ' ')}, {"version.xml", version}},
         false, {},
         "Cannot read '%1/props.json': larger than the limit of "
             + QString::number(varentek::lvx::lvxqueryapi::readcaps::propsJson) + " bytes"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lvx_test::TempTree tree;
        // Made before any file is written, since the case without files needs the folder to exist
        // too.
        const QString folder = tree.makeDir("kit");
        for (const DescriptionFile &file : c.files)
            tree.writeFile(QStringLiteral("kit/") + file.name, file.content);
        // A folder in place of "props.json" cannot be read as a file, and the answer is the same
        // as if nothing of that name were there.
        if (c.propsIsFolder)
            tree.makeDir("kit/props.json");

        // Without a binding the environment's validation is this one.
        for (const ZvResultOrError<ZvLibraryDescription> &result : {describeByFiles(QDir(folder)), validateAsset(QDir(folder))}) {
            // An empty expected message stands for success. Both calls go through the same checks,
            // so the two ways to ask cannot drift apart without a failing case.
            ASSERT_EQ(result.hasValue(), c.message.isEmpty()) << result.status().message().toStdString();
            if (result.hasValue()) {
                EXPECT_EQ(result.value().displayName, c.displayName);
                // The text "2.3" fills the first two parts. The parts that are not given are -1,
                // which keeps them apart from a given 0.
                EXPECT_EQ(result.value().version, (ZvVersion{2, 3, -1, -1}));
            } else {
                EXPECT_EQ(result.status().code(), -1);
                // Puts the library folder in the place of %1; in the case of the cap it becomes
                // the start of the file's path.
                EXPECT_EQ(result.status().message(), c.message.arg(folder));
            }
        }
    }
}

namespace {

// A binding that answers everything itself.
class FixedEnvServices : public IZvLvxEnvServices
{
public:
    ZvResultOrError<ZvLibraryDescription> validateAsset(const QDir &folder) const override
    {
        // The answer is built from the folder's name without looking at the disk, so it cannot be
        // mistaken for one read from files.
        return ZvLibraryDescription{QStringLiteral("Bound ") + folder.dirName(), {7, 1, -1, -1}};
    }
    ZvResultOrError<QDir> findTool(const QString &toolId) const override
    {
        return QDir(QStringLiteral("/tools/") + toolId);
    }
    ZvResultOrError<QString> findToolExecutable(const QString &programId) const override
    {
        // One id is set aside for failure, so that a test can see the binding's own message come
        // through unchanged.
        if (programId == QLatin1StringView("none"))
            return failureStatus(QStringLiteral("Tool 'EXE' not found for: %1."), programId);
        return QStringLiteral("/tools/bin/") + programId;
    }
    ZvResultOrError<ZvAssetInstanceList> applicationAssets() const override
    {
        // One null entry, made only to be counted: the list has size 1, where the answer without a
        // binding is an empty list. Nothing may dereference it.
        return ZvAssetInstanceList{nullptr};
    }
};

} // namespace

TEST(LvxEnvServices, WithoutBindingAnswersAsWithoutEnvironment)
{
    // The binding is shared by the whole process. One left behind by an earlier test would make
    // all the answers below come from it, so the test stops here.
    ASSERT_EQ(installedLvxEnvServices(), nullptr);
    const ZvResultOrError<QDir> tool = findTool("tesserad");
    ASSERT_FALSE(tool.hasValue());
    EXPECT_EQ(tool.status().code(), -1);
    EXPECT_EQ(tool.status().message(), "Tool not found: tesserad.");
    const ZvResultOrError<QString> program = findToolExecutable("lvxquery");
    ASSERT_FALSE(program.hasValue());
    EXPECT_EQ(program.status().message(), "Tool not found: lvxquery.");
    // Having no assets is a valid answer, so this succeeds with an empty list, while a tool that
    // cannot be found is a failure.
    const ZvResultOrError<ZvAssetInstanceList> assets = applicationAssets();
    ASSERT_TRUE(assets.hasValue());
    EXPECT_TRUE(assets.value().isEmpty());
}

TEST(LvxEnvServices, InstalledBindingTakesOverUntilRemoved)
{
    lvx_test::TempTree tree;
    const QString folder = tree.makeDir("kit"); // no description file at all
    FixedEnvServices binding;
    FixedEnvServices other;
    // From here on the free functions ask this object. Only its address is installed, so it has to
    // outlive its time as the binding.
    installLvxEnvServices(&binding);

    // The folder holds no description, so validation from files would fail. Success can come only
    // from the binding.
    const ZvResultOrError<ZvLibraryDescription> description = validateAsset(QDir(folder));
    ASSERT_TRUE(description.hasValue()) << description.status().message().toStdString();
    EXPECT_EQ(description.value().displayName, "Bound kit");
    EXPECT_EQ(findTool("tesserad").value().path(), "/tools/tesserad");
    EXPECT_EQ(findToolExecutable("lvxquery").value(), "/tools/bin/lvxquery");
    // The text with 'EXE' is the binding's own; without a binding the message would be "Tool not
    // found: none."
    EXPECT_EQ(findToolExecutable("none").status().message(), "Tool 'EXE' not found for: none.");
    EXPECT_EQ(applicationAssets().value().size(), 1);

    // Only the installed binding can remove itself.
    removeLvxEnvServices(&other);
    EXPECT_EQ(installedLvxEnvServices(), &binding);
    // Has to happen before binding goes out of scope, or the installed pointer would be left
    // dangling for the tests that follow.
    removeLvxEnvServices(&binding);
    EXPECT_EQ(installedLvxEnvServices(), nullptr);
    // The same folder that was accepted a moment ago is refused again, now by the check of its
    // files.
    EXPECT_EQ(validateAsset(QDir(folder)).status().message(),
              QStringLiteral("Illegal asset. No 'devicesupport.xml' or 'props.json' file found. %1").arg(folder));
}
