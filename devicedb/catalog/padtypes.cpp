/*
 * Supplies fixed tables of pad function types and pad types, each keyed by the type's own name.
 * The two builders make a new map at each call and return it by value, so a caller may alter its
 * copy. setModulePadType instead changes a map the caller holds, whether that came from here or
 * from elsewhere.
 */
#include "devicedb/catalog/padtypes.h"

#include <limits>

namespace norda::config_toolkit::devicedb {

using viewstudio::ZvPadFunctionType;
using viewstudio::ZvPadType;
using Category = ZvPadType::PadDisplayCategory;

viewstudio::ZvPadFunctionTypes builtinPadFunctionTypes(qint32 hsiomPerPin)
{
    // Covers the types with a count of 1 and one port name: the fourth and fifth fields stay
    // empty, and the name is used again as the last field.
    const auto single = [](const char *name, const char *port) {
        const QString text = QString::fromLatin1(name);
        return ZvPadFunctionType{text, 1, QString::fromLatin1(port), QString(), QString(), text};
    };
    // The count is cast to unsigned, so hsiomPerPin must not be negative: -1 would become
    // 4294967295.
    const ZvPadFunctionType types[] = {
        {QStringLiteral("HSIOM"), quint32(hsiomPerPin), QStringLiteral("hsiom"), QStringLiteral("hsiom_in"),
         QStringLiteral("hsiom_out"), QStringLiteral("HSIOM")},
        single("DSI", "dsi"),
        single("ANALOG", "analog"),
        single("AUX", "aux"),
        // High-voltage pads connect through the auxiliary port.
        single("HV", "aux"),
        single("SMARTIO", "smartio"),
    };
    viewstudio::ZvPadFunctionTypes map;
    for (const ZvPadFunctionType &type : types)
        map.emplace(type.name, type);
    return map;
}

ZvPadTypes builtinPadTypes()
{
    struct Row
    {
        const char *value;
        Category category;
        qint32 order;
    };
    // Rows of one category share one order, as both POWER rows have 1 and the GPIO rows 4; a new
    // row has to follow its category to keep that.
    static const Row rows[] = {
        {"PWR", Category::POWER, 1},      {"GND", Category::POWER, 1},        {"DEDICATED", Category::DEDICATED, 2},
        {"UNKNOWN", Category::DEDICATED, 2}, {"SENSEIO", Category::SENSEIO, 3}, {"GPIO", Category::GPIO, 4},
        {"GPIO_HV", Category::GPIO, 4},   {"HSIO", Category::GPIO, 4},        {"OVTIO", Category::GPIO, 4},
        {"SIO", Category::GPIO, 4},       {"AUX", Category::GPIO, 4},         {"GPIO_5V", Category::GPIO, 4},
        {"GPIO_5V_SMC", Category::GPIO, 4},
    };
    ZvPadTypes types;
    for (const Row &row : rows) {
        const QString value = QString::fromLatin1(row.value);
        types.insert(value, ZvPadType{value, row.category, row.order});
    }
    return types;
}

void setModulePadType(ZvPadTypes &padTypes)
{
    const QString module = QStringLiteral("MODULE");
    // QMap::insert overwrites, so an existing MODULE entry is replaced and a second call changes
    // nothing.
    padTypes.insert(module, ZvPadType{module, Category::MODULE, std::numeric_limits<qint32>::max()});
}

} // namespace norda::config_toolkit::devicedb
