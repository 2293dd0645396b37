// Git configuration text read from a repository: sections, quoting, comments
// and continued lines, with include entries left as plain entries.
#include "queryapi/assets/gitconfigtext.h"
#include "support/queryapi/qtprinters.h"

#include <gtest/gtest.h>

using namespace varentek::lvx::lvxqueryapi;

namespace {

TEST(GitConfigTextTest, EntriesAreReadAsGitWritesThem)
{
    using Entries = QHash<QString, QString>;
    struct Case
    {
        const char *text;
        std::optional<Entries> expected;
    } cases[] = {
        {"", Entries{}},
        {"[submodule \"a\"]\n\tpath = p\n\turl = u\n", Entries{{"submodule.a.path", "p"}, {"submodule.a.url", "u"}}},
        {"[Submodule \"Mixed.Case\"]\r\n\tPATH=p\r\n", Entries{{"submodule.Mixed.Case.path", "p"}}},
        {"# c\n; c\n[submodule \"a\"] path = p # c\n", Entries{{"submodule.a.path", "p"}}},
        {"[submodule \"q\\\"\\\\\"]\npath = \" a ; b \"x\n", Entries{{"submodule.q\"\\.path", " a ; b x"}}},
        {"[submodule \"a\"]\npath = one \\\n  two\\tthree\n", Entries{{"submodule.a.path", "one   two\tthree"}}},
        {"[submodule \"a\"]\npath = p\npath = later\nflag\n", Entries{{"submodule.a.path", "later"}, {"submodule.a.flag", ""}}},
        {"[include]\npath = /elsewhere\n", Entries{{"include.path", "/elsewhere"}}},
        {"path = before any section\n", std::nullopt},
        {"[submodule \"a\"\npath = p\n", std::nullopt},
        {"[submodule \"a\"]\npath = \"open\n", std::nullopt},
        {"[submodule \"a\"]\npath = bad\\q\n", std::nullopt},
        {"[submodule \"a\"]\npath p\n", std::nullopt},
        // The dotted form with an empty section or subsection.
        {"[.sub]\npath = p\n", std::nullopt},
        {"[section.]\npath = p\n", std::nullopt},
        {"[.sub \"a\"]\npath = p\n", std::nullopt},
        {"[section.sub]\npath = p\n", Entries{{"section.sub.path", "p"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(readGitConfigText(c.text), c.expected);
    }
}

} // namespace
