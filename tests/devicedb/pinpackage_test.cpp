#include "devicedb/catalog/modulepinpackage.h"
#include "devicedb/catalog/pinpackage.h"
#include "tests/devicedb/devicedbfixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

using namespace norda::config_toolkit::devicedb;
using namespace norda::config_toolkit::devicedb::viewhobto;
using norda::config_toolkit::devicedb::viewstudio::ZvHwModuleExternalPin;
using norda::config_toolkit::devicedb::viewstudio::ZvHwModulePinPackage;

namespace {

ZvHwPad makePad(const char *name, qint32 port, qint32 portPin, const char *type, QList<ZvHwPadFunction> functions = {})
{
    ZvHwPad pad;
    pad.name = QLatin1String(name);
    pad.port = port;
    pad.portPin = portPin;
    pad.type = QLatin1String(type);
    pad.fixedFunctions = std::move(functions);
    return pad;
}

ZvHwPadFunction makeFunction(const char *define)
{
    ZvHwPadFunction function;
    function.define = QLatin1String(define);
    return function;
}

ZvHwPackagePin makePin(const char *position, const char *name, QStringList pads)
{
    return ZvHwPackagePin{QLatin1String(position), QLatin1String(name), std::move(pads), QString()};
}

QMap<QString, ZvHwPad> devicePads()
{
    QMap<QString, ZvHwPad> pads;
    for (const ZvHwPad &pad : {
             makePad("P0.0", 0, 0, "GPIO", {makeFunction("F_A"), makeFunction("F_B")}),
             makePad("P0.1", 0, 1, "GPIO", {makeFunction("F_C")}),
             makePad("P1.0", 1, 0, "SIO", {makeFunction("F_A")}),
             makePad("P3.0", 3, 0, "GPIO"),
             makePad("VDD", -1, 3, "PWR"),
             makePad("VDD2", -1, -1, "PWR"),
             makePad("P2.x", 2, -1, "GPIO"),
         })
        pads.insert(pad.name, pad);
    return pads;
}

ZvHwPinPackage devicePackage()
{
    ZvHwPinPackage package;
    package.name = QStringLiteral("QFN");
    package.layout = ZvHwPinPackage::LayoutType::GRID;
    package.x = 5;
    package.y = 6;
    package.pins = {
        makePin("1", "P0.0", {"P0.0"}),
        makePin("2", "P0.1", {"P0.1", "P1.0"}),
        makePin("3", "A10", {"P3.0"}),
        makePin("4", "A2", {"P3.0"}),
        makePin("5", "VDD", {"VDD", "VDD2", "ghost"}),
        makePin("6", "NC", {"ghost"}),
        makePin("7", "P2", {"P2.x", "VDD"}),
        makePin("8", "DUP_FIRST", {"VDD"}),
        makePin("8", "DUP_LATER", {"P0.0"}),
    };
    return package;
}

QStringList definesOf(const QList<ZvHwPadFunction> &functions)
{
    QStringList defines;
    for (const ZvHwPadFunction &function : functions)
        defines.append(function.define);
    return defines;
}

} // namespace

TEST(PinPackage, PinQuestions)
{
    const ZvHwPinPackage package = devicePackage();
    const ZvPinPackage pinPackage(&package, devicePads());
    EXPECT_EQ(pinPackage.name(), QStringLiteral("QFN"));
    EXPECT_EQ(pinPackage.layoutType(), ZvHwPinPackage::LayoutType::GRID);
    EXPECT_EQ(pinPackage.dimensions(), std::make_pair(5, 6));
    ASSERT_EQ(pinPackage.pins().size(), package.pins.size());

    using PortPins = QList<std::pair<qint32, qint32>>;
    struct Case
    {
        qsizetype pin;
        QStringList functions;
        ZvPadTypeSet types;
        PortPins portPins;
    } cases[] = {
        {0, {"F_A", "F_B"}, {"GPIO"}, {{0, 0}}},
        // Two pads sharing a function keep both.
        {1, {"F_C", "F_A"}, {"GPIO", "SIO"}, {{0, 1}, {1, 0}}},
        {4, {}, {"PWR"}, {}},
        {5, {}, {}, {}},
        {6, {}, {"GPIO", "PWR"}, {{2, -1}}},
    };
    for (const Case &c : cases) {
        const ZvHwPackagePin &pin = pinPackage.pins().at(c.pin);
        SCOPED_TRACE(pin.name.toStdString());
        EXPECT_EQ(definesOf(pinPackage.padFunctionsOf(pin)), c.functions);
        EXPECT_EQ(pinPackage.padTypesOf(pin), c.types);
        EXPECT_EQ(pinPackage.portPinsOf(pin), c.portPins);
    }
}

TEST(PinPackage, PinDisplayName)
{
    const ZvHwPinPackage package = devicePackage();
    const ZvPinPackage pinPackage(&package, devicePads());
    struct Case
    {
        qint32 port;
        qint32 portPin;
        const char *name;
    } cases[] = {
        // Carried by two pins: one of them also carries another port pin.
        {0, 0, "DUP_LATER/P0.0"},
        {0, 1, "P0.1 (pad: P0.1)"},
        {1, 0, "P0.1 (pad: P1.0)"},
        // Two pins carrying only that port pin, in natural order.
        {3, 0, "A2/A10"},
        {2, -1, "P2"},
        // A pad off any port (-1) matches port -1 all the same.
        {-1, 3, "DUP_FIRST/P2/VDD"},
        {7, 7, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.port << ',' << c.portPin);
        EXPECT_EQ(pinPackage.pinDisplayName(c.port, c.portPin), QLatin1String(c.name));
    }

    // A pin with two port pads is shared: the pad names follow.
    ZvHwPinPackage shared = package;
    shared.pins = {makePin("1", "X10", {"P0.0", "P1.0"}), makePin("2", "X9", {"P0.0"})};
    const ZvPinPackage sharedPackage(&shared, devicePads());
    EXPECT_EQ(sharedPackage.pinDisplayName(0, 0), QStringLiteral("X9/X10 (pad: P0.0)"));

    const ZvHwPinPackage empty;
    const ZvPinPackage emptyPackage(&empty, {});
    EXPECT_TRUE(emptyPackage.pins().isEmpty());
    EXPECT_TRUE(emptyPackage.name().isEmpty());
    EXPECT_TRUE(emptyPackage.pinDisplayName(0, 0).isEmpty());
}

TEST(ModulePinPackage, ModulePinsCarryTheInnerPads)
{
    const ZvHwPinPackage inner = devicePackage();
    ZvHwModulePinPackage module;
    module.name = QStringLiteral("MOD");
    module.layout = ZvHwPinPackage::LayoutType::COORDINATE;
    module.x = 9;
    module.y = 8;
    module.innerPackage = inner.name;
    const auto external = [](const char *name, QStringList positions, const char *connection = nullptr) {
        ZvHwModuleExternalPin pin;
        pin.pin.name = QLatin1String(name);
        pin.pin.displayPosition = QLatin1String(name) + QStringLiteral("_shown");
        pin.innerPositions = std::move(positions);
        pin.hasModuleConnection = connection != nullptr;
        if (connection)
            pin.moduleConnection = QLatin1String(connection);
        return pin;
    };
    module.externalPins = {
        {QStringLiteral("A1"), external("EA1", {"2", "1", "1"})},
        {QStringLiteral("A2"), external("EA2", {"9"})},
        {QStringLiteral("A3"), external("EA3", {"9", "3"}, "GND")},
        {QStringLiteral("A4"), external("EA4", {"8"})},
    };
    module.internalPins = {{QStringLiteral("tcpwm[0].line[3]"), {"2"}}};

    devicedbtest::DevelopmentLog log;
    const ZvModulePinPackage package(&inner, devicePads(), &module);
    EXPECT_EQ(package.name(), QStringLiteral("MOD"));
    EXPECT_EQ(package.layoutType(), ZvHwPinPackage::LayoutType::COORDINATE);
    EXPECT_EQ(package.dimensions(), std::make_pair(9, 8));
    // Each missing position is logged every time it is met.
    EXPECT_EQ(log.texts(), QStringList(2, QStringLiteral("Module package MOD: inner pin package QFN"
                                                         "does not contains pin position 9")));

    const QList<ZvHwPackagePin> &pins = package.pins();
    ASSERT_EQ(pins.size(), 5);
    // External pins first, in no fixed order among themselves.
    for (qsizetype i = 0; i < 4; ++i)
        EXPECT_FALSE(pins[i].position.isEmpty());
    const ZvHwPackagePin internal = pins.last();
    EXPECT_EQ(internal, makePin("", "tcpwm[0].line[3] (internal)", {"P0.1", "P1.0"}));

    struct Case
    {
        const char *position;
        ZvHwPackagePin pin;
        ZvPadTypeSet types;
    } cases[] = {
        // Pads sorted and without repeats, whatever the order of positions.
        {"A1", {"A1", "EA1", {"P0.0", "P0.1", "P1.0"}, "EA1_shown"}, {"GPIO", "SIO"}},
        {"A2", {"A2", "EA2", {}, "EA2_shown"}, {}},
        {"A3", {"A3", "EA3", {"P3.0"}, "EA3_shown"}, {"GND", "GPIO"}},
        // The later inner pin of a position wins.
        {"A4", {"A4", "EA4", {"P0.0"}, "EA4_shown"}, {"GPIO"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.position);
        const auto found = std::find_if(pins.cbegin(), pins.cend(), [&](const ZvHwPackagePin &pin) {
            return pin.position == QLatin1String(c.position);
        });
        ASSERT_NE(found, pins.cend());
        EXPECT_EQ(*found, c.pin);
        EXPECT_EQ(package.padTypesOf(*found), c.types);
    }
    EXPECT_EQ(package.padTypesOf(internal), (ZvPadTypeSet{"GPIO", "SIO"}));
    // The display names walk the module's pins.
    EXPECT_EQ(package.pinDisplayName(3, 0), QStringLiteral("EA3"));
    EXPECT_EQ(package.pinDisplayName(0, 1), QStringLiteral("EA1/tcpwm[0].line[3] (internal) (pad: P0.1)"));
}
