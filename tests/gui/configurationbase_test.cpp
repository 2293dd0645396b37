// The configuration a configurator plugs into the shell: its load sequence,
// modified signal and notice helpers, and the last-saved-with text.
#include "codegen/configfilevalues.h"
#include "foundation/records/genericlocation.h"
#include "gui/windows/configurationbase.h"
#include "support/gui/testconfigfile.h"

#include <QIcon>
#include <QVariant>

#include <gtest/gtest.h>

using namespace norda::config_toolkit;

namespace {

// The location and the empty trailing list are the same for every notice, so the cases below
// differ only in type and message.
ZvNotice configNoticeOf(const ZvNoticeType& type, const QString& message)
{
    return ZvNotice(type, std::make_shared<ZvGenericLocation>(QStringLiteral("file.tcfg"), QStringList()), message,
                    {});
}

TEST(ConfigurationBase, LoadRunsItsStepsInOrderAndEndsUnmodified)
{
    lvxtest::TestConfiguration config;
    // Makes the load itself raise the modified flag, which is where the expected modified=1+ comes
    // from. Without it the test could not tell a reset at the end from a flag that was never
    // raised.
    config.setModifiedByLoad(true);
    config.setPendingEntries({{QStringLiteral("a"), QStringLiteral("1")}});
    QStringList events;
    // The suffix records isLoading() at the moment of the signal: plus during the load, minus
    // outside it. The lambdas run inside the emitting call, so the list keeps the true order.
    QObject::connect(&config, &ZvConfigurationBase::configLoading, [&] {
        events << QStringLiteral("loading") + (config.isLoading() ? "+" : "-");
    });
    QObject::connect(&config, &ZvConfigurationBase::configLoaded, [&] {
        events << QStringLiteral("loaded") + (config.isLoading() ? "+" : "-");
    });
    QObject::connect(&config, &ZvConfigurationBase::modifiedChanged, [&] {
        events << QStringLiteral("modified=%1").arg(config.isModified()) + (config.isLoading() ? "+" : "-");
    });

    config.load();

    // loadContent's own change comes while loading, the final one after.
    EXPECT_EQ(events, QStringList({"loading+", "modified=1+", "loaded+", "modified=0-"}));
    EXPECT_FALSE(config.isModified());
    EXPECT_FALSE(config.isLoading());
    // The pending entry set before the load has become the configuration's one entry.
    EXPECT_EQ(config.entries().size(), 1);
}

TEST(ConfigurationBase, SetModifiedSignalsEvenWithoutAChange)
{
    lvxtest::TestConfiguration config;
    int emitted = 0;
    QObject::connect(&config, &ZvConfigurationBase::modifiedChanged, [&] { ++emitted; });
    config.setModified(false);
    config.setModified(true);
    // Repeats the value already set, yet it must still count: three calls give three signals. A
    // listener therefore cannot take the signal as proof of a change.
    config.setModified(true);
    EXPECT_EQ(emitted, 3);
    // Reads the flag through the Qt property system, where the name is only a string. An unknown
    // name would give an invalid variant, which converts to false.
    EXPECT_TRUE(config.property("isModified").toBool());
}

TEST(ConfigurationBase, NoticesText)
{
    struct Case
    {
        const char* name;
        ZvNotices notices;
        QString expected;
    };
    // Numbering starts at 1, and a newline stands between notices but not after the last. A
    // message that already ends in a full stop gets no second one, while an empty message still
    // gets its own. The placeholder case guards against building the text with arg() calls that
    // would replace a %1 inside the message.
    const Case cases[] = {
        {"no notices", {}, QString()},
        {"full stop added and kept",
         {configNoticeOf(errorNoticeType(), "Pin 4 is used twice"), configNoticeOf(warningNoticeType(), "Clock is slow.")},
         "1. Error: Pin 4 is used twice.\n2. Warning: Clock is slow."},
        {"empty message", {configNoticeOf(infoNoticeType(), QString())}, "1. Info: ."},
        {"placeholders in a message stay", {configNoticeOf(infoNoticeType(), "Value %1 of %2")},
         "1. Info: Value %1 of %2."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lvxtest::TestConfiguration config;
        config.setNotices(c.notices);
        EXPECT_EQ(config.noticesText(), c.expected);
    }
}

TEST(ConfigurationBase, WorstNoticeTypeAndErrorFree)
{
    // Severe by level, but not the error type: only level and name make one.
    const ZvNoticeType lookalike(10, QStringLiteral("Fault"), QStringLiteral("Faults"), QIcon());
    const ZvNoticeType namedError(10, QStringLiteral("Error"), QStringLiteral("Others"), QIcon());
    // Shares its level with the warning type, so only the name shows which of the two notices was
    // returned in the tie case.
    const ZvNoticeType otherWarning(20, QStringLiteral("Caution"), QStringLiteral("Cautions"), QIcon());
    struct Case
    {
        const char* name;
        ZvNotices notices;
        ZvNoticeType worst;
        bool errorFree;
    };
    // A lower level is more severe. With no notices the result falls back to the side effect type
    // and the configuration counts as error free.
    const Case cases[] = {
        {"empty", {}, sideEffectNoticeType(), true},
        {"most severe wins", {configNoticeOf(infoNoticeType(), "i"), configNoticeOf(warningNoticeType(), "w")},
         warningNoticeType(), true},
        {"tie keeps the first", {configNoticeOf(otherWarning, "c"), configNoticeOf(warningNoticeType(), "w")}, otherWarning, true},
        {"error", {configNoticeOf(infoNoticeType(), "i"), configNoticeOf(errorNoticeType(), "e")}, errorNoticeType(), false},
        {"error level under another name", {configNoticeOf(lookalike, "f")}, lookalike, true},
        {"error by level and name", {configNoticeOf(namedError, "e")}, errorNoticeType(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lvxtest::TestConfiguration config;
        config.setNotices(c.notices);
        const ZvNoticeType worst = config.worstNoticeType();
        EXPECT_EQ(worst.level(), c.worst.level());
        // Level and name are compared rather than whole objects, so namedError can be expected as
        // the standard error type despite its own plural and icon.
        EXPECT_EQ(worst.name(), c.worst.name());
        EXPECT_EQ(config.isErrorFree(), c.errorFree);
    }
}

// A configuration that answers the loaded slot itself.
class OwnLoadedConfiguration : public ZvConfigurationBase
{
public:
    OwnLoadedConfiguration()
        : ZvConfigurationBase(1, 2, 3, nullptr, 4)
    {}
    // Does not call the base version, so configLoaded is not emitted for this class and the signal
    // count below stays at zero.
    void onConfigLoaded() override { ++ownCalls; }
    int ownCalls = 0;
};

TEST(ConfigurationBase, TheLoadedStepIsTheDerivedOne)
{
    OwnLoadedConfiguration config;
    int loadedSignals = 0;
    QObject::connect(&config, &ZvConfigurationBase::configLoaded, [&] { ++loadedSignals; });
    config.load();
    // The class has no Q_OBJECT of its own, so the name is found in the base class, and virtual
    // dispatch still reaches the override. One call from load() and one from here make two.
    ASSERT_TRUE(QMetaObject::invokeMethod(&config, "onConfigLoaded"));
    EXPECT_EQ(config.ownCalls, 2);
    EXPECT_EQ(loadedSignals, 0);
    EXPECT_EQ(config.firstValue() + config.secondValue() + config.thirdValue(), 6);
    EXPECT_EQ(config.fourthValue(), 4);

    lvxtest::TestConfiguration plain;
    QObject::connect(&plain, &ZvConfigurationBase::configLoaded, [&] { ++loadedSignals; });
    // The counter is shared with the first part and was still 0, so this one direct call brings it
    // to 1.
    ASSERT_TRUE(QMetaObject::invokeMethod(&plain, "onConfigLoaded"));
    EXPECT_EQ(loadedSignals, 1);
}

TEST(LastSavedWithInfo, Text)
{
    struct Case
    {
        const char* name;
        ZvLastSavedWithInfo info;
        QString expected;
    };
    // Negative trailing components are left out while zeros are printed: 4, 1, 0, -1 gives 4.1.0
    // and 4, 1, -1, -1 gives 4.1. A negative first component makes the whole version unknown,
    // whatever follows it. The quotes appear only when a tools package is named.
    const Case cases[] = {
        {"nothing known", {}, "[Unknown application] [Unknown version]"},
        {"unknown version", {QString(), "Pin Configurator", ZvVersion{}}, "Pin Configurator [Unknown version]"},
        {"negative first component", {QString(), "Pin Configurator", ZvVersion{-3, 1, 0, -1}},
         "Pin Configurator [Unknown version]"},
        {"empty application", {QString(), QString(), ZvVersion{4, 1, 0, -1}}, "[Unknown application] 4.1.0"},
        {"all four components", {QString(), "Pin Configurator", ZvVersion{4, 1, 0, 12}}, "Pin Configurator 4.1.0.12"},
        {"with tools package", {"lvx-tools-4.1", "Pin Configurator", ZvVersion{4, 1, -1, -1}},
         "'Pin Configurator 4.1' from 'lvx-tools-4.1'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.info.text(), c.expected);
    }
}

} // namespace
