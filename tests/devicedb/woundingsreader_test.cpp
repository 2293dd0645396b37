/*
 * Tests the reader that turns a woundings XML file into a resource map. The two tests that expect
 * a model go through one helper, which writes the bytes to a temporary file, reads it with or
 * without validation and hands back the model, or null after recording a failure. The last test
 * calls the reader directly because it needs the failed result itself.
 */
#include "devicedb/readers/woundingsreader.h"
#include "support/foundation/temptree.h"
#include "tests/devicedb/devicedbfixtures.h"
#include "tests/support/toolkit/packeddatafile.h"

#include <gtest/gtest.h>

using namespace norda::config_toolkit;
using namespace norda::config_toolkit::devicedb;

namespace {

// Puts the body under the root element, so a test spells out just the entries it is about.
QByteArray woundingsFile(const QByteArray &body)
{
    return "<Woundings xml_version=\"1\">" + body + "</Woundings>";
}

// The temporary tree is local and ends with this call, so callers work from the returned model
// alone. They must check it for null before using it.
std::shared_ptr<viewstudio::ZvUddWoundingResourceMap> readWoundingsFixture(const QByteArray &file, bool validate)
{
    lvx_test::TempTree tree;
    const QString path = tree.writeFile(QStringLiteral("woundings.zvdata"), file);
    const auto result = readChipResourceWoundingsFile(path, validate);
    if (!result.hasValue()) {
        // ADD_FAILURE records the message and carries on; a fatal ASSERT cannot be used in a
        // function that returns a value.
        ADD_FAILURE() << result.status().message().toStdString();
        return nullptr;
    }
    return result.value();
}

} // namespace

TEST(WoundingsReader, FixtureValidatesAndReads)
{
    const auto model = readWoundingsFixture(devicedbtest::woundingsDocument(), true);
    ASSERT_NE(model, nullptr);
    // The memory map is keyed by memory id with the wounding's name as value, while the maps below
    // are keyed by name and list blocks.
    EXPECT_EQ(model->memoryWoundings, (QHash<QString, QString>{{"flash", "FLASH_SIZE_KB"}}));
    EXPECT_EQ(model->booleanWoundings, (QHash<QString, QStringList>{{"crypto", {"crypto0"}}}));
    EXPECT_EQ(model->naWoundings, (QHash<QString, QStringList>{{"usb", {"usb0", "usb1"}}}));
    EXPECT_EQ(model->removeListWoundings, (QHash<QString, QStringList>{{"scbs", {"scb7"}}}));
    EXPECT_EQ(model->indexResourceWoundings.value(QStringLiteral("tcpwm")),
              (QHash<qint32, QStringList>{{3, {"tcpwm3"}}}));
    EXPECT_EQ(woundingsSchemaPath(), QStringLiteral(":/dtd/zvchipresourcewoundings_v1.xsd"));
}

TEST(WoundingsReader, RepeatedNamesAndLooseContent)
{
    // Read without validation, so the stray elements, the missing name and the non-numeric index
    // reach the reader itself.
    const auto model = readWoundingsFixture(
        woundingsFile("<BooleanWounding name=\"b\"><Block name=\"x\"/><Other/></BooleanWounding>"
                      "<MemoryWounding name=\"FIRST\" memoryId=\"flash\"/>"
                      "<MemoryWounding name=\"SECOND\" memoryId=\"flash\"/>"
                      "<BooleanWounding name=\"b\"><Block name=\"y\"/><Block/></BooleanWounding>"
                      "<IndexResourceWounding name=\"i\">"
                      "<ResourceIndex index=\"2\"><Block name=\"p\"/></ResourceIndex>"
                      "<ResourceIndex index=\"two\"><Block name=\"q\"/></ResourceIndex>"
                      "<ResourceIndex index=\"2\"><Block name=\"r\"/></ResourceIndex>"
                      "</IndexResourceWounding>"
                      "<Unknown><MemoryWounding name=\"HIDDEN\" memoryId=\"ram\"/></Unknown>"),
        false);
    ASSERT_NE(model, nullptr);
    // For a repeated memory id the first entry stays: FIRST, not SECOND. The equality also shows
    // that the entry nested in Unknown adds no "ram" key.
    EXPECT_EQ(model->memoryWoundings, (QHash<QString, QString>{{"flash", "FIRST"}}));
    // Repeated boolean names add to one list in file order. The Other element adds nothing, but a
    // Block without a name adds an empty string.
    EXPECT_EQ(model->booleanWoundings.value(QStringLiteral("b")), (QStringList{"x", "y", ""}));
    // Both elements with index 2 merge into p, r. The index "two" does not parse as a number and
    // its block lands under 0.
    EXPECT_EQ(model->indexResourceWoundings.value(QStringLiteral("i")),
              (QHash<qint32, QStringList>{{2, {"p", "r"}}, {0, {"q"}}}));
}

// The file is read as stored, so a packed one is a syntax error.
TEST(WoundingsReader, PackedFileDoesNotRead)
{
    lvx_test::TempTree tree;
    const QString path =
        tree.writeFile(QStringLiteral("woundings.zvdata"), lvxtest::packDataFile(devicedbtest::woundingsDocument()));
    const auto result = readChipResourceWoundingsFile(path, false);
    EXPECT_FALSE(result.hasValue());
    EXPECT_EQ(result.status().code(), -1);
    EXPECT_TRUE(result.status().message().startsWith(path + QStringLiteral("(1,")))
        << result.status().message().toStdString();
}
