/*
 * Checks the small helpers that the device readers share: finding a view folder by kind and
 * version, making a base view, reading signal attributes from an XML element, and translating
 * enumeration keys. Folder tests work on a temporary tree, and attribute tests feed single-element
 * snippets to the XML reader. Failures are checked along with the values, since several helpers
 * still return a partly filled or default result when they report an error.
 */
#include "devicedb/readers/dcenums.h"
#include "devicedb/readers/hwsignal.h"
#include "devicedb/readers/viewfolder.h"
#include "queryapi/outsidexmlreader.h"
#include "support/foundation/temptree.h"
#include "tests/devicedb/devicedbfixtures.h"

#include <QHash>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

using namespace norda::config_toolkit;
using namespace norda::config_toolkit::devicedb;
using norda::config_toolkit::devicedb::viewhobto::ZvHwSignal;

TEST(ViewFolder, FindsTheNewestSupportedFolderWithAViewFile)
{
    lvx_test::TempTree tree;
    tree.writeFile(QStringLiteral("part/studio/view.xml"));
    tree.writeFile(QStringLiteral("part/studio_2.1/view.xml"));
    tree.writeFile(QStringLiteral("part/studio_6.0/view.xml"));
    // The folder exists and has content but no view.xml, which must give a different message from
    // having no folder of that kind.
    tree.makeDir(QStringLiteral("part/hobto_1.0"));
    tree.writeFile(QStringLiteral("part/hobto_1.0/pins.zvdata"));
    const QDir part(tree.path(QStringLiteral("part")));
    struct Case
    {
        const char *name;
        QString kind;
        // The highest version allowed. With 5, studio_6.0 is out of reach and studio_2.1 is
        // chosen; with 0, only the folder without a version is left. A default-made version sets
        // no limit, so studio_6.0 wins.
        ZvVersion bound;
        QString folder;
        QString message;
    } cases[] = {
        {"newest within the bound", QStringLiteral("studio"), ZvVersion{5}, tree.path(QStringLiteral("part/studio_2.1")),
         {}},
        {"no bound", QStringLiteral("studio"), ZvVersion{}, tree.path(QStringLiteral("part/studio_6.0")), {}},
        {"below every versioned folder", QStringLiteral("studio"), ZvVersion{0}, tree.path(QStringLiteral("part/studio")),
         {}},
        {"without view.xml", QStringLiteral("hobto"), ZvVersion{}, {},
         "No view.xml file found in view folder. " + tree.path(QStringLiteral("part/hobto_1.0"))},
        {"no folder of the kind", QStringLiteral("module"), ZvVersion{}, {},
         "Did not find a supported version of 'module' under '" + part.absolutePath() + "'."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ZvResultOrError<QDir> found = findViewFolder(part, c.kind, c.bound);
        // An empty folder in the row means that the search is expected to fail, and only then is
        // the message compared.
        if (c.folder.isEmpty()) {
            EXPECT_FALSE(found.hasValue());
            EXPECT_EQ(found.status().code(), -1);
            EXPECT_EQ(found.status().message(), c.message);
        } else {
            ASSERT_TRUE(found.hasValue()) << found.status().message().toStdString();
            EXPECT_EQ(found.value().absolutePath(), c.folder);
        }
    }
    EXPECT_EQ(viewXmlFileName(), QStringLiteral("view.xml"));
}

TEST(ViewFolder, BaseViewOnlyWhereTheFolderIs)
{
    lvx_test::TempTree tree;
    tree.writeFile(QStringLiteral("family/base/view.xml"));
    tree.makeDir(QStringLiteral("family/part"));
    const std::unique_ptr<ZvBaseView> family = makeBaseView(tree.path(QStringLiteral("family")), nullptr, false);
    ASSERT_NE(family, nullptr);
    EXPECT_EQ(family->folder, tree.path(QStringLiteral("family/base")));
    EXPECT_EQ(family->parent, nullptr);
    // The part folder has no "base" folder of its own, so the result is null even though a parent
    // view is passed in.
    EXPECT_EQ(makeBaseView(tree.path(QStringLiteral("family/part")), family.get(), true), nullptr);
}

namespace {

// The signal of the single element of the snippet, and the error it raised.
std::pair<ZvHwSignal, QString> signalOf(const QByteArray &element)
{
    OutsideXmlReader reader(element);
    // The reader starts before the element, so it has to be moved onto it before its attributes
    // can be read.
    reader.readNextStartElement();
    const ZvHwSignal signal = viewhobto::readSignalAttributes(reader, reader.attributes());
    // The error text is fetched after the attributes have been read, because a bad attribute is
    // reported through the reader and not through the returned signal.
    return {signal, reader.errorString()};
}

} // namespace

TEST(SignalAttributes, ReadsTheFiveAttributes)
{
    const QString expected = QStringLiteral("Expected signal attributes");
    struct Case
    {
        const char *element;
        ZvHwSignal signal;
        // Every row with an error still expects a filled signal: numbers that are missing or
        // unreadable become 0 and the other fields keep what was read. The connection index
        // differs, as it is optional: absent or empty gives -1 without an error, while "z" gives 0
        // with one.
        QString error;
    } cases[] = {
        {"<T block=\"tcpwm\" inst=\"2\" signal=\"tr\" wire=\"3\"/>", {"tcpwm", 2, "tr", 3, -1}, {}},
        {"<T block=\"b\" inst=\"0\" signal=\"s\" wire=\"0\" connectionIndex=\"4\"/>", {"b", 0, "s", 0, 4}, {}},
        {"<T block=\"b\" inst=\"-1\" signal=\"s\" wire=\"7\" connectionIndex=\"\"/>", {"b", -1, "s", 7, -1}, {}},
        {"<T block=\"b\" inst=\"x\" signal=\"s\" wire=\"1\"/>", {"b", 0, "s", 1, -1}, expected},
        {"<T block=\"b\" inst=\"1\" signal=\"s\"/>", {"b", 1, "s", 0, -1}, expected},
        {"<T inst=\"1\" signal=\"s\" wire=\"1\"/>", {"", 1, "s", 1, -1}, expected},
        {"<T block=\"b\" inst=\"1\" signal=\"\" wire=\"1\"/>", {"b", 1, "", 1, -1}, expected},
        {"<T block=\"b\" inst=\"1\" signal=\"s\" wire=\"1\" connectionIndex=\"z\"/>", {"b", 1, "s", 1, 0}, expected},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.element);
        const auto [signal, error] = signalOf(c.element);
        EXPECT_EQ(signal, c.signal);
        EXPECT_EQ(error, c.error);
    }

    // The text variant does no checking: absent attributes come back as empty strings, except the
    // connection index, whose default is the text "-1".
    OutsideXmlReader reader("<T signal=\"s\"/>");
    reader.readNextStartElement();
    const viewhobto::ZvHwSignalTexts texts = viewhobto::readSignalAttributeTexts(reader.attributes());
    EXPECT_EQ(texts.block, QString());
    EXPECT_EQ(texts.inst, QString());
    EXPECT_EQ(texts.signal, QStringLiteral("s"));
    EXPECT_EQ(texts.wire, QString());
    EXPECT_EQ(texts.connectionIndex, QStringLiteral("-1"));
}

TEST(SignalAttributes, SignalsKeyHashContainers)
{
    const ZvHwSignal a{"b", 1, "s", 2, -1};
    const ZvHwSignal same{"b", 1, "s", 2, -1};
    // Differs from the first signal in the connection index alone, so the containers below keep
    // two entries only if equality takes that field into account.
    const ZvHwSignal other{"b", 1, "s", 2, 0};
    // Equal signals must hash alike under the same seed, or lookups with an equal copy would miss
    // the stored entry.
    EXPECT_EQ(viewhobto::hashSignal(a, 17), viewhobto::hashSignal(same, 17));
    QHash<ZvHwSignal, int> byQt{{a, 1}, {other, 2}};
    std::unordered_map<ZvHwSignal, int> byStd{{a, 1}, {other, 2}};
    EXPECT_EQ(byQt.value(same), 1);
    // Looked up with the copy and not the inserted object; a missing key would throw here.
    EXPECT_EQ(byStd.at(same), 1);
    EXPECT_EQ(byQt.size(), 2);
}

TEST(DcEnumerations, KeysAndValues)
{
    struct Case
    {
        const char *key;
        // In both number columns, -1 is the value returned for an unknown key and also marks the
        // row as not belonging to that enumeration. Keys are matched with their case, so "in_out"
        // and "Digital" are unknown to both.
        int direction;
        int signalType;
    } cases[] = {
        {"INPUT", 0, -1},  {"OUTPUT", 1, -1}, {"IN_OUT", 2, -1}, {"ANY", 3, -1},     {"ANALOG", -1, 0},
        {"DIGITAL", -1, 1}, {"in_out", -1, -1}, {"Digital", -1, -1}, {"", -1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        // Both flags start as true, so an unknown key passes only if the function really clears
        // its flag.
        bool directionOk = true;
        bool signalTypeOk = true;
        EXPECT_EQ(toDcDirection(QString::fromLatin1(c.key), &directionOk), c.direction);
        EXPECT_EQ(toDcSignalType(QString::fromLatin1(c.key), &signalTypeOk), c.signalType);
        EXPECT_EQ(directionOk, c.direction >= 0);
        EXPECT_EQ(signalTypeOk, c.signalType >= 0);
        if (c.direction >= 0) {
            // Known keys must survive the way back from number to name.
            EXPECT_EQ(dcDirectionName(c.direction), QLatin1String(c.key));
        }
        if (c.signalType >= 0) {
            EXPECT_EQ(dcSignalTypeName(c.signalType), QLatin1String(c.key));
        }
    }
    // Numbers past the last entry (3 for directions, 1 for signal types) give an empty name.
    EXPECT_EQ(dcDirectionName(7), QString());
    EXPECT_EQ(dcSignalTypeName(2), QString());
    EXPECT_STREQ(dcDirectionEnum().name(), "ZvDcDirection");
    EXPECT_TRUE(dcDirectionEnum().isScoped());
    EXPECT_STREQ(dcSignalTypeEnum().name(), "ZvDcSignalType");
    const QMetaEnum registerType = QMetaEnum::fromType<ZvDcRegisterType>();
    EXPECT_EQ(registerType.keyCount(), 2);
    EXPECT_EQ(registerType.keyToValue("ROUTE_ENABLE"), 1);
    EXPECT_STREQ(registerType.valueToKey(0), "UNDEFINED");
}
