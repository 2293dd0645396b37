#include "queryapi/environment/libraryoption.h"

#include <gtest/gtest.h>

using namespace varentek::lvx::lvxqueryapi;

// Where the option stands, as Qt's parser reads the same words.
TEST(LibraryOption, FindsEveryFormTheParserTakes)
{
    struct Case
    {
        const char *name;
        QStringList args;
        QList<LibraryOptionUse> uses;
    };
    const std::optional<QString> none;
    const Case cases[] = {
        {"separate value", {"prog", "--library", "a"}, {{"--library", "a"}}},
        {"value after '='", {"prog", "--library=a=b"}, {{"--library", "a=b"}}},
        {"empty value after '='", {"prog", "--library="}, {{"--library", ""}}},
        {"short name after two dashes", {"prog", "--l=a", "--l", "b"}, {{"--l", "a"}, {"--l", "b"}}},
        {"short, separate", {"prog", "-l", "a"}, {{"-l", "a"}}},
        {"short, attached", {"prog", "-la,b"}, {{"-l", "a,b"}}},
        {"short, '=' dropped", {"prog", "-l=a"}, {{"-l", "a"}}},
        {"a value that looks like an option is a value", {"prog", "-l", "--", "--library", "b"},
         {{"-l", "--"}, {"--library", "b"}}},
        {"last without a value", {"prog", "-b", "d", "--library"}, {{"--library", none}}},
        {"positional after a lone --", {"prog", "--", "--library=a", "-la"}, {}},
        {"other options", {"prog", "--libraries", "a", "--library-x=a", "-b", "-L", "x", "-"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(findLibraryOptions(c.args), c.uses);
    }
}
