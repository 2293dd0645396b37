// Asset folders: version files, props.json, the license template, and the
// device library paths handed to child processes.
#include "queryapi/assets/assetversionfile.h"
#include "queryapi/environment/devicelibrarypaths.h"
#include "queryapi/queryapierror.h"
#include "queryapi/tools/assetinstance.h"
#include "support/queryapi/errorlines.h"
#include "support/queryapi/scopedenvironment.h"
#include "support/queryapi/toolsfolder.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

using namespace varentek::lvx::lvxqueryapi;
using lvxtest::writeTextFile;

namespace {

// `text` with %1 filled in, when it has one.
QString withPath(const QString &text, const QString &path)
{
    // QString::arg() prints a warning when the text has no place marker, and several expected
    // texts have none, such as "untouched".
    return text.contains("%1") ? text.arg(path) : text;
}

struct FileText
{
    QString name;
    QByteArray text;
};

class AssetFolderTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // A fresh folder holding `files`.
    QString folderWith(const QString &name, const QList<FileText> &files) const
    {
        // Tests use the case label as the folder name, so labels must be unique within a test:
        // mkpath() accepts an existing folder, and files of an earlier row would mix with the new
        // ones.
        const QString folder = dir.filePath(name);
        QDir().mkpath(folder);
        for (const FileText &file : files)
            writeTextFile(folder + "/" + file.name, file.text);
        return folder;
    }

    QTemporaryDir dir;
};

} // namespace

// The version is looked for in version.xml, then version.txt, then core.version of props.json. A
// bad file isn't skipped for the next source: the broken version.xml leaves the version empty
// although props.json offers 9.9. In these rows trouble with props.json prevents loading, while a
// bad version file is reported and the asset is still made.
TEST_F(AssetFolderTest, VersionAndPropertiesOfAnAssetFolder)
{
    struct Case
    {
        const char *label;
        QList<FileText> files;
        bool loads;
        QString version;
        QStringList propKeys;
        QStringList errors; // %1 the folder
    };
    const QByteArray props = R"({"core": {"name": "lib", "version": "9.9"}, "extra": 1})";
    // A numeric core.version is passed over without an error, whereas a string that isn't a
    // version stops the load. The properties are already parsed by then, which is why that row
    // expects the key "core" although no asset is made.
    const Case cases[] = {
        {"version.xml wins", {{"version.xml", "<version>2.0</version>"}, {"props.json", props}}, true, "2.0",
         {"core", "extra"}, {}},
        {"version.txt wins", {{"version.txt", "3.1\n"}, {"props.json", props}}, true, "3.1", {"core", "extra"}, {}},
        {"version.xml before version.txt", {{"version.xml", "<version>2.0</version>"}, {"version.txt", "3.1"}}, true,
         "2.0", {}, {}},
        {"core.version", {{"props.json", props}}, true, "9.9", {"core", "extra"}, {}},
        {"numeric core.version", {{"props.json", R"({"core": {"version": 5}})"}}, true, "", {"core"}, {}},
        {"empty folder", {}, true, "", {}, {}},
        {"bad core.version", {{"props.json", R"({"core": {"version": "x"}})"}}, false, "", {"core"},
         {"ERROR:cannot parse middleware property file '%1/props.json' - property 'core.version' is not valid - "
          "'x'"}},
        {"array", {{"props.json", "[1]"}}, false, "", {},
         {"ERROR:cannot parse middleware property file '%1/props.json' - file does not contain a JSON object"}},
        {"empty object", {{"props.json", "{}"}}, false, "", {},
         {"ERROR:cannot parse middleware property file '%1/props.json' - no error occurred"}},
        {"bad version.xml", {{"version.xml", "<version>"}, {"props.json", props}}, true, "", {"core", "extra"},
         {"WARNING:file '%1/version.xml' was not a valid XML file"}},
        {"bad version.txt", {{"version.txt", "1\n2\n"}}, true, "", {},
         {"ERROR:file '%1/version.txt' had more than a single line of information"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const QString folder = folderWith(c.label, c.files);
        QueryAPIErrorList errors;
        const std::shared_ptr<AssetInstance> asset = makeAssetInstance(errors, QDir(folder));
        QStringList expectedErrors;
        for (const QString &line : c.errors)
            expectedErrors << line.arg(folder);
        // Checked before the second load below, which is handed the same list.
        EXPECT_EQ(lvxtest::errorLines(errors), expectedErrors);
        ASSERT_EQ(asset != nullptr, c.loads);
        // Rows that fail get a null pointer from makeAssetInstance(), so the folder is loaded
        // again into a plain object whose version and properties can be examined in every row.
        AssetInstance loaded;
        loaded.load(errors, QDir(folder));
        EXPECT_EQ(loaded.version().toString(), c.version);
        EXPECT_EQ(loaded.props().keys(), c.propKeys);
        EXPECT_EQ(loaded.hasProperty("core"), c.propKeys.contains("core"));
        EXPECT_TRUE(loaded.property("absent").isUndefined());
        if (asset) {
            EXPECT_EQ(asset->directory().path(), folder);
            AssetInstance copy;
            copy.assignFrom(*asset);
            EXPECT_EQ(copy.props(), asset->props());
            EXPECT_EQ(copy.version().toString(), c.version);
            // Another name of the folder: its own folder, the properties
            // held once.
            const QString link = folder + "-link";
            ASSERT_TRUE(QFile::link(folder, link));
            const std::shared_ptr<AssetInstance> named = asset->copyAt(QDir(link));
            EXPECT_EQ(named->directory().path(), link);
            // Equal contents aren't enough here: both objects must refer to the same property
            // data, so reading props.json again in copyAt() would fail this check.
            EXPECT_TRUE(named->props().isSharedWith(asset->props()));
            EXPECT_EQ(named->version().toString(), c.version);
        }
    }
}

// No usable entry simply means no template: a support value that isn't an object, a missing entry
// and a number all give an empty result without an error. A string, however, must name an existing
// file. Relative names are resolved against the asset folder, absolute ones returned as given.
TEST_F(AssetFolderTest, LicenseTemplateFile)
{
    struct Case
    {
        const char *label;
        QByteArray supportJson; // the value of "configurator_support", or empty for none
        QString result;         // %1 the folder
        QStringList errors;
    };
    const QString absolute = dir.filePath("elsewhere.txt");
    writeTextFile(absolute, "text");
    const Case cases[] = {
        {"no support object", "", "", {}},
        {"support not an object", "[]", "", {}},
        {"no entry", "{}", "", {}},
        {"number", R"({"codegen_license_template_file": 3})", "", {}},
        {"empty", R"({"codegen_license_template_file": ""})", "",
         {"ERROR:Empty license template file specified in asset's prop.json"}},
        {"missing", R"({"codegen_license_template_file": "gone.txt"})", "",
         {"ERROR:License template file '%1/gone.txt' specified in asset's prop.json does not exist"}},
        {"relative", R"({"codegen_license_template_file": "sub/license.txt"})", "%1/sub/license.txt", {}},
        {"absolute", R"({"codegen_license_template_file": ")" + absolute.toUtf8() + "\"}", absolute, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // The row without support JSON still needs some key, because an empty {} is refused on
        // loading and there would be no asset to ask.
        const QByteArray props = c.supportJson.isEmpty() ? QByteArray("{\"core\": {}}")
                                                         : "{\"configurator_support\": " + c.supportJson + "}";
        const QString folder = folderWith(c.label, {{"props.json", props}, {"sub/license.txt", "text"}});
        QueryAPIErrorList errors;
        const std::shared_ptr<AssetInstance> asset = makeAssetInstance(errors, QDir(folder));
        ASSERT_NE(asset, nullptr);
        EXPECT_EQ(asset->licenseTemplateFile(errors), withPath(c.result, folder));
        QStringList expectedErrors;
        for (const QString &line : c.errors)
            expectedErrors << withPath(line, folder);
        EXPECT_EQ(lvxtest::errorLines(errors), expectedErrors);
    }
}

TEST_F(AssetFolderTest, UnreadableLicenseTemplateFile)
{
    // Permission bits don't stop root, so the file below would stay readable and the expected
    // error would not come.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    const QString folder = folderWith("asset", {{"props.json", R"({"configurator_support": )"
                                                               R"({"codegen_license_template_file": "l.txt"}})"},
                                                {"l.txt", "text"}});
    // With all permission bits gone the file still exists, so the error must be "not readable" and
    // not "does not exist". Deleting it needs rights on the folder only, so the temporary folder
    // can still be removed.
    QFile::setPermissions(folder + "/l.txt", QFileDevice::Permissions());
    QueryAPIErrorList errors;
    const std::shared_ptr<AssetInstance> asset = makeAssetInstance(errors, QDir(folder));
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->licenseTemplateFile(errors), QString());
    EXPECT_EQ(lvxtest::errorLines(errors),
              QStringList{"ERROR:License template file '" + folder
                          + "/l.txt' specified in asset's prop.json is not readable"});
}

TEST_F(AssetFolderTest, VersionFileReaders)
{
    struct Case
    {
        const char *label;
        bool xml;
        // QByteArray() is null and leaves the file unmade, while "" is empty but not null and
        // makes an empty file; the two end in different errors.
        QByteArray text; // no file at all when null
        bool ok;
        QString version;
        QString error; // %1 the path; "untouched" when the reader must leave it
    };
    // Holds a valid version on purpose: if the entity were followed, the row could end with 7.7
    // instead of the error.
    const QString entityTarget = dir.filePath("entity.txt");
    writeTextFile(entityTarget, "7.7");
    // A line file must have the version on its first line, with nothing but blank lines after it.
    // In XML the root element itself must be the version; a nested one returns false and leaves
    // the error alone. Results are compared as printed, so "4" is expected as "4.0".
    const Case cases[] = {
        {"line with blank lines after", false, "2.1.0\n\n   \n", true, "2.1.0", "untouched"},
        {"line with CR LF", false, "1.2\r\n", true, "1.2", "untouched"},
        {"blank first line", false, "  \n2.1.0\n", false, "", "file '%1' had more than a single line of information"},
        {"empty line file", false, "", false, "", "file '%1' was empty"},
        {"not a version", false, "abc", false, "", "file '%1' the text was not a valid version - Invalid version"},
        {"no line file", false, QByteArray(), false, "", "could not open file '%1' for reading"},
        {"upper-case element", true, "<VERSION> 3.0 </VERSION>", true, "3.0", "untouched"},
        {"prolog and comment", true, "<?xml version='1.0'?><!-- c --><version>4</version>", true, "4.0", "untouched"},
        {"nested version", true, "<root><version>1.0</version></root>", false, "", "untouched"},
        {"empty xml", true, "", false, "", "file '%1' was not a valid XML file"},
        {"bad xml value", true, "<version>1.x</version>", false, "",
         "file '%1' contained a version value '1.x' that was not valid - Invalid version"},
        {"no xml file", true, QByteArray(), false, "", "could not open file '%1' for reading"},
        {"external entity", true,
         "<!DOCTYPE version [<!ENTITY e SYSTEM \"file://" + entityTarget.toUtf8() + "\">]><version>&e;</version>",
         false, "", "file '%1' was not a valid XML file"},
        // Refused, though taken they would give a version.
        {"internal entity", true, "<!DOCTYPE version [<!ENTITY v \"5.0\">]><version>&v;</version>", false, "",
         "file '%1' was not a valid XML file"},
        {"deep nesting", true,
         "<version>6.0" + QByteArray("<a>").repeated(300) + QByteArray("</a>").repeated(300) + "</version>", false, "",
         "file '%1' was not a valid XML file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // The label gives each row its own path, so the rows that need a missing file don't find
        // one left by another row.
        const QString path = dir.filePath(QString(c.label) + (c.xml ? ".xml" : ".txt"));
        if (!c.text.isNull())
            writeTextFile(path, c.text);
        Version version;
        // The preset text shows whether the reader wrote to `error` at all; an empty start value
        // would hide a reader that clears it.
        QString error = "untouched";
        EXPECT_EQ(c.xml ? readAssetVersionXml(path, version, error) : readAssetVersionLine(path, version, error), c.ok);
        EXPECT_EQ(version.toString(), c.version);
        // An entity's file is never read: a document type that declares
        // entities is refused whole.
        EXPECT_EQ(error, withPath(c.error, path));
    }
}

TEST(DeviceLibraryPathsTest, FoldersAndTheVariableForChildren)
{
    DeviceLibraryPaths paths;
    paths.setDeviceDbDir("/db");
    // Four additions leave three folders: the exact duplicate is dropped and the first position
    // kept, while "/LIBS/a" stays because case counts.
    for (const QString &folder : QStringList{"/libs/a", "/libs/a", "/LIBS/a", "/libs/b c"})
        paths.addLibraryDir(folder);
    EXPECT_EQ(paths.deviceDbDir(), "/db");
    EXPECT_EQ(paths.libraryDirs(), (QStringList{"/libs/a", "/LIBS/a", "/libs/b c"}));

    const QByteArray before = qgetenv(deviceLibraryPathsVariable);
    {
        lvxtest::ScopedEnvironment environment;
        environment.set(deviceLibraryPathsVariable, "old");
        setDeviceLibraryPathsEnvironment(paths.libraryDirs());
        // The setter replaces "old" instead of appending to it. Folders are joined by commas
        // without quoting, so the blank in "/libs/b c" goes through as it is.
        EXPECT_EQ(qgetenv(deviceLibraryPathsVariable), "/libs/a,/LIBS/a,/libs/b c");
    }
    // The end of the block has put back the earlier value, so tests that run later in this process
    // don't see these folders.
    EXPECT_EQ(qgetenv(deviceLibraryPathsVariable), before);
}
