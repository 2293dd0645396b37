/*
 * Checks the licence text for generated files: the built-in notice, the expansion of a user's
 * template, and the choice between them. Templates reach makeLicenseHeader through a
 * TestCodegenServices object, which is built with a set of paths and records the folders it was
 * asked about. Warnings are caught by a MessageRecorder, so both objects must be alive when the
 * header is made. A fixed day keeps the expected year constant.
 */
#include "codegen/licenseheader.h"
#include "codegentestservices.h"
#include "tests/support/foundation/printers.h"
#include "tests/support/foundation/temptree.h"
#include "tests/support/toolkit/messagerecorder.h"

#include <gtest/gtest.h>

using namespace norda::config_toolkit::codegen;

namespace {

const QDate kLicenceDay(2031, 5, 6);

QStringList localWarnings(const lvxtest::MessageRecorder &recorder)
{
    QStringList lines;
    for (const lvxtest::RecordedMessage &message : recorder.messages("LOCAL")) {
        if (message.level == QtWarningMsg)
            lines << message.text;
    }
    return lines;
}

} // namespace

TEST(LicenseHeader, BuiltinTextNamesTheMakerAndCarriesTheApacheNotice)
{
    const QStringList lines = builtinLicenseText().split('\n');
    ASSERT_EQ(lines.size(), 16); // fifteen lines, each ending in a line feed
    EXPECT_EQ(lines.last(), QString());
    EXPECT_TRUE(lines[0].contains("%1 Varentek")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(" or"));
    EXPECT_TRUE(lines[1].contains("Varentek") && lines[1].endsWith('.'));
    EXPECT_EQ(lines[2], "SPDX-License-Identifier: Apache-2.0");
    EXPECT_EQ(lines[3], QString());
    EXPECT_EQ(lines[4], "Licensed under the Apache License, Version 2.0 (the \"License\");");
    EXPECT_EQ(lines.mid(7, 3), QStringList({"", "    http://www.apache.org/licenses/LICENSE-2.0", ""}));
    EXPECT_EQ(lines[14], "limitations under the License.");
    for (const QString &line : lines.mid(4)) {
        if (!line.contains("http")) {
            EXPECT_FALSE(line.startsWith(' ')) << line.toStdString();
        }
    }
    // The tests below fill in the year with one arg() call, which replaces each %1 it finds; a
    // second marker would repeat the year.
    EXPECT_EQ(builtinLicenseText().count("%1"), 1);
}

TEST(LicenseHeader, TemplatesExpandTheYearAndDropCommentLines)
{
    struct Case
    {
        const char *name;
        QString text;
        QString expected;
    };
    // A line is a comment when its first non-blank character is #. The results fit splitting at
    // line feeds, dropping comments and joining again: "a # b\n#c" leaves one line, so no line
    // feed remains after it.
    const Case cases[] = {
        {"three lines", "(c) %YEAR Someone\n  # internal note\nAll rights reserved.\n",
         "(c) 2031 Someone\nAll rights reserved.\n"},
        {"every occurrence, case-sensitive", "%YEAR-%YEAR %year\n", "2031-2031 %year\n"},
        {"only comment lines", "# a\n\t# b\n", ""},
        {"a hash inside a line stays", "a # b\n#c", "a # b"},
        {"no final line feed", "x", "x"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(expandLicenseTemplate(c.text, kLicenceDay), c.expected);
    }
}

TEST(LicenseHeader, FirstTemplateWithTextWinsElseTheBuiltinText)
{
    lvx_test::TempTree tree;
    const QString builtin = builtinLicenseText().arg(2031);
    // The names begin with a-, b- and c- because a QSet has no order of its own: the expected pick
    // and the order in the warning follow the sorted paths.
    const QString good = tree.writeFile("b-good.txt", "Good %YEAR\n");
    const QString alsoGood = tree.writeFile("c-also.txt", "Also\n");
    const QString empty = tree.writeFile("a-empty.txt", "");
    const QString commentsOnly = tree.writeFile("a-comments.txt", "# only\n");
    const QString missing = tree.path("a-missing.txt");

    struct Case
    {
        const char *name;
        QSet<QString> templates;
        QString expected;
        QStringList warnings;
    };
    // The warning about several templates lists unreadable ones too and comes before the one for a
    // file that fails. A file of comments reads without error, so it ends the search although
    // nothing of it remains, and the built-in text steps in.
    const Case cases[] = {
        {"none", {}, builtin, {}},
        {"one", {good}, "Good 2031\n", {}},
        {"two readable: one warning, the first in order",
         {alsoGood, good},
         "Good 2031\n",
         {"Multiple license templates found - " + good + ", " + alsoGood}},
        {"an empty file is skipped with a warning",
         {empty, good},
         "Good 2031\n",
         {"Multiple license templates found - " + empty + ", " + good,
          "Failed to open/read license template file '" + empty + "'"}},
        {"a missing file alone", {missing}, builtin, {"Failed to open/read license template file '" + missing + "'"}},
        {"comments only: built-in text, no further template tried",
         {commentsOnly, good},
         builtin,
         {"Multiple license templates found - " + commentsOnly + ", " + good}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const lvx_test::TestCodegenServices services(c.templates);
        lvxtest::MessageRecorder recorder;
        EXPECT_EQ(makeLicenseHeader(tree.path("app"), kLicenceDay), c.expected);
        EXPECT_EQ(localWarnings(recorder), c.warnings);
        // Exactly one lookup is made, with the folder as it was passed.
        EXPECT_EQ(services.askedFor(), QStringList{tree.path("app")});
    }
}

TEST(LicenseHeader, NoApplicationOrNoEnvironmentGivesTheBuiltinText)
{
    lvx_test::TempTree tree;
    const QString builtin = builtinLicenseText().arg(2031);
    {
        // The services live only inside this block; the call after it finds none and must fall
        // back to the built-in text.
        const lvx_test::TestCodegenServices services({tree.writeFile("t.txt", "Template\n")});
        EXPECT_EQ(makeLicenseHeader(QString(), kLicenceDay), builtin);
        EXPECT_TRUE(services.askedFor().isEmpty()) << "no lookup without an application folder";
    }
    EXPECT_EQ(makeLicenseHeader(tree.path("app"), kLicenceDay), builtin);
    // Called without a day, the header takes the current year.
    EXPECT_TRUE(makeLicenseHeader(QString()).contains(QString::number(QDate::currentDate().year())));
}
