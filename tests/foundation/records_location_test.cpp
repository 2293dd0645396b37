/*
 * Tests the value behaviour of locations and fix-ups, and the conversion of string lists.
 * Locations are compared in two ways: equals looks at the texts from one side, while the ==
 * operator also needs both objects to be of the same class. Clones are read after their sources
 * are gone, to show that they stand alone.
 */
#include "foundation/records/genericlocation.h"
#include "foundation/records/location.h"
#include "foundation/records/stringlists.h"
#include "tests/foundation/recordstestsupport.h"
#include "tests/support/foundation/printers.h"

#include <gtest/gtest.h>

namespace {

using namespace norda::config_toolkit;
using lvxtest::records::OtherTextFixup;
using lvxtest::records::TextFixup;

// The path has four entries even when nothing was given, so code may index 0 to 3 without asking
// for the size.
TEST(RecordsLocation, DefaultLocationHasFourEmptyPathTexts)
{
    const ZvLocationInfoLocation location;
    EXPECT_EQ(location.name(), QString());
    EXPECT_EQ(location.path(), QStringList(4, QString()));
}

TEST(RecordsLocation, EqualityNeedsTheSameClassNameAndPath)
{
    const ZvLocationInfoLocation base("dev", "uart[0]", "tx", "", "UART 0");
    const ZvLocationInfoLocation sameTexts("dev", "uart[0]", "tx", "", "UART 0");
    const ZvLocationInfoLocation otherPath3("dev", "uart[0]", "rx", "", "UART 0");
    const ZvLocationInfoLocation otherName("dev", "uart[0]", "tx", "", "UART 1");
    const ZvLocationInfoLocation otherCase("dev", "uart[0]", "tx", "", "uart 0");
    const ZvGenericLocation generic("UART 0", {"dev", "uart[0]", "tx", ""});

    struct Case {
        const char *what;
        // A reference to the base class lets the table mix both kinds of location without slicing
        // them; the objects above must outlive it.
        const ZvLocation &other;
        bool equal;
    } const cases[] = {
        {"same texts", sameTexts, true},
        {"third path text differs", otherPath3, false},
        {"name differs", otherName, false},
        {"name differs in case", otherCase, false},
        {"generic location with the same texts", generic, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(base == c.other, c.equal);
        // Checked from both sides, since equals by itself is not symmetric between classes.
        EXPECT_EQ(c.other == base, c.equal);
        EXPECT_EQ(base.equals(&c.other), c.equal);
    }
    EXPECT_FALSE(base.equals(nullptr));
}

// Name and path must match exactly, including case, order and length.
TEST(RecordsLocation, GenericLocationComparesWhatTheOtherReports)
{
    const ZvGenericLocation generic("app.cfg", {"a", "b"});
    struct Case {
        const char *what;
        ZvGenericLocation other;
        bool equal;
    } const cases[] = {
        {"same name and path", {"app.cfg", {"a", "b"}}, true},
        {"path in another order", {"app.cfg", {"b", "a"}}, false},
        {"name in another case", {"App.cfg", {"a", "b"}}, false},
        {"shorter path", {"app.cfg", {"a"}}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(generic == c.other, c.equal);
    }
    EXPECT_TRUE(ZvGenericLocation("x", {}) == ZvGenericLocation("x", {}));

    // Its own test makes no class test; notice equality does that.
    const ZvLocationInfoLocation info("1", "2", "3", "4", "shown");
    const ZvGenericLocation sameTexts("shown", {"1", "2", "3", "4"});
    // The generic location accepts anything that reports the same name and path. The other class
    // refuses the generic one, so the answer depends on which side is asked.
    EXPECT_TRUE(sameTexts.equals(&info));
    EXPECT_FALSE(info.equals(&sameTexts));
    EXPECT_FALSE(sameTexts == info);
}

TEST(RecordsLocation, ClonesAndCopiesAreIndependent)
{
    std::unique_ptr<ZvLocation> source = std::make_unique<ZvLocationInfoLocation>("d", "l", "", "", "shown");
    const std::unique_ptr<ZvLocation> clone = source->clone();
    const ZvLocationInfoLocation copy(static_cast<const ZvLocationInfoLocation &>(*source));
    std::unique_ptr<ZvLocation> generic = std::make_unique<ZvGenericLocation>("g", QStringList{"p"});
    const std::unique_ptr<ZvLocation> genericClone = generic->clone();

    EXPECT_NE(clone.get(), source.get());
    EXPECT_TRUE(*clone == *source);
    // Destroys the sources before the clones are read, so that a clone which still leaned on its
    // source would be found out.
    source.reset();
    generic.reset();
    EXPECT_EQ(clone->name(), "shown");
    EXPECT_EQ(clone->path(), (QStringList{"d", "l", "", ""}));
    EXPECT_EQ(copy.name(), "shown");
    EXPECT_EQ(copy.path(), (QStringList{"d", "l", "", ""}));
    EXPECT_EQ(genericClone->name(), "g");
    EXPECT_EQ(genericClone->path(), QStringList{"p"});
}

// The class is compared before the text, so the order of the two operands makes no difference.
TEST(RecordsFixup, EqualityNeedsTheSameClass)
{
    const TextFixup fix("Fix it");
    EXPECT_TRUE(fix == TextFixup("Fix it"));
    EXPECT_FALSE(fix == TextFixup("Other"));
    EXPECT_FALSE(fix == OtherTextFixup("Fix it"));
    EXPECT_FALSE(OtherTextFixup("Fix it") == fix);
}

TEST(RecordsStringLists, ConvertUtf8ElementByElement)
{
    // The second element mixes characters of two and three UTF-8 bytes. The empty one in the
    // middle must keep its place, or the elements after it would shift.
    const std::vector<std::string> bytes{"plain", "\xC3\xA4\xE2\x82\xAC", "", "last"};
    const QStringList texts{"plain", QString::fromUtf8("\xC3\xA4\xE2\x82\xAC"), "", "last"};
    EXPECT_EQ(toQStringList(bytes), texts);
    EXPECT_EQ(toStdStringVector(texts), bytes);
    EXPECT_TRUE(toQStringList({}).isEmpty());
    EXPECT_TRUE(toStdStringVector({}).empty());
}

} // namespace
