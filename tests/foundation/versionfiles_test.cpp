/*
 * Checks how a version number is read from the two kinds of file that carry one, an XML version
 * file and a JSON properties file. Both tables write their files into a fresh folder, hand the
 * reader only that folder, and compare the version or the error. The two readers treat absence
 * differently: a missing XML file is an error, while a missing or unusable JSON file gives the
 * default version and still succeeds.
 */
#include "foundation/versionfiles.h"
#include "tests/support/foundation/printers.h"
#include "tests/support/foundation/temptree.h"

#include <gtest/gtest.h>

using namespace norda::config_toolkit;

TEST(ReadVersionXml, Table)
{
    struct File
    {
        const char *name;
        QByteArray content;
    };
    struct Case
    {
        const char *name;
        std::vector<File> files;
        bool ok;
        ZvVersion version;
        QString message; // %1: the folder, %2: the chosen file
    };
    // The content decides, not the name: version-2.0.xml yields its own 2.1. Text counts up to the
    // first child, so 4.1, a child and 9 give 4.1. The positions in the messages can be worked
    // out: the opening bracket of the declarations is character 19, and with 12 characters before
    // the first nested element and 3 for each, the 256th ends at 12 + 256 * 3 = 780, being level
    // 257 with the root.
    const Case cases[] = {
        {"plain", {{"version.xml", "<version>1.2</version>"}}, true, {1, 2, -1, -1}, {}},
        {"with declaration and blanks", {{"version.xml", "<?xml version=\"1.0\"?>\n<version> 3.4.5 </version>\n"}},
         true, {3, 4, 5, -1}, {}},
        {"variant wins", {{"version.xml", "<version>1.0</version>"}, {"version-2.0.xml", "<version>2.1</version>"}},
         true, {2, 1, -1, -1}, {}},
        {"text before a child", {{"version.xml", "<version>4.1<x/>9</version>"}}, true, {4, 1, -1, -1}, {}},
        {"other root", {{"version.xml", "<release>1.2</release>"}}, false, {},
         QStringLiteral("Illegal file format. 'version' element not found. %2.")},
        {"not xml", {{"version.xml", "1.2"}}, false, {}, QStringLiteral("Illegal file format. 'version' element not found. %2.")},
        {"bad version", {{"version.xml", "<version>x</version>"}}, false, {}, QStringLiteral("Invalid version number: x")},
        {"no file", {{"readme.txt", ""}}, false, {}, QStringLiteral("Version file not found under %1.")},
        // Refused before reading, though taken it would give a version.
        {"declared entity", {{"version.xml", "<!DOCTYPE version [<!ENTITY v \"1.2\">]><version>&v;</version>"}}, false, {},
         QStringLiteral("%2(1,19): A document type with declarations of its own is not allowed.")},
        // The text ends at the first child, but the door has seen the
        // nesting past it: no document of ours holds it.
        {"deep nesting",
         {{"version.xml", "<version>1.2" + QByteArray("<a>").repeated(300) + QByteArray("</a>").repeated(300) + "</version>"}},
         false, {}, QStringLiteral("%2(1,780): Elements are nested deeper than 256 levels.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lvx_test::TempTree tree;
        QString chosen;
        // Ends as the path of the last file written, which is the right one for the messages that
        // use %2, as those cases write a single file.
        for (const File &file : c.files)
            chosen = tree.writeFile(QString::fromLatin1(file.name), file.content);
        const ZvResultOrError<ZvVersion> result = readVersionXml(tree.root());
        // Asserted, not merely expected, because the branches below read either the value or the
        // status.
        ASSERT_EQ(result.hasValue(), c.ok) << result.status().message().toStdString();
        if (c.ok) {
            EXPECT_EQ(result.value(), c.version);
        } else {
            EXPECT_EQ(result.status().code(), -1);
            // Replaced by hand because most messages hold %2 without %1: QString::arg fills the
            // lowest marker present first and would put the folder there.
            EXPECT_EQ(result.status().message(), QString(c.message).replace(QStringLiteral("%1"), tree.path())
                                                     .replace(QStringLiteral("%2"), chosen));
        }
    }
}

TEST(ReadToolVersion, Table)
{
    struct Case
    {
        const char *name;
        const char *fileName; // nullptr: no file
        QByteArray content;
        bool ok;
        ZvVersion version;
        QString message;
    };
    // Only a version that is present but unusable is an error: the number 3 is reported as an
    // empty string, and v3 as invalid. A missing file, broken JSON, an array or a missing key all
    // succeed with the default version. The oversized case is well-formed and holds 3.1, but its
    // padding alone is 4 * 1024 * 1024 bytes.
    const Case cases[] = {
        {"version", "props.json", R"({"core": {"version": "3.1.0.1234"}})", true, {3, 1, 0, 1234}, {}},
        {"versioned variant", "props-1.0.json", R"({"core": {"version": "2.0"}})", true, {2, 0, -1, -1}, {}},
        {"no file", nullptr, {}, true, {}, {}},
        {"not json", "props.json", "core = 1", true, {}, {}},
        {"array", "props.json", R"([1, 2])", true, {}, {}},
        {"no core", "props.json", R"({"name": "x"})", true, {}, {}},
        {"no version", "props.json", R"({"core": {"name": "x"}})", true, {}, {}},
        {"number", "props.json", R"({"core": {"version": 3}})", false, {}, QStringLiteral("String version is empty")},
        {"bad text", "props.json", R"({"core": {"version": "v3"}})", false, {}, QStringLiteral("Invalid version number: v3")},
        {"byte-order mark and line ends", "props.json", "\xef\xbb\xbf{\"core\":\r\n {\"version\": \"3.1\"}}\r\n", true,
         {3, 1, -1, -1}, {}},
        // Past the cap of every props.json: read as one without a version.
        {"too large", "props.json",
         R"({"core": {"version": "3.1"}, "notes": ")" + QByteArray(4 * 1024 * 1024, 'n') + "\"}", true, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lvx_test::TempTree tree;
        // With no file name the folder stays empty, which is the missing-file case.
        if (c.fileName)
            tree.writeFile(QString::fromLatin1(c.fileName), c.content);
        // The folder path is cleaned before use.
        const ZvResultOrError<ZvVersion> result = readToolVersion(tree.path() + QStringLiteral("/./"));
        ASSERT_EQ(result.hasValue(), c.ok) << result.status().message().toStdString();
        if (c.ok) {
            EXPECT_EQ(result.value(), c.version);
        } else {
            EXPECT_EQ(result.status().code(), -1);
            EXPECT_EQ(result.status().message(), c.message);
        }
    }
}
