/*
 * Checks how RPC records of parameters, choices, locations and routes turn into the toolkit's
 * value types, and what equality on those types covers. Many tests fill a record, pass it through
 * overTheWire and build the view from the result, so a field set without its presence flag is seen
 * as the receiver would see it. Table-driven tests run a list of cases through one body, with
 * SCOPED_TRACE naming the failing case. The conversions from view types back to records are
 * checked through sentFields, which shows the ids of the fields that would be written.
 */
#include "foundation/records/customtoolview.h"
#include "foundation/records/devicerecord.h"
#include "foundation/records/paramimageview.h"
#include "foundation/records/paramview.h"
#include "foundation/records/rpcconversions.h"
#include "foundation/records/selectableitem.h"
#include "protocol/configurator_server_types.h"
#include "shell/shellicons.h"
#include "tests/foundation/recordstestsupport.h"
#include "tests/support/foundation/printers.h"
#include "tests/support/toolkit/messagerecorder.h"

#include <QMetaType>
#include <QVariant>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>

#include <gtest/gtest.h>

namespace {

using namespace norda::config_toolkit;
namespace rpc = norda::config_hw::rpcapi;
using lvxtest::records::overTheWire;
using lvxtest::records::sentFields;

// Derives the shown text from the id, so "a" gives "a shown" and a mix-up of the two fields is
// visible. Guidance and location stay unset, which makes this the baseline each case edits.
rpc::ParamChoiceEntry choiceEntry(const std::string &id)
{
    rpc::ParamChoiceEntry entry;
    entry.id = id;
    entry.displayName = id + " shown";
    return entry;
}

// Takes a plain int and casts it, so tests can also pass numbers that are not parameter types.
// Apart from id and type the record keeps its defaults, with no optional part flagged as present.
rpc::Param paramOfType(int type)
{
    rpc::Param record;
    record.id = "p";
    record.type = rpc::ParamType::type(type);
    return record;
}

TEST(RecordsSelectableItem, FromAChoiceEntry)
{
    // Each edit works on a fresh entry. An unknown guidance such as 9 must fall back to state 0,
    // the same as no guidance. Assigning e.guidance directly leaves the presence flag unset, so
    // VALID is lost on the way and the state is 0 instead of 2.
    struct Case {
        const char *what;
        std::function<void(rpc::ParamChoiceEntry &)> edit;
        ZvSelectableItem expected;
    } const cases[] = {
        {"plain", [](rpc::ParamChoiceEntry &) {}, {"a", "a shown", true, 0, "", ""}},
        {"preferred", [](rpc::ParamChoiceEntry &e) { e.__set_guidance(rpc::ChoiceGuidance::PREFERRED); },
         {"a", "a shown", true, 1, "", ""}},
        {"valid", [](rpc::ParamChoiceEntry &e) { e.__set_guidance(rpc::ChoiceGuidance::VALID); },
         {"a", "a shown", true, 2, "", ""}},
        {"constrained", [](rpc::ParamChoiceEntry &e) { e.__set_guidance(rpc::ChoiceGuidance::CONSTRAINED); },
         {"a", "a shown", true, 3, "", ""}},
        {"unknown guidance", [](rpc::ParamChoiceEntry &e) { e.__set_guidance(rpc::ChoiceGuidance::type(9)); },
         {"a", "a shown", true, 0, "", ""}},
        {"guidance value without its flag", [](rpc::ParamChoiceEntry &e) { e.guidance = rpc::ChoiceGuidance::VALID; },
         {"a", "a shown", true, 0, "", ""}},
        {"location",
         [](rpc::ParamChoiceEntry &e) {
             // One location feeds two members of the item: its deviceId and its id, which becomes
             // locationId.
             rpc::LocationInfo location;
             location.deviceId = "device0";
             location.id = "uart[0]";
             e.__set_location(location);
         },
         {"a", "a shown", true, 0, "device0", "uart[0]"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        rpc::ParamChoiceEntry entry = choiceEntry("a");
        c.edit(entry);
        // Read as the other end of the pipe sees it.
        const ZvSelectableItem item = ZvSelectableItem::fromChoiceEntry(overTheWire(entry));
        EXPECT_EQ(item, c.expected);
        // Compared separately as well, so a failure names the member. The equality test below
        // varies the location id and the state, but not the device id.
        EXPECT_EQ(item.deviceId, c.expected.deviceId);
        EXPECT_EQ(item.locationId, c.expected.locationId);
    }
}

TEST(RecordsSelectableItem, EqualityAvailabilityAndStateIcon)
{
    const ZvSelectableItem item("id", "text", false, 2, "dev", "loc");
    EXPECT_FALSE(item.available());
    // asAvailable gives a changed value and keeps the state and both ids; the item itself is
    // const.
    EXPECT_EQ(item.asAvailable(), ZvSelectableItem("id", "text", true, 2, "dev", "loc"));
    EXPECT_FALSE(item == ZvSelectableItem("id", "text", false, 2, "dev", "other"));
    EXPECT_FALSE(item == ZvSelectableItem("id", "text", false, 3, "dev", "loc"));
    // The cache key identifies an icon's contents, so equal keys show that both calls refer to the
    // same icon, not to two built separately.
    EXPECT_EQ(itemStateIconOf(item).cacheKey(), itemStateIcon(2).cacheKey());
    // State 0 has no icon, so callers get a null one and must allow for it.
    EXPECT_TRUE(itemStateIconOf(ZvSelectableItem("id", "text", true, 0, "", "")).isNull());
}

TEST(RecordsSelectableItem, RelabelKeepsEverythingButTheText)
{
    struct Case
    {
        const char* name;
        QString label; // what the function answers
        QString locationId;
        QString expectedText;
    };
    // The answered label wins; an empty one is replaced by the location id. If that is empty too,
    // the text becomes empty and the former "old" does not survive.
    const Case cases[] = {
        {"label", "Timer 0", "loc", "Timer 0"},
        {"empty label gives the location id", "", "loc", "loc"},
        {"empty label, empty location id", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Unavailable and with state 3, so a relabel that rebuilt the item from defaults would
        // show up in the comparison below.
        QList<ZvSelectableItem> choices{ZvSelectableItem("id", "old", false, 3, "dev", c.locationId)};
        QStringList calls;
        // Records its arguments before answering, which lets the test check both what was asked
        // and how often.
        relabelChoices(choices, [&](const QString& deviceId, const QString& locationId, const QString& text) {
            calls << deviceId + "|" + locationId + "|" + text;
            return c.label;
        });
        // One choice must lead to exactly one call, and that call sees the text from before the
        // change: "dev|loc|old" in the first case.
        EXPECT_EQ(calls, QStringList{"dev|" + c.locationId + "|old"});
        EXPECT_EQ(choices, (QList<ZvSelectableItem>{ZvSelectableItem("id", c.expectedText, false, 3, "dev",
                                                                     c.locationId)}));
    }
    // Calling an empty std::function throws std::bad_function_call. The list holds one item so
    // that there is something to label, and its empty ids do not spare it the call.
    QList<ZvSelectableItem> one{ZvSelectableItem("id", "old", true, 0, "", "")};
    EXPECT_THROW(relabelChoices(one, ChoiceLabelFunction()), std::bad_function_call);
}

TEST(RecordsSelectableItem, PrependPutsACopyFirst)
{
    const ZvSelectableItem head("", "<unassigned>", true, 0, "", "");
    QList<ZvSelectableItem> choices;
    prependChoice(choices, head);
    EXPECT_EQ(choices, QList<ZvSelectableItem>{head});
    // The second prepend must land before the first, so the final order is "a", then head. Callers
    // adding several entries have to add them in reverse.
    prependChoice(choices, ZvSelectableItem("a", "A", true, 1, "", ""));
    ASSERT_EQ(choices.size(), 2);
    EXPECT_EQ(choices[0].id(), "a");
    EXPECT_EQ(choices[1], head);
}

TEST(RecordsParamView, MembersFromTheRecord)
{
    rpc::Param record = paramOfType(rpc::ParamType::BOOLEAN);
    record.id = "enable";
    // The two escaped bytes are one character in UTF-8. Decoding them as Latin-1 would give two
    // characters and fail the comparison with QString::fromUtf8 below.
    record.displayName = "Enable \xC3\xA4";
    record.groups = {"General", "Clock"};
    record.desc = "Turns it on";
    record.value = "true";
    record.visible = true;
    record.editable = true;
    record.__set_baseId("base");
    // This single id must not appear among the view's targets, which come from the gotoLocations
    // list alone.
    record.__set_gotoLocationId("not carried");
    rpc::GotoLocation target;
    target.locationId = "clock[0]";
    target.__set_paramId("freq");
    // The second target is left at its defaults to show that an empty one is kept as a pair of
    // empty strings and not dropped.
    record.__set_gotoLocations({target, rpc::GotoLocation()});

    const LvxParamView view(overTheWire(record));
    EXPECT_EQ(view.id(), "enable");
    EXPECT_EQ(view.baseId(), "base");
    EXPECT_EQ(view.displayName(), QString::fromUtf8("Enable \xC3\xA4"));
    // The extra parentheses are needed: braces do not protect commas from the preprocessor, which
    // would split the list into several macro arguments.
    EXPECT_EQ(view.groups(), (QStringList{"General", "Clock"}));
    EXPECT_EQ(view.desc(), "Turns it on");
    EXPECT_EQ(view.value(), "true");
    EXPECT_TRUE(view.visible());
    EXPECT_TRUE(view.editable());
    EXPECT_EQ(view.type(), LvxParamView::Boolean);
    EXPECT_EQ(view.gotoLocations(), (std::vector<LvxGotoLocation>{{"clock[0]", "freq"}, {"", ""}}));

    // Edits a copy. The inequality at the end holds only if the copy does not share its value with
    // the view, which must still say "true".
    LvxParamView changed = view;
    changed.setValue("false");
    EXPECT_EQ(changed.value(), "false");
    EXPECT_FALSE(changed == view);
}

TEST(RecordsParamView, TypeViewsFromTheRecord)
{
    rpc::ParamRangeInfo range;
    range.minimum = 1;
    range.maximum = 10;
    range.increment = 0.5;
    range.numDecimalPlaces = 1;
    // Only the minimum gets a display text; the other two must arrive as empty strings.
    range.minimumDisplay = "1 Hz";
    rpc::ParamChoiceInfo choices;
    choices.choices = {choiceEntry("x"), choiceEntry("y")};
    choices.multiSelect = true;
    choices.__set_emptyAllowed(true);
    choices.__set_role("role");
    choices.__set_parentParam("parent");
    rpc::ParamCustomInfo tool;
    tool.path = "/opt/tool";
    tool.cmdArgs = {"--in", "x"};
    rpc::ParamDocInfo doc;
    doc.linkText = "Read more";
    rpc::ParamImageInfo image;
    // The remaining image fields stay unset, so the expected view has position 2, an empty link
    // text, a link that is not hidden and no substitutions.
    image.position = rpc::ImagePosition::OUTSET;

    // An empty optional means the view must not offer that part at all. Each case fills one member
    // at most, the one belonging to its type.
    struct Expected {
        std::optional<LvxParamRangeView> range;
        std::optional<LvxParamChoiceView> choice;
        std::optional<LvxCustomToolView> tool;
        std::optional<QString> doc;
        std::optional<LvxParamImageView> image;
    };
    const LvxParamChoiceView choiceView{{ZvSelectableItem("x", "x shown", true, 0, "", ""),
                                         ZvSelectableItem("y", "y shown", true, 0, "", "")},
                                        true, true, "", ""};
    struct Case {
        const char *what;
        int type;
        // When true, all five parts are set whatever the type is, so a type that picks up a part
        // not its own fails. When false, a type that has a view must still provide it with default
        // values: RANGE gives a range of zeros and empty texts, not std::nullopt.
        bool withViews; // every optional view set on the record, or none
        Expected expected;
    } const cases[] = {
        {"range", rpc::ParamType::RANGE, true, {LvxParamRangeView(1, "1 Hz", 10, "", 0.5, "", 1), {}, {}, {}, {}}},
        {"range without its view", rpc::ParamType::RANGE, false,
         {LvxParamRangeView(0, "", 0, "", 0, "", 0), {}, {}, {}, {}}},
        {"choice", rpc::ParamType::CHOICE, true, {{}, choiceView, {}, {}, {}}},
        {"choice without its view", rpc::ParamType::CHOICE, false, {{}, LvxParamChoiceView{}, {}, {}, {}}},
        {"signal", rpc::ParamType::SIGNAL, true, {{}, choiceView, {}, {}, {}}},
        {"block", rpc::ParamType::BLOCK, true, {{}, choiceView, {}, {}, {}}},
        {"placement", rpc::ParamType::PLACEMENT, true, {{}, choiceView, {}, {}, {}}},
        {"personality", rpc::ParamType::PERSONALITY, true, {{}, choiceView, {}, {}, {}}},
        {"custom tool", rpc::ParamType::CUSTOM_TOOL, true,
         {{}, {}, LvxCustomToolView("/opt/tool", {"--in", "x"}), {}, {}}},
        {"custom tool without its view", rpc::ParamType::CUSTOM_TOOL, false,
         {{}, {}, LvxCustomToolView(QString(), {}), {}, {}}},
        {"doc", rpc::ParamType::DOC, true, {{}, {}, {}, QString("Read more"), {}}},
        {"doc without its view", rpc::ParamType::DOC, false, {{}, {}, {}, QString(), {}}},
        {"image", rpc::ParamType::IMAGE, true, {{}, {}, {}, {}, LvxParamImageView(2, "", false, {})}},
        {"string carries no view", rpc::ParamType::STRING, true, {}},
        {"mux carries no view", rpc::ParamType::MUX, true, {}},
        {"boolean carries no view", rpc::ParamType::BOOLEAN, true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        rpc::Param record = paramOfType(c.type);
        if (c.withViews) {
            record.__set_rangeInfo(range);
            record.__set_choiceInfo(choices);
            record.__set_customToolInfo(tool);
            record.__set_docInfo(doc);
            record.__set_imageInfo(image);
        }
        const LvxParamView view(overTheWire(record));
        // Compares the view's type with the record's number directly, so the two enumerations must
        // keep the same values for the types listed here.
        EXPECT_EQ(view.type(), c.type);
        EXPECT_EQ(view.rangeInfo(), c.expected.range);
        // Range equality ignores the display texts, as the Equality test shows, so this one needs
        // its own check. The condition avoids dereferencing an empty optional when the comparison
        // above has already failed.
        if (c.expected.range && view.rangeInfo()) {
            EXPECT_EQ(view.rangeInfo()->minimumDisplay(), c.expected.range->minimumDisplay());
        }
        EXPECT_EQ(view.choiceInfo(), c.expected.choice);
        EXPECT_EQ(view.customToolInfo(), c.expected.tool);
        EXPECT_EQ(view.docInfo(), c.expected.doc);
        EXPECT_EQ(view.imageInfo(), c.expected.image);
    }
}

// Three outcomes must stay distinct: not sent gives std::nullopt, while a sent false and a sent
// true give an optional holding that value. Reading absent as false would lose the difference.
TEST(RecordsParamView, ReferencedFollowsItsPresenceFlag)
{
    rpc::Param record = paramOfType(rpc::ParamType::STRING);
    record.referenced = true; // a value without its flag is not sent
    EXPECT_EQ(LvxParamView(overTheWire(record)).referenced(), std::nullopt);
    record.__set_referenced(false);
    EXPECT_EQ(LvxParamView(overTheWire(record)).referenced(), std::optional<bool>(false));
    record.__set_referenced(true);
    EXPECT_EQ(LvxParamView(overTheWire(record)).referenced(), std::optional<bool>(true));
}

TEST(RecordsParamView, UnknownTypesThrow)
{
    // The constructor must refuse these numbers itself, since the record is handed over directly
    // and the cast in paramOfType lets any of them through.
    for (const int type : {5, 13, -1, 1000}) {
        SCOPED_TRACE(type);
        try {
            const LvxParamView view(paramOfType(type));
            // Reached only if construction succeeds. ADD_FAILURE is not fatal, so the remaining
            // types are still tried. Catching by hand, and not with EXPECT_THROW, gives access to
            // the message text.
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error &error) {
            EXPECT_STREQ(error.what(), "Unknown parameter type.");
        }
    }
}

TEST(RecordsParamView, ImagePositionsAndTheirWarnings)
{
    // Positions 0 and 4 are not known to the view and must become InlineIndented with a warning;
    // the three named positions map to their counterparts silently.
    struct Case {
        int position;
        int expected;
        bool warned;
    } const cases[] = {
        {rpc::ImagePosition::INLINE_INDENTED, LvxParamImageView::InlineIndented, false},
        {rpc::ImagePosition::INLINE_FULL_WIDTH, LvxParamImageView::InlineFullWidth, false},
        {rpc::ImagePosition::OUTSET, LvxParamImageView::Outset, false},
        {0, LvxParamImageView::InlineIndented, true},
        {4, LvxParamImageView::InlineIndented, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.position);
        rpc::ParamImageInfo image;
        image.position = rpc::ImagePosition::type(c.position);
        image.__set_outsetLinkText("More");
        image.__set_hideOutsetLink(true);
        // Given out of key order on purpose of no consequence: QMap orders by key, so the
        // comparison below does not depend on the order here.
        image.__set_substitutions({{"b", "2"}, {"a", "1"}});
        rpc::Param record = paramOfType(rpc::ParamType::IMAGE);
        record.__set_imageInfo(image);

        // Has to exist before the view is built, because the warning is raised during that
        // conversion. A new recorder for each case keeps the messages of one case out of the next.
        lvxtest::MessageRecorder recorder;
        const LvxParamView view(overTheWire(record));
        ASSERT_TRUE(view.imageInfo());
        EXPECT_EQ(view.imageInfo()->position(), c.expected);
        EXPECT_EQ(view.imageInfo()->outsetLinkText(), "More");
        EXPECT_TRUE(view.imageInfo()->hideOutsetLink());
        EXPECT_EQ(view.imageInfo()->substitutions(), (QMap<QString, QString>{{"a", "1"}, {"b", "2"}}));
        // Both helpers follow the converted position, not the raw one. For position 4, which falls
        // back to InlineIndented, both must be false.
        EXPECT_EQ(view.isInlineFullWidthImage(), c.expected == LvxParamImageView::InlineFullWidth);
        EXPECT_EQ(view.isOutsetImage(), c.expected == LvxParamImageView::Outset);

        // The whole message list is compared, so a known position must log nothing and an unknown
        // one exactly one message. The text carries the received number, for example 4, and not
        // the fallback.
        QList<lvxtest::RecordedMessage> expected;
        if (c.warned) {
            expected.append({"LOCAL", QtWarningMsg,
                             QStringLiteral("Unexpected parameter image position value %1").arg(c.position)});
        }
        EXPECT_EQ(recorder.messages(), expected);
    }

    // Without its view an image is inline and indented; only the image type
    // asks where an image goes.
    const LvxParamView absent(overTheWire(paramOfType(rpc::ParamType::IMAGE)));
    ASSERT_TRUE(absent.imageInfo());
    EXPECT_EQ(absent.imageInfo()->position(), LvxParamImageView::InlineIndented);
    EXPECT_TRUE(absent.imageInfo()->substitutions().isEmpty());
    // Holds an Outset image view under type String, a combination built through the constructor to
    // show that the type is checked before the position.
    const LvxParamView notAnImage("p", "", {}, "", "", false, false, LvxParamView::String, {}, {}, {}, {}, {},
                                  LvxParamImageView(LvxParamImageView::Outset, "", false, {}), {});
    EXPECT_FALSE(notAnImage.isOutsetImage());
}

TEST(RecordsParamView, Equality)
{
    // After the type come the referenced flag, then the range, choice, tool, doc and image views,
    // and last the goto targets. The rows below depend on that order, as several of these
    // arguments are a bare {}.
    const LvxParamView base("id", "name", {"g"}, "desc", "value", true, false, LvxParamView::Range, true,
                            LvxParamRangeView(0, "zero", 10, "ten", 1, "one", 0), {}, {}, {}, {}, {});
    // Copies base before editing, so base stays unchanged and edits from different rows cannot add
    // up.
    const auto variant = [&](auto edit) {
        LvxParamView copy = base;
        edit(copy);
        return copy;
    };
    // The second row differs in image view, goto targets and range display texts and is still
    // equal, so equality cannot be used to detect changes in those. The doc row shows the
    // opposite: a present but null QString differs from an absent doc view.
    struct Case {
        const char *what;
        LvxParamView other;
        bool equal;
    } const cases[] = {
        {"same", base, true},
        {"other image view and targets",
         LvxParamView("id", "name", {"g"}, "desc", "value", true, false, LvxParamView::Range, true,
                      LvxParamRangeView(0, "", 10, "", 1, "", 0), {}, {}, {},
                      LvxParamImageView(2, "x", true, {{"k", "v"}}), {{"loc", "p"}}),
         true},
        {"other value", variant([](LvxParamView &v) { v.setValue("other"); }), false},
        {"referenced absent",
         LvxParamView("id", "name", {"g"}, "desc", "value", true, false, LvxParamView::Range, std::nullopt,
                      LvxParamRangeView(0, "zero", 10, "ten", 1, "one", 0), {}, {}, {}, {}, {}),
         false},
        {"other range",
         LvxParamView("id", "name", {"g"}, "desc", "value", true, false, LvxParamView::Range, true,
                      LvxParamRangeView(0, "zero", 10, "ten", 2, "one", 0), {}, {}, {}, {}, {}),
         false},
        {"other group",
         LvxParamView("id", "name", {"g", "h"}, "desc", "value", true, false, LvxParamView::Range, true,
                      LvxParamRangeView(0, "zero", 10, "ten", 1, "one", 0), {}, {}, {}, {}, {}),
         false},
        {"with a doc view",
         LvxParamView("id", "name", {"g"}, "desc", "value", true, false, LvxParamView::Range, true,
                      LvxParamRangeView(0, "zero", 10, "ten", 1, "one", 0), {}, {}, QString(), {}, {}),
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(base == c.other, c.equal);
    }

    // baseId alone does not count.
    rpc::Param record = paramOfType(rpc::ParamType::STRING);
    // Built before the base id is set on the record, so the two views differ in that id alone.
    const LvxParamView plain(record);
    record.__set_baseId("base");
    EXPECT_TRUE(LvxParamView(record) == plain);

    // NaN compares unequal to itself, and range equality follows that: two ranges built from the
    // same arguments differ if the minimum is NaN.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(LvxParamRangeView(nan, "", 0, "", 0, "", 0) == LvxParamRangeView(nan, "", 0, "", 0, "", 0));
    // Image equality leaves out the link text and the hide flag but counts substitutions, as the
    // next line shows. That is why the image position test checks the first two by themselves.
    EXPECT_TRUE(LvxParamImageView(1, "a", true, {}) == LvxParamImageView(1, "b", false, {}));
    EXPECT_FALSE(LvxParamImageView(1, "a", true, {}) == LvxParamImageView(1, "a", true, {{"k", "v"}}));
    // Tool arguments are compared in order, because the same words in another order make a
    // different command line.
    EXPECT_FALSE(LvxCustomToolView("t", {"a", "b"}) == LvxCustomToolView("t", {"b", "a"}));
    EXPECT_FALSE((LvxParamChoiceView{{}, false, false, "role", ""} == LvxParamChoiceView{}));
}

TEST(RecordsParamView, MetaTypes)
{
    // The registered name must include the namespaces, since lookups by type name compare the full
    // string.
    EXPECT_STREQ(QMetaType::fromType<LvxParamView>().name(), "norda::config_toolkit::LvxParamView");
    EXPECT_STREQ(QMetaType::fromType<LvxCustomToolView>().name(), "norda::config_toolkit::LvxCustomToolView");
    const LvxParamView view(paramOfType(rpc::ParamType::STRING));
    EXPECT_EQ(QVariant::fromValue(view).value<LvxParamView>(), view);
    // The two variants hold separate objects, so they are equal only if QVariant reaches the
    // type's own equality operator.
    EXPECT_EQ(QVariant::fromValue(LvxCustomToolView("t", {"a"})), QVariant::fromValue(LvxCustomToolView("t", {"a"})));
}

TEST(RecordsRpcConversions, LocationsAndRoutes)
{
    // Of the four strings in the first argument only the second, "device0", reaches the record.
    // The field check below confirms that nothing beyond the two ids is sent.
    const rpc::LocationInfo location = makeLocationInfo({"PART-A", "device0", "Main", "mcu"}, "uart[0]");
    EXPECT_EQ(location.deviceId, "device0");
    EXPECT_EQ(location.id, "uart[0]");
    EXPECT_EQ(sentFields(location), (std::set<int>{1, 2}));

    const ZvRouteResources resources = fromRpcRouteResources([] {
        rpc::RouteResources record;
        // Two switches against one wire, so swapping the lists in either direction of the
        // conversion would be noticed.
        record.switches = {"s1", "s2"};
        record.wires = {"w1"};
        return record;
    }());
    EXPECT_EQ(resources.switches, (QStringList{"s1", "s2"}));
    EXPECT_EQ(resources.wires, QStringList{"w1"});
    const rpc::RouteResources back = toRpcRouteResources(resources);
    EXPECT_EQ(back.switches, (std::vector<std::string>{"s1", "s2"}));
    EXPECT_EQ(back.wires, std::vector<std::string>{"w1"});

    // The locked resources are sent also when both lists are empty.
    const rpc::RouteUpdate update = toRpcRouteUpdate(ZvRouteUpdate("route1", ZvRouteResources()));
    EXPECT_EQ(sentFields(update), (std::set<int>{1, 2}));
    const rpc::RouteUpdate received = overTheWire(update);
    EXPECT_EQ(received.id, "route1");
    // The flag lets the receiver tell an update that locks nothing from one that says nothing
    // about locked resources.
    EXPECT_TRUE(received.__isset.locked);
    EXPECT_TRUE(received.locked.switches.empty());
    EXPECT_TRUE(received.locked.wires.empty());

    rpc::DynamicSwitchGroupInfo group;
    group.groupAlias = "mux";
    rpc::DynamicSwitchInfo first;
    first.switchAlias = "a";
    first.id = "sw0";
    rpc::DynamicSwitchInfo second;
    second.switchAlias = "b";
    second.id = "sw1";
    group.switches = {first, second};
    const ZvDynamicSwitchGroup converted = fromRpcDynamicSwitchGroup(group);
    EXPECT_EQ(converted.groupAlias, "mux");
    // Fatal on purpose, as the lines after it index the list. They look at the second switch,
    // which also proves that the order is kept and that alias and id are not exchanged.
    ASSERT_EQ(converted.switches.size(), 2);
    EXPECT_EQ(converted.switches[1].switchAlias, "b");
    EXPECT_EQ(converted.switches[1].id, "sw1");
}

} // namespace
