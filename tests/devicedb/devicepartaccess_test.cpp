/*
 * Checks how a device finds its parts through the views of its own folder and its family's: what a
 * getter returns when a view or file is present, missing or lists nothing, and that asking again
 * gives the same answer. The first test reduces differently typed results to a PartAnswer and runs
 * a table of chain shapes against getter names. The others build their own chains and look at
 * studio sections, component devices, IP connectivity and pin packages. Views and files are
 * written before a device is asked for the parts that need them.
 */
#include "devicechain.h"
#include "devicedbfixtures.h"

#include "devicedb/catalog/dcdevice.h"
#include "devicedb/catalog/modulepinpackage.h"
#include "devicedb/catalog/modulepinpackagerecords.h"
#include "devicedb/catalog/pinpackage.h"
#include "devicedb/readers/memoryprotectionreader.h"
#include "devicedb/readers/mpclocationsreader.h"
#include "devicedb/readers/pinsreader.h"
#include "devicedb/views/ipconnectivity.h"
#include "devicedb/views/moduleview.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

using namespace norda::config_toolkit;
using namespace norda::config_toolkit::devicedb;
using devicedbtest::DeviceChain;

namespace {

// What a getter answered.
struct PartAnswer
{
    bool hasValue = false;
    QString message;
    // The model's address without its type, so that results of different getters fit one struct
    // and can be compared for identity. Null on failure, and for getters that go through
    // copyAnswerOf().
    const void *value = nullptr;
};

template<typename Model>
PartAnswer answerOf(const ZvDcPartResult<Model> &result)
{
    return {result.hasValue(), result.status().message(), result.hasValue() ? result.value() : nullptr};
}

// No address is taken here, so the value stays null even on success. A table row for such a getter
// must expect a failure, because a row that expects success asserts a non-null value.
template<typename Model>
PartAnswer copyAnswerOf(const ZvResultOrError<Model> &result)
{
    return {result.hasValue(), result.status().message(), nullptr};
}

using PartGetter = std::function<PartAnswer(const ZvDcDevice &)>;

// Lets a table row pick a getter by name. The map is built on the first call and kept. The test
// looks names up with at(), which throws std::out_of_range for a name that isn't listed, so a new
// getter needs an entry here before a row can use it.
const std::map<QString, PartGetter> &partGetters()
{
    static const std::map<QString, PartGetter> getters{
        {"amuxBus", [](const ZvDcDevice &d) { return answerOf(d.amuxBus()); }},
        {"clocks", [](const ZvDcDevice &d) { return answerOf(d.clocks()); }},
        {"features", [](const ZvDcDevice &d) { return answerOf(d.features()); }},
        {"interrupts", [](const ZvDcDevice &d) { return answerOf(d.interrupts()); }},
        {"ipBlocks", [](const ZvDcDevice &d) { return answerOf(d.ipBlocks()); }},
        {"pins", [](const ZvDcDevice &d) { return answerOf(d.pins()); }},
        {"triggers", [](const ZvDcDevice &d) { return answerOf(d.triggers()); }},
        {"udbArray", [](const ZvDcDevice &d) { return answerOf(d.udbArray()); }},
        {"pinPackage", [](const ZvDcDevice &d) { return answerOf(d.pinPackage()); }},
        {"connections", [](const ZvDcDevice &d) { return answerOf(d.connections()); }},
        {"productLinks", [](const ZvDcDevice &d) { return answerOf(d.productLinks()); }},
        {"ipConnectivityMap", [](const ZvDcDevice &d) { return answerOf(d.ipConnectivityMap()); }},
        {"woundingResourceMap", [](const ZvDcDevice &d) { return answerOf(d.woundingResourceMap()); }},
        {"mpcs", [](const ZvDcDevice &d) { return copyAnswerOf(d.mpcs()); }},
        {"mpcLocations", [](const ZvDcDevice &d) { return copyAnswerOf(d.mpcLocations()); }},
    };
    return getters;
}

// The chain shapes of the table, over the devices D and E of "fam".
void buildChainShape(const QString &shape, DeviceChain &chain)
{
    const QByteArray production = "<Parameters><Param name=\"PartAvailability\" value=\"Production\"/>"
                                  "<Param name=\"Package\" value=\"QFN40\"/></Parameters>";
    // A new shape in the table needs a branch here, since an unmatched name leaves the chain as it
    // came, with no views added.
    if (shape == u"no hobto view") {
        chain.studio(QStringLiteral("fam"), production);
    } else if (shape == u"no studio view") {
        chain.hobto(QStringLiteral("fam"), "");
    } else if (shape == u"specific file fails") {
        chain.studio(QStringLiteral("fam"), production);
        // The family lists files that exist, while D and E list one that doesn't. A getter that
        // fell back to the family would succeed, so the expected error shows that the most
        // specific entry is final. Clocks is listed by neither view and still succeeds.
        chain.hobto(QStringLiteral("fam"), "<Pins file=\"pins\"/><IPs file=\"ips\"/>");
        chain.file(QStringLiteral("fam/hobto/pins.zvdata"), devicedbtest::pinsDocument(2));
        chain.file(QStringLiteral("fam/hobto/ips.zvdata"), devicedbtest::ipBlocksDocument());
        for (const char *device : {"fam/D", "fam/E"})
            chain.hobto(QString::fromLatin1(device), "<Pins file=\"missing\"/><IPs file=\"missing\"/>");
    } else if (shape == u"nothing listed") {
        chain.studio(QStringLiteral("fam"), production);
        chain.hobto(QStringLiteral("fam"), "");
    }
}

} // namespace

TEST(DevicePartAccess, GettersByChainShape)
{
    struct Case
    {
        const char *shape;
        const char *getter;
        // Empty: success. "%1" is the device's name, or its folder's absolute
        // path with byFolder; "@" names the failing file below the device.
        const char *message;
        bool byFolder = false;
    };
    // A missing view is an error only for the getters that depend on it: connections succeeds
    // without a hobto view and also without a studio view, while amuxBus fails only without the
    // hobto view. mpcs fails in both shapes with a message of its own, as no view there names a
    // file for it.
    const Case cases[] = {
        {"no hobto view", "amuxBus", "Missing hobto support for %1."},
        {"no hobto view", "clocks", "Missing hobto support for %1."},
        {"no hobto view", "features", "Missing hobto support for %1."},
        {"no hobto view", "interrupts", "Missing hobto support for %1."},
        {"no hobto view", "ipBlocks", "Missing hobto support for %1."},
        {"no hobto view", "pins", "Missing hobto support for %1."},
        {"no hobto view", "triggers", "Missing hobto support for %1."},
        {"no hobto view", "udbArray", "Missing hobto support for %1."},
        {"no hobto view", "pinPackage", "Missing hobto support for %1."},
        {"no hobto view", "mpcs", "No MPC file for %1."},
        {"no hobto view", "connections", ""},
        {"no studio view", "connections", ""},
        {"no studio view", "productLinks", ""},
        {"no studio view", "ipConnectivityMap", ""},
        {"no studio view", "mpcLocations", "No MPC location file for %1."},
        {"no studio view", "woundingResourceMap", "No WoundingFile specified in studio view.xml file for '%1'.", true},
        {"no studio view", "amuxBus", ""},
        {"no studio view", "mpcs", "No MPC file for %1."},
        {"specific file fails", "pins", "@hobto/missing.zvdata"},
        {"specific file fails", "ipBlocks", "@hobto/missing.zvdata"},
        {"specific file fails", "clocks", ""},
        {"nothing listed", "features", ""},
        {"nothing listed", "interrupts", ""},
        {"nothing listed", "triggers", ""},
        {"nothing listed", "udbArray", ""},
        {"nothing listed", "woundingResourceMap", "No WoundingFile specified in studio view.xml file for '%1'.", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.shape) + " / " + c.getter);
        DeviceChain chain;
        buildChainShape(QString::fromLatin1(c.shape), chain);
        const ZvDcDevice &d = chain.device(QStringLiteral("D"));
        // A second device of the same family, there to show whether two devices share a model.
        const ZvDcDevice &e = chain.device(QStringLiteral("E"));
        const PartGetter &getter = partGetters().at(QString::fromLatin1(c.getter));
        const PartAnswer answer = getter(d);
        const QString message = QString::fromLatin1(c.message);
        if (message.isEmpty()) {
            ASSERT_TRUE(answer.hasValue) << answer.message.toStdString();
            // The address must be known to be set before it is compared below, or two nulls would
            // pass for a shared model.
            ASSERT_NE(answer.value, nullptr);
            // Nothing listed: one shared empty model for every device.
            EXPECT_EQ(getter(e).value, answer.value);
        } else if (message.startsWith(u'@')) {
            EXPECT_FALSE(answer.hasValue);
            // For pins, mid(1) drops the @ and the expected start is the path of
            // fam/D/hobto/missing.zvdata. Only the start is compared, so the reason that follows
            // the path isn't pinned down.
            EXPECT_TRUE(answer.message.startsWith(chain.tree.path(QStringLiteral("fam/D/")) + message.mid(1)))
                << answer.message.toStdString();
        } else {
            EXPECT_FALSE(answer.hasValue);
            EXPECT_EQ(answer.message, message.arg(c.byFolder ? d.dir().absolutePath() : d.name()));
        }
        // Cached, failures included: the same answer again.
        const PartAnswer again = getter(d);
        // For failures both addresses are null, so the equal message is what counts. For successes
        // the equal address shows that the model wasn't built again.
        EXPECT_EQ(again.message, answer.message);
        EXPECT_EQ(again.value, answer.value);
    }
}

TEST(DevicePartAccess, StudioSectionsAndCategories)
{
    DeviceChain chain;
    // The family sets every section that D is checked for, and D repeats only some of them. The
    // expectations below thus show which sections merge by name and which are simply replaced.
    chain.studio(QStringLiteral("fam"), "<DeviceDefines><DevDef name=\"SHARED\" value=\"fam\" types=\"a\"/>"
                                        "<DevDef name=\"FAMILY\" value=\"1\"/></DeviceDefines>"
                                        "<HasUserControllableMcu value=\"false\"/>"
                                        "<CodeGenPrefix value=\"famcfg\"/><DeviceCategory>Family</DeviceCategory>"
                                        "<Files><Clocks visPath=\"fam.vis\"/><Diagram id=\"d1\" visPath=\"d1.vis\"/>"
                                        "</Files>");
    chain.studio(QStringLiteral("fam/D"), "<DeviceDefines><DevDef name=\"SHARED\" value=\"own\" types=\"b, c\"/>"
                                          "</DeviceDefines><CodeGenPrefix value=\"devcfg\"/>"
                                          "<Files><Clocks visPath=\"own.vis\"/></Files>");
    chain.studio(QStringLiteral("fam/T"), "<types><type name=\"sensor\"/></types>");
    chain.studio(QStringLiteral("fam/M"), "<HasUserControllableMcu value=\"true\"/>");
    const ZvDcDevice &d = chain.device(QStringLiteral("D"));

    // Defines merge by name, but an entry is taken whole: SHARED has the value own and the types b
    // and c, without the family's a. The text "b, c" is split at the comma and loses its space.
    // FAMILY gives no types and gets an empty list.
    const ZvDcDevice::DefinesMap expectedDefines{
        {QStringLiteral("SHARED"), {QStringLiteral("own"), {QStringLiteral("b"), QStringLiteral("c")}}},
        {QStringLiteral("FAMILY"), {QStringLiteral("1"), {}}}};
    EXPECT_EQ(d.deviceDefines(), expectedDefines);
    EXPECT_EQ(d.codeGenPrefix(), QStringLiteral("devcfg"));
    EXPECT_EQ(d.deviceCategory(), QStringLiteral("Family"));
    // CLOCKS finds the Clocks element although the case differs. A visPath is relative to the
    // studio folder of the view that names it, so D's own diagram lies under fam/D/studio and the
    // inherited d1 under fam/studio. An id that no view lists gives an empty string.
    EXPECT_EQ(d.diagramVisPath(QStringLiteral("CLOCKS")), chain.tree.path(QStringLiteral("fam/D/studio/own.vis")));
    EXPECT_EQ(d.diagramVisPath(QStringLiteral("d1")), chain.tree.path(QStringLiteral("fam/studio/d1.vis")));
    EXPECT_EQ(d.diagramVisPath(QStringLiteral("ANALOG")), QString());
    EXPECT_EQ(d.basePartName(), QStringLiteral("D"));

    struct Case
    {
        const char *device;
        std::set<QString> types;
    };
    // D inherits the family's false and is left with companion-connectivity. M sets true and gets
    // mcu alone. T inherits false as well, but its types section replaces the derived set with
    // sensor.
    const Case cases[] = {
        {"D", {QStringLiteral("companion-connectivity")}},
        {"T", {QStringLiteral("sensor")}},
        {"M", {QStringLiteral("mcu")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.device);
        EXPECT_EQ(chain.device(QString::fromLatin1(c.device)).categories().types, c.types);
    }

    // No studio view at all.
    DeviceChain bare;
    bare.hobto(QStringLiteral("fam"), "");
    // With no view to say whether the MCU is user controllable, the device gets both categories,
    // where D and M above get one. The code prefix falls back to zvcfg.
    const ZvDcDevice &plain = bare.device(QStringLiteral("P"));
    EXPECT_EQ(plain.codeGenPrefix(), QStringLiteral("zvcfg"));
    EXPECT_EQ(plain.deviceCategory(), QString());
    EXPECT_EQ(plain.categories().types, (std::set<QString>{QStringLiteral("companion-connectivity"), QStringLiteral("mcu")}));
    EXPECT_TRUE(plain.deviceDefines().isEmpty());
}

TEST(DevicePartAccess, ComponentEntriesOnlyAddNames)
{
    DeviceChain chain;
    chain.studio(QStringLiteral("fam"), "<DeviceFeatures><Feature name=\"usb\" types=\"view\"/></DeviceFeatures>"
                                        "<DeviceDefines><DevDef name=\"BOTH\" value=\"view\"/></DeviceDefines>");
    chain.hobto(QStringLiteral("fam"), "<Features file=\"features\"/>");
    chain.file(QStringLiteral("fam/hobto/features.zvdata"), devicedbtest::deviceFeaturesDocument());
    ZvDcDevice &referenced = chain.device(QStringLiteral("P"));
    viewmodule::ZvModuleComponent component;
    component.name = QStringLiteral("M/cpu");
    component.partNumber = QStringLiteral("P");
    // The family view defines BOTH but not OWN, and among the features it has usb but not radio.
    // One name of each pair tests which source wins, the other that a new name is added.
    component.deviceDefines = {{QStringLiteral("BOTH"), {QStringLiteral("component"), {}}},
                               {QStringLiteral("OWN"), {QStringLiteral("component"), {}}}};
    component.deviceFeatures = {{QStringLiteral("usb"), {QStringLiteral("component")}},
                                {QStringLiteral("radio"), {QStringLiteral("component")}}};
    const std::unique_ptr<ZvDcDevice> device = referenced.makeComponentDevice(component);

    EXPECT_EQ(device->basePartName(), QStringLiteral("P"));
    EXPECT_EQ(device->deviceDefines().value(QStringLiteral("BOTH")).value, QStringLiteral("view"));
    EXPECT_EQ(device->deviceDefines().value(QStringLiteral("OWN")).value, QStringLiteral("component"));
    // The hobto Features part only adds names neither has.
    const ZvDcDevice::TypesMap merged = device->mergedFeatures();
    EXPECT_EQ(merged.value(QStringLiteral("usb")), QStringList{QStringLiteral("view")});
    EXPECT_EQ(merged.value(QStringLiteral("radio")), QStringList{QStringLiteral("component")});
    EXPECT_EQ(merged.value(QStringLiteral("secure")), (QStringList{QStringLiteral("cm33"), QStringLiteral("cm0p")}));
    // The component's entries must stay with the new device; the one it was made from still has no
    // radio.
    EXPECT_TRUE(referenced.deviceFeatures().contains(QStringLiteral("usb")));
    EXPECT_FALSE(referenced.deviceFeatures().contains(QStringLiteral("radio")));
}

TEST(DevicePartAccess, IpConnectivityByNameAndVersion)
{
    DeviceChain chain;
    chain.studio(QStringLiteral("fam"), "<Connectivity location=\"ip\"/>");
    chain.file(QStringLiteral("fam/studio/ip/tcpwm.xml"), devicedbtest::ipConnectivityDocument(1));
    // BAD's own location hides the family's ip folder, where tcpwm version 1 would be found.
    chain.studio(QStringLiteral("fam/BAD"), "<Connectivity location=\"nowhere\"/>");
    const ZvDcDevice &d = chain.device(QStringLiteral("D"));

    const ZvDcPartResult<viewstudio::ZvIpConnectivity> found = d.ipConnectivity(QStringLiteral("tcpwm"), 1);
    ASSERT_TRUE(found.hasValue()) << found.status().message().toStdString();
    EXPECT_EQ(found.value()->displayName, QStringLiteral("Timer"));
    struct Case
    {
        const char *name;
        quint32 version;
    };
    // The rows miss by version, by name, and with the largest quint32, which has to appear in the
    // message as 4294967295 and not as -1.
    for (const Case &c : {Case{"tcpwm", 2}, Case{"scb", 1}, Case{"tcpwm", 4294967295u}}) {
        SCOPED_TRACE(c.name);
        const ZvDcPartResult<viewstudio::ZvIpConnectivity> missing = d.ipConnectivity(QString::fromLatin1(c.name), c.version);
        EXPECT_FALSE(missing.hasValue());
        EXPECT_EQ(missing.status().message(), QStringLiteral("IP Connectivity with name '%1', version '%2' not found.")
                                                  .arg(QString::fromLatin1(c.name))
                                                  .arg(c.version));
    }
    // A folder that does not exist reads as an empty map.
    EXPECT_FALSE(chain.device(QStringLiteral("BAD")).ipConnectivity(QStringLiteral("tcpwm"), 1).hasValue());
}

TEST(DevicePartAccess, PinPackageOfPlainModuleAndComponentDevices)
{
    DeviceChain chain;
    const auto parameters = [](const QByteArray &more) {
        return "<Parameters><Param name=\"PartAvailability\" value=\"Production\"/>" + more + "</Parameters>";
    };
    chain.hobto(QStringLiteral("fam"), "<Pins file=\"pins\"/><Module name=\"MOD48\" file=\"mod48.xml\"/>");
    chain.file(QStringLiteral("fam/hobto/pins.zvdata"), devicedbtest::pinsDocument(2));
    chain.file(QStringLiteral("fam/hobto/mod48.xml"), devicedbtest::modulePackageDocument(2));
    chain.studio(QStringLiteral("fam/PLAIN"), parameters("<Param name=\"Package\" value=\"QFN40\"/>"));
    // The Module parameter has to work with different texts: yes here, and 1 in the second chain.
    chain.studio(QStringLiteral("fam/MOD"), parameters("<Param name=\"Package\" value=\"MOD48\"/>"
                                                       "<Param name=\"Module\" value=\"yes\"/>"));
    chain.studio(QStringLiteral("fam/UNKNOWN"), parameters("<Param name=\"Package\" value=\"SOIC8\"/>"));
    chain.studio(QStringLiteral("fam/NONE"), parameters(""));

    const ZvDcPartResult<ZvPinPackage> &plain = chain.device(QStringLiteral("PLAIN")).pinPackage();
    ASSERT_TRUE(plain.hasValue()) << plain.status().message().toStdString();
    EXPECT_EQ(plain.value()->name(), QStringLiteral("QFN40"));
    // The name alone wouldn't tell the two kinds of package apart, so the dynamic type is checked
    // too: the cast gives null for a plain package and a pointer for MOD48 below.
    EXPECT_EQ(dynamic_cast<const ZvModulePinPackage *>(plain.value()), nullptr);

    const ZvDcPartResult<ZvPinPackage> &module = chain.device(QStringLiteral("MOD")).pinPackage();
    ASSERT_TRUE(module.hasValue()) << module.status().message().toStdString();
    EXPECT_EQ(module.value()->name(), QStringLiteral("MOD48"));
    EXPECT_NE(dynamic_cast<const ZvModulePinPackage *>(module.value()), nullptr);

    // A module package that only a studio view lists, over the hobto pins.
    DeviceChain studioModules;
    studioModules.hobto(QStringLiteral("fam"), "<Pins file=\"pins\"/>");
    studioModules.file(QStringLiteral("fam/hobto/pins.zvdata"), devicedbtest::pinsDocument(2));
    // A studio view lists a module inside Files with a path attribute, where the hobto view has a
    // Module element of its own with a file attribute. The path resolves below fam/studio.
    studioModules.studio(QStringLiteral("fam"), "<Files><Module name=\"MOD48\" path=\"mod48.xml\"/></Files>");
    studioModules.file(QStringLiteral("fam/studio/mod48.xml"), devicedbtest::modulePackageDocument(2));
    studioModules.studio(QStringLiteral("fam/MOD"), parameters("<Param name=\"Package\" value=\"MOD48\"/>"
                                                               "<Param name=\"Module\" value=\"1\"/>"));
    const ZvDcPartResult<ZvPinPackage> &studioModule = studioModules.device(QStringLiteral("MOD")).pinPackage();
    ASSERT_TRUE(studioModule.hasValue()) << studioModule.status().message().toStdString();
    EXPECT_EQ(studioModule.value()->name(), QStringLiteral("MOD48"));
    EXPECT_NE(dynamic_cast<const ZvModulePinPackage *>(studioModule.value()), nullptr);

    // A package no view has: the shared empty package.
    const ZvDcPartResult<ZvPinPackage> &unknown = chain.device(QStringLiteral("UNKNOWN")).pinPackage();
    // A package name that nothing describes is not an error: the result has a value, and its empty
    // name tells it from a described package. A missing Package parameter, tested next, does fail.
    ASSERT_TRUE(unknown.hasValue());
    EXPECT_EQ(unknown.value()->name(), QString());

    // Without a package name there is no package to give.
    const ZvDcDevice &none = chain.device(QStringLiteral("NONE"));
    EXPECT_FALSE(none.pinPackage().hasValue());
    EXPECT_EQ(none.pinPackage().status().message(), QStringLiteral("Missing Package parameter for NONE."));

    // A component device gets its module's package over the inner package.
    viewmodule::ZvModuleComponent component;
    component.name = QStringLiteral("M/cpu");
    component.partNumber = QStringLiteral("PLAIN");
    // Only the name is filled in. LGA24 differs from PLAIN's QFN40, so the name check below shows
    // which of the two packages was chosen.
    component.modulePackage = std::make_shared<viewstudio::ZvHwModulePinPackage>();
    component.modulePackage->name = QStringLiteral("LGA24");
    const std::unique_ptr<ZvDcDevice> componentDevice =
        chain.device(QStringLiteral("PLAIN")).makeComponentDevice(component);
    const ZvDcPartResult<ZvPinPackage> &own = componentDevice->pinPackage();
    ASSERT_TRUE(own.hasValue()) << own.status().message().toStdString();
    EXPECT_EQ(own.value()->name(), QStringLiteral("LGA24"));
    // Compares addresses: the device must hand out the very object that modulePinPackage() returns
    // for the QFN40 package and these pins, so calling it again with them must not build another.
    // constFind() gives end() for an absent key, so the pins document has to contain QFN40 for the
    // dereference to be valid.
    EXPECT_EQ(own.value(), &component.modulePinPackage(*componentDevice->pins().value()->packages.constFind(
                                                            QStringLiteral("QFN40")),
                                                        *componentDevice->pins().value()));
}
