// The library lists a server takes from its environment and from a design's
// hint: the separators and bases the tools environment uses for them.
#include "tools/tesserad/librarypaths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace lvx::standin {
namespace {

// Nothing here creates the listed files, so the expected lists rest on the text alone: empty
// entries drop out, absolute paths stay as they are, and relative ones are joined to the working
// directory and cleaned.
TEST(LibraryPathsTest, EnvironmentListIsCommaSeparatedAgainstTheWorkingDirectory)
{
    const QString cwd = QDir::currentPath();
    struct Case
    {
        const char* value;
        QStringList expected;
    };
    // For example "rel/../lib/props.json" loses "rel" to the ".." and becomes cwd +
    // "/lib/props.json", while the leading ':' of ":lib/props.json" stays part of a relative file
    // name.
    const Case cases[] = {
        {"", {}},
        {",", {}},
        {"/libs/a/devicesupport.xml", {"/libs/a/devicesupport.xml"}},
        {"/libs/a/devicesupport.xml,,/libs/b/props.json,",
         {"/libs/a/devicesupport.xml", "/libs/b/props.json"}},
        // A ':' belongs to the path; only ',' separates.
        {"/libs/a:b/props.json", {"/libs/a:b/props.json"}},
        {"rel/../lib/props.json", {cwd + "/lib/props.json"}},
        {":lib/props.json", {cwd + "/:lib/props.json"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(library_paths::fromEnvironmentValue(QString::fromUtf8(c.value)), c.expected);
    }
}

TEST(LibraryPathsTest, DesignHintIsSemicolonSeparatedAgainstTheDesignsFolder)
{
    // The link has to lead to a folder that really holds the marker file, because only an entry
    // that exists has a canonical path to be named by.
    QTemporaryDir root;
    QDir(root.path()).mkpath("designs");
    QDir(root.path()).mkpath("libs/real");
    QFile marker(root.filePath("libs/real/devicesupport.xml"));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    ASSERT_TRUE(QFile::link(root.filePath("libs/real"), root.filePath("libs/linked")));
    // The design file itself is never created; its path only supplies the folder that relative
    // hints start from.
    const QString designPath = root.filePath("designs/app.norda");
    // The temporary folder may itself be reached through a link, so the existing entry is expected
    // under the canonical root, and missing ones under the root as spelled.
    const QString canonicalRoot = QDir(root.path()).canonicalPath();

    struct Case
    {
        const char* hint;
        QStringList expected;
    };
    const Case cases[] = {
        {"", {}},
        {";;", {}},
        {"../libs/missing/props.json", {QDir::cleanPath(root.filePath("libs/missing/props.json"))}},
        {":libs/props.json", {QDir::cleanPath(root.filePath("designs/:libs/props.json"))}},
        // An existing entry is named by its canonical path.
        {"../libs/linked/devicesupport.xml;/abs/props.json;",
         {canonicalRoot + "/libs/real/devicesupport.xml", "/abs/props.json"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hint);
        EXPECT_EQ(library_paths::fromDesignHint(designPath, QString::fromUtf8(c.hint)), c.expected);
    }
}

} // namespace
} // namespace lvx::standin
