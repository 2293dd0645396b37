/*
 * Checks which pad function types and pad types a device reports when its family's studio view,
 * its own or neither describes them. The tests write small views through DeviceChain, ask the
 * device for its map and compare that with tables built by hand. A section in a view replaces the
 * built-in table as a whole, except that MODULE stays among the pad types with fixed values.
 */
#include "devicechain.h"

#include "devicedb/catalog/dcdevice.h"
#include "tests/devicedb/recordfields.h"

#include <gtest/gtest.h>

#include <limits>

using namespace norda::config_toolkit::devicedb;
using devicedbtest::DeviceChain;
using viewstudio::ZvPadType;
using Category = ZvPadType::PadDisplayCategory;

TEST(DevicePadTypes, FunctionTypesByChain)
{
    struct Case
    {
        const char *name;
        QByteArray family;
        QByteArray own;
        // "NAME:connectionsPerPin:port" in key order.
        QStringList expected;
    };
    // The entries a device has when no view gives a PadFunctionTypes section. HsiomPerPin then
    // changes just the HSIOM count, from 32 to 16 in the second case.
    const QStringList builtin32{"ANALOG:1:analog", "AUX:1:aux", "DSI:1:dsi", "HSIOM:32:hsiom", "HV:1:aux",
                                "SMARTIO:1:smartio"};
    // An empty section in the device's view hides both the family's HsiomPerPin and the built-in
    // entries. In the last case FAM is gone because sections aren't merged, and X9 comes before
    // X10: keys are ordered by their number, where plain text order would put X10 first.
    const Case cases[] = {
        {"no view gives any", "", "", builtin32},
        {"the parent's HsiomPerPin", "<HsiomPerPin value=\"16\"/>", "",
         {"ANALOG:1:analog", "AUX:1:aux", "DSI:1:dsi", "HSIOM:16:hsiom", "HV:1:aux", "SMARTIO:1:smartio"}},
        {"an empty section counts", "<HsiomPerPin value=\"16\"/>", "<PadFunctionTypes/>", {}},
        {"the most specific view wins",
         "<PadFunctionTypes><PadFunctionType name=\"FAM\" connectionsPerPin=\"2\" port=\"f\"/></PadFunctionTypes>",
         "<PadFunctionTypes><PadFunctionType name=\"X10\" connectionsPerPin=\"1\" port=\"x\"/>"
         "<PadFunctionType name=\"X9\" connectionsPerPin=\"3\" port=\"y\"/></PadFunctionTypes>",
         {"X9:3:y", "X10:1:x"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DeviceChain chain;
        chain.studio(QStringLiteral("fam"), c.family);
        chain.studio(QStringLiteral("fam/D"), c.own);
        QStringList texts;
        for (const auto &[name, type] : chain.device(QStringLiteral("D")).padFunctionTypes()) {
            EXPECT_EQ(name, type.name);
            texts.append(QStringLiteral("%1:%2:%3").arg(type.name).arg(type.connectionsPerPin).arg(type.port));
        }
        EXPECT_EQ(texts, c.expected);
    }
    // The whole built-in table, as a device without studio views has it.
    DeviceChain bare;
    bare.hobto(QStringLiteral("fam"), "");
    const viewstudio::ZvPadFunctionTypes &types = bare.device(QStringLiteral("D")).padFunctionTypes();
    // The texts above show three fields of a type; comparing whole records covers the others too.
    // HV shares the port aux and leaves its fourth and fifth fields empty.
    const viewstudio::ZvPadFunctionType hsiom{QStringLiteral("HSIOM"), 32, QStringLiteral("hsiom"),
                                              QStringLiteral("hsiom_in"), QStringLiteral("hsiom_out"),
                                              QStringLiteral("HSIOM")};
    EXPECT_EQ(types.at(QStringLiteral("HSIOM")), hsiom);
    const viewstudio::ZvPadFunctionType hv{QStringLiteral("HV"), 1, QStringLiteral("aux"), {}, {}, QStringLiteral("HV")};
    EXPECT_EQ(types.at(QStringLiteral("HV")), hv);
}

TEST(DevicePadTypes, PadTypesAlwaysHaveModule)
{
    // A view can't alter this entry: one case lists MODULE with the category GPIO, and the device
    // must still report this record, with the largest qint32 as its order.
    const ZvPadType module{QStringLiteral("MODULE"), Category::MODULE, std::numeric_limits<qint32>::max()};
    struct Case
    {
        const char *name;
        QByteArray own;
        QMap<QString, ZvPadType> expected;
    };
    // Key and record take the same text, so an expected entry can't disagree with its own key. The
    // pairs serve both the loop below and the maps in the cases.
    const auto padType = [](const char *value, Category category, qint32 order) {
        return std::make_pair(QString::fromLatin1(value), ZvPadType{QString::fromLatin1(value), category, order});
    };
    QMap<QString, ZvPadType> builtin;
    for (const auto &[value, type] :
         {padType("PWR", Category::POWER, 1), padType("GND", Category::POWER, 1),
          padType("DEDICATED", Category::DEDICATED, 2), padType("UNKNOWN", Category::DEDICATED, 2),
          padType("SENSEIO", Category::SENSEIO, 3), padType("GPIO", Category::GPIO, 4),
          padType("GPIO_HV", Category::GPIO, 4), padType("HSIO", Category::GPIO, 4), padType("OVTIO", Category::GPIO, 4),
          padType("SIO", Category::GPIO, 4), padType("AUX", Category::GPIO, 4), padType("GPIO_5V", Category::GPIO, 4),
          padType("GPIO_5V_SMC", Category::GPIO, 4)})
        builtin.insert(value, type);
    builtin.insert(module.value, module);
    // A view's list drops the built-in types it doesn't repeat. GPIO has order 4 in the built-in
    // table but 0 when it comes from these views, which set no order.
    const Case cases[] = {
        {"no view gives any", "", builtin},
        {"a view's MODULE is overridden",
         "<PadTypes><PadType value=\"GPIO\" category=\"GPIO\"/><PadType value=\"MODULE\" category=\"GPIO\"/></PadTypes>",
         {padType("GPIO", Category::GPIO, 0), {module.value, module}}},
        {"the view's list alone", "<PadTypes><PadType value=\"GPIO\" category=\"GPIO\"/></PadTypes>",
         {padType("GPIO", Category::GPIO, 0), {module.value, module}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DeviceChain chain;
        chain.studio(QStringLiteral("fam/D"), c.own);
        EXPECT_EQ(devicedbtest::fieldsOf(chain.device(QStringLiteral("D")).padTypes()),
                  devicedbtest::fieldsOf(c.expected));
    }
}
