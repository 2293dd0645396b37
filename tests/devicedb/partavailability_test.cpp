/*
 * Checks how a part's parameters decide whether it is obsolete, whether it is visible and which
 * part replaces it, and how the parameter container treats letter case. The three functions take
 * only the value map, so each case fills one and asks all of them.
 */
#include "devicedb/catalog/dcpart.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace norda::config_toolkit::devicedb;

// A part is obsolete when its availability is missing, obsolete or deleted, or when it names an
// alternative other than none. It is visible when it is neither obsolete nor hidden. So Production
// with Part-B2x is obsolete, while Hidden alone is not obsolete but still invisible.
TEST(PartAvailability, ParametersDecideObsoleteVisibleAndTheAlternative)
{
    struct Case
    {
        const char *name;
        std::vector<std::pair<QString, QString>> parameters;
        bool obsolete;
        bool visible;
        // Empty when there is no alternative, which includes the word none in any case.
        QString alternative;
    };
    const Case cases[] = {
        {"obsolete in lower case", {{"PartAvailability", "obsolete"}}, true, false, {}},
        {"deleted", {{"PartAvailability", "DELETED"}}, true, false, {}},
        {"any other availability", {{"PartAvailability", "Production"}}, false, true, {}},
        {"alternative none in capitals",
         {{"PartAvailability", "Production"}, {"Next_Best_Alt_Part", "NONE"}},
         false,
         true,
         {}},
        {"alternative named keeps its case",
         {{"PartAvailability", "Production"}, {"Next_Best_Alt_Part", "Part-B2x"}},
         true,
         false,
         "Part-B2x"},
        {"hidden in capitals", {{"PartAvailability", "HIDDEN"}}, false, false, {}},
        {"hidden with an alternative", {{"PartAvailability", "Hidden"}, {"Next_Best_Alt_Part", "P2"}}, true, false, "P2"},
        {"no availability", {}, true, false, {}},
        {"no availability with none", {{"Next_Best_Alt_Part", "None"}}, true, false, {}},
        {"name in lower case", {{"partavailability", "Production"}, {"next_best_alt_part", "P3"}}, true, false, "P3"},
        {"name in lower case alone", {{"partavailability", "Production"}}, false, true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ZvDcParameters parameters;
        for (const auto &[name, value] : c.parameters)
            parameters.values.emplace(name, value);
        EXPECT_EQ(partIsObsolete(parameters.values), c.obsolete);
        EXPECT_EQ(partIsVisible(parameters.values), c.visible);
        EXPECT_EQ(partNextBestAlternative(parameters.values), c.alternative);
    }
}

TEST(PartAvailability, ParameterNamesIgnoreCaseAndKeepTheFirstSpellingWhileExposedKeysDoNot)
{
    ZvDcParameters parameters;
    // The second emplace finds the name taken and changes nothing. insert_or_assign then sets the
    // value to 3 but leaves the stored spelling ClockSpeed.
    parameters.values.emplace(QStringLiteral("ClockSpeed"), QStringLiteral("1"));
    parameters.values.emplace(QStringLiteral("CLOCKSPEED"), QStringLiteral("2"));
    parameters.values.insert_or_assign(QStringLiteral("clockspeed"), QStringLiteral("3"));
    ASSERT_EQ(parameters.values.size(), 1u);
    EXPECT_EQ(parameters.values.begin()->first, QStringLiteral("ClockSpeed"));
    EXPECT_EQ(parameters.values.begin()->second, QStringLiteral("3"));

    // Exposed keys compare exactly, so key and KEY are two entries, and setting key again replaces
    // its value.
    parameters.setExposedKey(QStringLiteral("key"), QStringLiteral("ClockSpeed"));
    parameters.setExposedKey(QStringLiteral("KEY"), QStringLiteral("Other"));
    parameters.setExposedKey(QStringLiteral("key"), QStringLiteral("Replaced"));
    const QMap<QString, QString> expected{{QStringLiteral("KEY"), QStringLiteral("Other")},
                                          {QStringLiteral("key"), QStringLiteral("Replaced")}};
    EXPECT_EQ(parameters.exposedKeys, expected);
}
