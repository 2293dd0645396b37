/*
 * Tests notices from their types up to the set that shows them as a table, text or HTML. Types
 * carry a level, where a lower number is more severe, and names and an icon; notices join a type
 * with a location, a message and shared fix-ups. The set groups its notices by level for rendering
 * and answers table queries by column and role. Several checks compare plural names or icon keys
 * separately, because equality of types looks at level and name alone. Icons are drawn here, so
 * the tests need an application that can make pixmaps.
 */
#include "foundation/records/genericlocation.h"
#include "foundation/records/location.h"
#include "foundation/records/notice.h"
#include "foundation/records/noticeset.h"
#include "foundation/records/noticetype.h"
#include "protocol/configurator_server_types.h"
#include "tests/foundation/recordstestsupport.h"
#include "tests/gui/iconimages.h"
#include "tests/support/foundation/printers.h"

#include <QImage>
#include <QMetaType>
#include <QVariant>

#include <gtest/gtest.h>

namespace {

using namespace norda::config_toolkit;
namespace rpc = norda::config_hw::rpcapi;
using lvxtest::records::OtherTextFixup;
using lvxtest::records::textFixup;

// The start ends with a space after the comma, and the payload begins right behind it. A type
// built without an icon gives the two parts joined with nothing in between.
const QString kTagStart = QStringLiteral("<img src='data:image/png;base64, ");
const QString kTagEnd = QStringLiteral("'>");

// Makes a new object on each call, so notices built with it can be equal only by comparing what
// their locations hold.
std::shared_ptr<ZvLocation> someLocation(const QString &name = QStringLiteral("UART 0"))
{
    return std::make_shared<ZvLocationInfoLocation>("dev", "uart[0]", "", "", name);
}

ZvNotice noticeOf(const ZvNoticeType &type, const QString &message, ZvNoticeFixups fixups = {})
{
    return ZvNotice(type, someLocation(), message, std::move(fixups));
}

// The bytes of an image tag's payload.
QByteArray tagPayload(const QString &tag)
{
    EXPECT_TRUE(tag.startsWith(kTagStart)) << tag.toStdString();
    EXPECT_TRUE(tag.endsWith(kTagEnd)) << tag.toStdString();
    // Cuts off both fixed parts and decodes the rest strictly: a character that is not Base64
    // gives an empty array, which then fails the caller's PNG check instead of being skipped.
    return QByteArray::fromBase64(tag.mid(kTagStart.size(), tag.size() - kTagStart.size() - kTagEnd.size()).toLatin1(),
                                  QByteArray::AbortOnBase64DecodingErrors);
}

// Levels are 10 apart and grow as severity falls. The side effect type has no image in the table;
// the next test compares its icon with the warning's.
TEST(RecordsNoticeType, PredefinedLevelsUnderAWidgetApplication)
{
    struct Case {
        // A reference, so the checks look at the predefined object itself and not at a copy.
        const ZvNoticeType &type;
        int level;
        const char *name;
        const char *pluralName;
        const char *image; // the fallback image its icon shows, if any
    } const cases[] = {
        {errorNoticeType(), 10, "Error", "Errors", ":/images/error"},
        {warningNoticeType(), 20, "Warning", "Warnings", ":/images/warning"},
        {taskNoticeType(), 30, "Task", "Tasks", ":/images/task"},
        {infoNoticeType(), 40, "Info", "Infos", ":/images/info"},
        {sideEffectNoticeType(), 50, "Side Effect", "Side Effects", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.type.level(), c.level);
        EXPECT_EQ(c.type.name(), c.name);
        EXPECT_EQ(c.type.pluralName(), c.pluralName);
        ASSERT_FALSE(c.type.icon().isNull());
        if (c.image) {
            EXPECT_EQ(lvx::testing::iconImage(c.type.icon(), 16), lvx::testing::fileImage(c.image, 16));
        }
        // The HTML tag embeds the icon as a 16 x 16 PNG.
        const QByteArray png = tagPayload(c.type.iconHtml());
        // The eight bytes that open a PNG file. They are checked before decoding, so a payload in
        // another image format is told apart from a damaged one.
        EXPECT_TRUE(png.startsWith("\x89PNG\r\n\x1a\n"));
        const QImage image = QImage::fromData(png, "PNG");
        EXPECT_EQ(image.size(), QSize(16, 16));
    }
    // Repeated calls hand out the same object, so callers may keep a reference to it.
    EXPECT_EQ(&errorNoticeType(), &errorNoticeType());
}

TEST(RecordsNoticeType, SideEffectIconIsTheWarningIconHalfTransparent)
{
    const QImage warning = lvx::testing::iconImage(warningNoticeType().icon(), 16);
    const QIcon &faded = sideEffectNoticeType().icon();
    // Asks for the Disabled mode with the On state, so the icon must keep its half transparency
    // there too and not just in its normal look.
    const QImage image = faded.pixmap(QSize(16, 16), QIcon::Disabled, QIcon::On).toImage().convertToFormat(
        QImage::Format_ARGB32);
    // Ends the test on a wrong size, since the loop below reads pixels up to 15, 15.
    ASSERT_EQ(image.size(), QSize(16, 16));
    int opaqueWarningPixels = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const int alpha = qAlpha(warning.pixel(x, y));
            // Pixels at the soft edges of the image are left out, as their faded alpha would
            // depend on their own value. For an opaque one, half of 255 is 127.5, so 126 to 130 is
            // accepted.
            if (alpha == 255) {
                ++opaqueWarningPixels;
                EXPECT_NEAR(qAlpha(image.pixel(x, y)), 128, 2) << x << "," << y;
            }
        }
    }
    // Without an opaque pixel the loop would have compared nothing and the test would pass for no
    // reason.
    EXPECT_GT(opaqueWarningPixels, 0);
}

TEST(RecordsNoticeType, DefaultAndHandMadeTypes)
{
    // A default type has level -1 and no image tag at all, unlike a type made by hand with a null
    // icon, whose tag is there with an empty payload.
    const ZvNoticeType none;
    EXPECT_EQ(none.level(), -1);
    EXPECT_TRUE(none.name().isEmpty());
    EXPECT_TRUE(none.pluralName().isEmpty());
    EXPECT_TRUE(none.icon().isNull());
    EXPECT_TRUE(none.iconHtml().isEmpty());

    const ZvNoticeType iconless(7, "Odd", "Odds", QIcon());
    EXPECT_EQ(iconless.iconHtml(), kTagStart + kTagEnd);
}

TEST(RecordsNoticeType, EqualityIsLevelAndName)
{
    const ZvNoticeType warning(20, "Warning", "Warnings", QIcon());
    // Plural name and icon both differ here, and the types are still equal.
    EXPECT_TRUE(warning == ZvNoticeType(20, "Warning", "Other plural", errorNoticeType().icon()));
    EXPECT_FALSE(warning == ZvNoticeType(20, "Warnings", "Warnings", QIcon()));
    EXPECT_FALSE(warning == ZvNoticeType(21, "Warning", "Warnings", QIcon()));
    // A type made by hand equals the predefined one when level and name agree, so equality says
    // nothing about being the same object.
    EXPECT_TRUE(warning == warningNoticeType());
    // The meta type compares the same way.
    EXPECT_EQ(QVariant::fromValue(warning), QVariant::fromValue(warningNoticeType()));
    EXPECT_NE(QVariant::fromValue(warning), QVariant::fromValue(errorNoticeType()));
}

// Qt looks types up by these names, so moving a class to another namespace changes them. The list
// of notices is registered as a plain QList of the notice class.
TEST(RecordsNoticeType, MetaTypeNames)
{
    EXPECT_STREQ(QMetaType::fromType<ZvNoticeType>().name(), "norda::config_toolkit::ZvNoticeType");
    EXPECT_STREQ(QMetaType::fromType<ZvNotice>().name(), "norda::config_toolkit::ZvNotice");
    EXPECT_STREQ(QMetaType::fromType<ZvNotices>().name(), "QList<norda::config_toolkit::ZvNotice>");
}

// The severity counts for root causes alone: whatever is not a root cause becomes a side effect,
// be it an error or an info. A root cause with an unknown severity, here 7, is treated as an
// error, the most severe of the predefined types.
TEST(RecordsNotice, FromAServerNotice)
{
    struct Case {
        const char *what;
        bool isRootCause;
        // An int, so that a number outside the protocol's enumeration can be cast into the record.
        int severity;
        const ZvNoticeType &type;
    } const cases[] = {
        {"root error", true, rpc::NoticeSeverity::ERROR, errorNoticeType()},
        {"root warning", true, rpc::NoticeSeverity::WARNING, warningNoticeType()},
        {"root info", true, rpc::NoticeSeverity::INFO, infoNoticeType()},
        {"root, unknown severity", true, 7, errorNoticeType()},
        {"side effect of an error", false, rpc::NoticeSeverity::ERROR, sideEffectNoticeType()},
        {"side effect of an info", false, rpc::NoticeSeverity::INFO, sideEffectNoticeType()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        rpc::Notice record;
        record.isRootCause = c.isRootCause;
        record.severity = rpc::NoticeSeverity::type(c.severity);
        record.message = "Clock \xC3\xBC too fast";
        const ZvNoticeFixups fixups{textFixup("fix")};
        const ZvNotice notice(record, fixups);
        EXPECT_EQ(notice.type(), c.type);
        // Equality of types ignores the plural name, so it is compared by itself.
        EXPECT_EQ(notice.type().pluralName(), c.type.pluralName());
        EXPECT_EQ(notice.message(), QString::fromUtf8("Clock \xC3\xBC too fast"));
        ASSERT_EQ(notice.fixups().size(), 1);
        EXPECT_EQ(notice.fixups()[0], fixups[0]); // shared, not copied
    }
}

// The first element of the owner path is dropped, the next four become the path and the rest is
// ignored. Missing ones are filled with empty texts: server, device0 gives device0 and three empty
// entries.
TEST(RecordsNotice, LocationFromTheOwnerPath)
{
    struct Case {
        const char *what;
        std::vector<std::string> ownerPath;
        QStringList path;
    } const cases[] = {
        {"empty", {}, {"", "", "", ""}},
        {"two elements", {"server", "device0"}, {"device0", "", "", ""}},
        {"five elements", {"s", "a", "b", "c", "d"}, {"a", "b", "c", "d"}},
        {"more than five", {"s", "a", "b", "c", "d", "e"}, {"a", "b", "c", "d"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        rpc::Notice record;
        record.ownerPath = c.ownerPath;
        record.ownerPathDisplay = "UART \xE2\x82\xAC";
        const ZvNotice notice(record, {});
        EXPECT_EQ(*notice.location(), ZvLocationInfoLocation(c.path[0], c.path[1], c.path[2], c.path[3],
                                                             QString::fromUtf8("UART \xE2\x82\xAC")));
        // The free function must give the same location as the notice's constructor; the objects
        // are compared, not the pointers.
        EXPECT_EQ(*noticeLocation(record), *notice.location());
    }
}

// Each unequal case changes one thing against the same notice. Fix-ups are compared in order and
// by value, and a class difference in a fix-up or location is enough to make two notices unequal.
TEST(RecordsNotice, Equality)
{
    const auto a = textFixup("a");
    const auto b = textFixup("b");
    const ZvNotice notice(warningNoticeType(), someLocation(), "text", {a, b});
    struct Case {
        const char *what;
        ZvNotice other;
        bool equal;
    } const cases[] = {
        {"same values, other objects", ZvNotice(warningNoticeType(), someLocation(), "text",
                                                {textFixup("a"), textFixup("b")}), true},
        {"fix-ups in another order", ZvNotice(warningNoticeType(), someLocation(), "text", {b, a}), false},
        {"one fix-up fewer", ZvNotice(warningNoticeType(), someLocation(), "text", {a}), false},
        {"fix-up of another class", ZvNotice(warningNoticeType(), someLocation(), "text",
                                             {a, std::make_shared<OtherTextFixup>("b")}), false},
        {"location of another class with the same texts",
         ZvNotice(warningNoticeType(), std::make_shared<ZvGenericLocation>("UART 0", QStringList{"dev", "uart[0]", "", ""}),
                  "text", {a, b}), false},
        {"other location name", ZvNotice(warningNoticeType(), someLocation("UART 1"), "text", {a, b}), false},
        {"other type", ZvNotice(errorNoticeType(), someLocation(), "text", {a, b}), false},
        {"other message", ZvNotice(warningNoticeType(), someLocation(), "Text", {a, b}), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(notice == c.other, c.equal);
        EXPECT_EQ(notice != c.other, !c.equal);
    }
    // The first case holds equal values in other objects, so this passes only if the variant
    // compares notices by value and not by pointer.
    EXPECT_EQ(QVariant::fromValue(notice), QVariant::fromValue(cases[0].other));
}

// Demotion replaces the whole type, not just its level, which is why plural name, icon and tag are
// checked too. Notices of other types are left as they are.
TEST(RecordsNotice, DemoteErrorToTask)
{
    ZvNotice error = noticeOf(errorNoticeType(), "e");
    error.demoteErrorToTask();
    EXPECT_EQ(error.type(), taskNoticeType());
    EXPECT_EQ(error.type().pluralName(), "Tasks");
    // QIcon has no comparison of its own; equal cache keys show that both share the same icon
    // data.
    EXPECT_EQ(error.type().icon().cacheKey(), taskNoticeType().icon().cacheKey());
    EXPECT_EQ(error.type().iconHtml(), taskNoticeType().iconHtml());

    ZvNotice warning = noticeOf(warningNoticeType(), "w");
    warning.demoteErrorToTask();
    EXPECT_EQ(warning.type(), warningNoticeType());
    // Same level and name as the Error type, but not the Error type.
    ZvNotice lookalike = noticeOf(ZvNoticeType(10, "Failure", "Failures", QIcon()), "f");
    // Level 10 alone does not make a notice an error here: the name Failure keeps this type from
    // being equal to the predefined one, so it is not demoted.
    lookalike.demoteErrorToTask();
    EXPECT_EQ(lookalike.type().name(), "Failure");
}

TEST(RecordsNoticeSet, Queries)
{
    const ZvNoticeSet empty;
    EXPECT_EQ(empty.size(), 0);
    // An empty set answers with a default type, so callers can recognise it by level -1.
    EXPECT_EQ(empty.mostSevereType().level(), -1);
    EXPECT_TRUE(empty.types().isEmpty());

    // Shares level 10 with the error type under another name, to tell apart what goes by level and
    // what goes by type.
    const ZvNoticeType earlyError(10, "Fault", "Faults", QIcon());
    ZvNoticeSet set;
    set.setNotices({noticeOf(infoNoticeType(), "i"), noticeOf(warningNoticeType(), "w1"),
                    noticeOf(earlyError, "f"), noticeOf(errorNoticeType(), "e"),
                    noticeOf(warningNoticeType(), "w2")});
    // Appends behind the five notices set above, so it is found at index 5.
    set.addNotice(sideEffectNoticeType(), someLocation(), "s", {});
    EXPECT_EQ(set.size(), 6);
    EXPECT_EQ(set.notice(5).message(), "s");
    EXPECT_EQ(set.countOfType(warningNoticeType()), 2);
    // Fault is not counted as an error although its level is 10, because counting uses equality of
    // types.
    EXPECT_EQ(set.countOfType(errorNoticeType()), 1);
    EXPECT_EQ(set.countOfType(taskNoticeType()), 0);
    // The first met of the lowest level wins.
    EXPECT_EQ(set.mostSevereType().name(), "Fault");

    const QList<ZvNoticeType> types = set.types();
    // Six notices give five types, since the two warnings share one. They come sorted by level and
    // not in list order.
    ASSERT_EQ(types.size(), 5);
    // The first two entries are checked by level alone, which leaves the order of Error and Fault
    // open.
    EXPECT_EQ(types[0].level(), 10);
    EXPECT_EQ(types[1].level(), 10);
    EXPECT_EQ(types[2], warningNoticeType());
    EXPECT_EQ(types[3], infoNoticeType());
    EXPECT_EQ(types[4], sideEffectNoticeType());

    // A default type comes before every predefined level.
    ZvNoticeSet withDefault;
    // The default type stands second in the list, so it can only come first by its level.
    withDefault.setNotices({noticeOf(errorNoticeType(), "e"), noticeOf(ZvNoticeType(), "d")});
    EXPECT_EQ(withDefault.mostSevereType().level(), -1);
    EXPECT_EQ(withDefault.types().first().level(), -1);
}

// Row 0 has no fix-up and row 1 has one, so the fix column can be seen in both states.
TEST(RecordsNoticeSet, TableCellsAndHeaders)
{
    ZvNoticeSet set;
    set.setNotices({noticeOf(warningNoticeType(), "plain"), noticeOf(errorNoticeType(), "fixable", {textFixup("x")})});

    struct Case {
        int row;
        int column;
        int role;
        // Under the user role, column 0 gives the level as a number, column 1 whether there are
        // fix-ups, and columns 2 and 3 the same texts as on display. A column past the last gives
        // an invalid value instead of failing.
        QVariant expected; // invalid: no value
    } const cases[] = {
        {0, 0, Qt::UserRole, 20},
        {1, 0, Qt::UserRole, 10},
        {0, 0, Qt::DisplayRole, {}},
        {0, 1, Qt::DecorationRole, {}},
        {0, 1, Qt::UserRole, false},
        {1, 1, Qt::UserRole, true},
        {0, 1, Qt::DisplayRole, {}},
        {0, 2, Qt::DisplayRole, "plain"},
        {1, 2, Qt::UserRole, "fixable"},
        {0, 2, Qt::DecorationRole, {}},
        {0, 3, Qt::DisplayRole, "UART 0"},
        {0, 3, Qt::UserRole, "UART 0"},
        {0, 3, Qt::ToolTipRole, {}},
        {0, 4, Qt::DisplayRole, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.row << "," << c.column << " role " << c.role);
        const QVariant value = set.data(c.row, c.column, c.role);
        // Validity is compared first, because an invalid value and an empty or false one mean
        // different things to a view.
        EXPECT_EQ(value.isValid(), c.expected.isValid());
        if (c.expected.isValid()) {
            EXPECT_EQ(value, c.expected);
        }
    }
    EXPECT_EQ(set.data(0, 0, Qt::DecorationRole).value<QIcon>().cacheKey(), warningNoticeType().icon().cacheKey());
    // The fix column has an icon for a row with a fix-up; the table above expects none for row 0.
    EXPECT_FALSE(set.data(1, 1, Qt::DecorationRole).value<QIcon>().isNull());

    struct HeaderCase {
        int section;
        Qt::Orientation orientation;
        int role;
        // Section 0 has an empty text, which is a valid value, while section 4, other roles and
        // vertical headers have none.
        QVariant expected;
    } const headers[] = {
        {0, Qt::Horizontal, Qt::DisplayRole, QString()},
        {1, Qt::Horizontal, Qt::DisplayRole, "Fix"},
        {2, Qt::Horizontal, Qt::DisplayRole, "Description"},
        {3, Qt::Horizontal, Qt::DisplayRole, "Location"},
        {4, Qt::Horizontal, Qt::DisplayRole, {}},
        {1, Qt::Horizontal, Qt::UserRole, {}},
        {0, Qt::Vertical, Qt::DisplayRole, {}},
        {1, Qt::Vertical, Qt::DisplayRole, {}},
    };
    for (const HeaderCase &c : headers) {
        SCOPED_TRACE(testing::Message() << "section " << c.section << " orientation " << c.orientation);
        const QVariant value = set.headerData(c.section, c.orientation, c.role);
        EXPECT_EQ(value.isValid(), c.expected.isValid());
        if (c.expected.isValid()) {
            EXPECT_EQ(value, c.expected);
        }
    }
    // Makes sure that the empty header is really a string and not some other value that compares
    // equal to one.
    EXPECT_EQ(set.headerData(0, Qt::Horizontal, Qt::DisplayRole).typeId(), QMetaType::QString);
}

// Notices are written level by level, each followed by a blank line. Side effects are left out as
// soon as the set holds anything else, but still count in the total of the closing line: with S1,
// A, S2 and limit 0 it says 0 of 3.
TEST(RecordsNoticeSet, TextRendering)
{
    const ZvNotice errorA = noticeOf(errorNoticeType(), "A");
    const ZvNotice errorB = noticeOf(errorNoticeType(), "B");
    const ZvNotice warningC = noticeOf(warningNoticeType(), "C");
    const ZvNotice side1 = noticeOf(sideEffectNoticeType(), "S1");
    const ZvNotice side2 = noticeOf(sideEffectNoticeType(), "S2");
    const ZvNotice task = noticeOf(taskNoticeType(), "T");
    const ZvNotice info = noticeOf(infoNoticeType(), "I");

    struct Case {
        const char *what;
        ZvNotices notices;
        // A limit of -1 means none, and 0 shows no notice at all. The closing line appears only
        // when a notice that would have been shown is held back: A, S1, S2 with limit 1 has none,
        // as nothing is left to show after A.
        int maxShown;
        // The closing line says notices when the set mixes levels, and otherwise the plural name
        // in lower case. In the last case three notices of level 20 share a group, and the held
        // back one is a Caution, so the line speaks of cautions.
        QString text;
    } const cases[] = {
        {"empty", {}, -1, ""},
        {"empty, limit 0", {}, 0, ""},
        {"limit reached in the first group", {errorA, errorB, warningC}, 1,
         "Error: A\n\n...(1 of 3 notices displayed)\n\n"},
        {"one group: its plural name", {warningC, warningC, warningC}, 2,
         "Warning: C\n\nWarning: C\n\n...(2 of 3 warnings displayed)\n\n"},
        {"exactly the limit", {warningC, warningC, warningC}, 3,
         "Warning: C\n\nWarning: C\n\nWarning: C\n\n"},
        {"no limit", {warningC, warningC, warningC}, -1, "Warning: C\n\nWarning: C\n\nWarning: C\n\n"},
        {"side effects skipped beside others", {side1, errorA, side2}, -1, "Error: A\n\n"},
        {"side effects counted in the size", {side1, errorA, side2}, 0, "...(0 of 3 notices displayed)\n\n"},
        {"side effects skipped, limit never reached", {errorA, side1, side2}, 1, "Error: A\n\n"},
        {"only side effects", {side1, side2}, -1, "Side Effect: S1\n\nSide Effect: S2\n\n"},
        {"only side effects, limit", {side1, side2}, 1, "Side Effect: S1\n\n...(1 of 2 side effects displayed)\n\n"},
        {"most severe first, list order within a level", {info, warningC, task, errorB, errorA}, -1,
         "Error: B\n\nError: A\n\nWarning: C\n\nTask: T\n\nInfo: I\n\n"},
        {"equal levels share a group; the noun is that of the notice left out",
         {warningC, warningC, noticeOf(ZvNoticeType(20, "Caution", "Cautions", QIcon()), "X")}, 2,
         "Warning: C\n\nWarning: C\n\n...(2 of 3 cautions displayed)\n\n"},
    };
    // Each case gets a new set, so nothing from the case before can affect the rendering.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ZvNoticeSet set;
        set.setNotices(c.notices);
        EXPECT_EQ(set.toText(c.maxShown), c.text);
    }
}

// The message goes into the markup unchanged, so its tags take effect and its ampersand stays as
// it is. The %1 is there because filling in the message before another argument would replace it.
TEST(RecordsNoticeSet, HtmlRenderingInsertsTextsAsTheyAre)
{
    ZvNoticeSet set;
    set.setNotices({noticeOf(warningNoticeType(), "<b>bold</b> & %1"), noticeOf(warningNoticeType(), "second")});
    EXPECT_EQ(set.toHtml(-1), "<p>" + warningNoticeType().iconHtml() + " Warning: <b>bold</b> & %1</p>" + "<p>"
                                  + warningNoticeType().iconHtml() + " Warning: second</p>");
    // The closing line is a paragraph of its own and follows the same rules for its count and noun
    // as in the plain text.
    EXPECT_EQ(set.toHtml(1), "<p>" + warningNoticeType().iconHtml() + " Warning: <b>bold</b> & %1</p>"
                                 + "<p>...(1 of 2 warnings displayed)</p>");
    // An empty set gives an empty text whatever the limit, without an empty paragraph or a closing
    // line.
    EXPECT_EQ(ZvNoticeSet().toHtml(5), QString());
}

} // namespace
