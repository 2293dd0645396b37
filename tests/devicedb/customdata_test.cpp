#include "devicechain.h"
#include "devicedbfixtures.h"

#include "devicedb/catalog/customdata.h"
#include "devicedb/catalog/dcdevice.h"
#include "queryapi/outsidedocumentbudget.h"
#include "queryapi/outsidexmlreader.h"
#include "tests/support/toolkit/outsidefiles.h"
#include "tests/support/toolkit/packeddatafile.h"
#include "toolkit/datafilereader.h"

#include <QFile>
#include <QXmlStreamReader>

#include <functional>

#include <gtest/gtest.h>

using namespace norda::config_toolkit::devicedb;
using devicedbtest::DeviceChain;

namespace {

// '<path>[@key="<key>"]'.
QString keyed(const QString &path, const char *key)
{
    return QStringLiteral("%1[@key=\"%2\"]").arg(path, QString::fromLatin1(key));
}

} // namespace

TEST(CustomData, KeyedElementsOfOneFile)
{
    struct Case
    {
        const char *name;
        QByteArray document;
        QMap<QString, QString> values;
        QMap<QString, QStringList> lists;
        QStringList log;
    };
    const QString item = QStringLiteral("/Item");
    const QString sub = keyed(item, "a") + QStringLiteral("/Sub");
    const Case cases[] = {
        {"siblings with two keys", "<Root><Item key=\"a\" size=\"1\"/><Item key=\"b\" size=\"2\" kind=\"x\"/></Root>",
         {{keyed(item, "a") + "/@size", "1"}, {keyed(item, "b") + "/@size", "2"}, {keyed(item, "b") + "/@kind", "x"}},
         {{item, {"a", "b"}}},
         {}},
        {"the same key twice", "<Root><Item key=\"a\" size=\"1\"/><Item key=\"a\" size=\"2\"/></Root>",
         {{keyed(item, "a") + "/@size", "1"}},
         {{item, {"a", "a"}}},
         {"Multiple elements had the key a."}},
        {"an element without key hides its subtree",
         "<Root><Group><Item key=\"a\" size=\"1\"/></Group><Item key=\"b\"/></Root>", {}, {{item, {"b"}}},
         {"Element 'Group' did not have a 'key' attribute."}},
        {"nested duplicates are merged without a message",
         "<Root><Item key=\"a\" v=\"1\"><Sub key=\"b\" w=\"1\"/></Item>"
         "<Item key=\"a\" v=\"2\"><Sub key=\"b\" w=\"2\"/></Item></Root>",
         {{keyed(item, "a") + "/@v", "1"}, {keyed(sub, "b") + "/@w", "1"}},
         {{item, {"a", "a"}}, {sub, {"b", "b"}}},
         {"Multiple elements had the key a."}},
        {"a key repeated within a nested level",
         "<Root><Item key=\"a\"><Sub key=\"b\" w=\"1\"/><Sub key=\"b\" w=\"2\"/></Item></Root>",
         {{keyed(sub, "b") + "/@w", "1"}},
         {{item, {"a"}}, {sub, {"b", "b"}}},
         {"Multiple elements had the key b."}},
        {"a repeated parent, then a key repeated below it",
         "<Root><Item key=\"a\"><Sub key=\"b\" w=\"1\"/></Item>"
         "<Item key=\"a\"><Sub key=\"b\" w=\"2\"/><Sub key=\"b\" w=\"3\"/></Item></Root>",
         {{keyed(sub, "b") + "/@w", "1"}},
         {{item, {"a", "a"}}, {sub, {"b", "b", "b"}}},
         {"Multiple elements had the key b."}},
        {"a root with attributes only", "<Root key=\"r\" size=\"1\"/>", {}, {}, {}},
        {"text is ignored, a stream error ends the reading",
         "<Root><Item key=\"a\">text<Sub key=\"b\" w=\"1\"/></Item><Item key=\"c\" v=\"1\"></Root>",
         {{keyed(sub, "b") + "/@w", "1"}, {keyed(item, "c") + "/@v", "1"}},
         {{item, {"a", "c"}}, {sub, {"b"}}},
         {}},
        {"an empty key is a key", "<Root><Item key=\"\" size=\"1\"/></Root>", {{keyed(item, "") + "/@size", "1"}},
         {{item, {""}}}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        devicedbtest::DevelopmentLog log;
        OutsideXmlReader reader(c.document);
        ASSERT_TRUE(reader.readNextStartElement());
        const ZvCustomData data = readKeyedXmlElements(reader, QString());
        EXPECT_EQ(data.values, c.values);
        EXPECT_EQ(data.lists, c.lists);
        EXPECT_EQ(log.texts(), c.log);
    }
}

TEST(CustomData, FilesOfAList)
{
    lvx_test::TempTree tree;
    const QString first = tree.writeFile(QStringLiteral("first.xml"), "<Root><Item key=\"a\" v=\"first\"/></Root>");
    const QString second = tree.writeFile(QStringLiteral("second.xml"),
                                          lvxtest::packDataFile("<Root><Item key=\"a\" v=\"second\" w=\"2\"/></Root>"));
    const QString empty = tree.writeFile(QStringLiteral("empty.xml"), "");
    const QString missing = tree.path(QStringLiteral("missing.xml"));
    const QString garbled = tree.writeFile(QStringLiteral("garbled.xml"),
                                           QByteArray(varentek::lvx::shared_toolkit::dataFileMarker) + "not gzip");

    ZvCustomData data;
    data.values.insert(QStringLiteral("stale"), QStringLiteral("x"));
    devicedbtest::DevelopmentLog log;
    data.readCustomDataFiles({missing, first, empty, second});
    const QString path = keyed(QStringLiteral("/Item"), "a");
    EXPECT_EQ(data.values, (QMap<QString, QString>{{path + "/@v", "first"}, {path + "/@w", "2"}}));
    EXPECT_EQ(data.lists, (QMap<QString, QStringList>{{QStringLiteral("/Item"), {"a", "a"}}}));
    EXPECT_EQ(log.texts(), (QStringList{QStringLiteral("Cannot open file '%1'.").arg(missing),
                                        QStringLiteral("File %1 had no contents.").arg(empty),
                                        QStringLiteral("Multiple entries found in incompatible locations with lookup "
                                                       "string '%1'.")
                                            .arg(path + "/@v")}));
    // The data-file reader's own message, for a file it cannot unpack.
    devicedbtest::DevelopmentLog garbledLog;
    data.readCustomDataFiles({garbled});
    EXPECT_TRUE(data.values.isEmpty());
    EXPECT_EQ(garbledLog.texts(), QStringList{QStringLiteral("File failed to decompress.")});
}

// A view may name one file under many names: it is read once, with no
// message, however many names it has.
TEST(CustomData, AFileNamedManyTimesIsReadOnce)
{
    lvx_test::TempTree tree;
    const QString file = tree.writeFile(QStringLiteral("data/one.xml"), "<Root><Item key=\"a\" v=\"1\"/></Root>");
    tree.makeDir(QStringLiteral("data/sub"));
    const QString link = tree.path(QStringLiteral("link.xml"));
    ASSERT_TRUE(QFile::link(file, link));
    QStringList names{file, tree.path(QStringLiteral("data/./one.xml")), tree.path(QStringLiteral("data/sub/../one.xml")),
                      tree.path(QStringLiteral("data//one.xml")), link};
    while (names.size() <= 2 * mostCustomDataFiles)
        names.append(names);
    const QString other = tree.writeFile(QStringLiteral("other.xml"), "<Root><Item key=\"b\" v=\"2\"/></Root>");
    names.append(other);

    devicedbtest::DevelopmentLog log;
    ZvCustomData data;
    data.readCustomDataFiles(names);
    EXPECT_EQ(data.values, (QMap<QString, QString>{{keyed(QStringLiteral("/Item"), "a") + "/@v", "1"},
                                                   {keyed(QStringLiteral("/Item"), "b") + "/@v", "2"}}));
    EXPECT_EQ(data.lists, (QMap<QString, QStringList>{{QStringLiteral("/Item"), {"a", "b"}}}));
    EXPECT_TRUE(log.texts().isEmpty()) << log.texts().join(u'\n').toStdString();
}

// The files of one view together are read within a bound: past it, the
// file that would pass it and those after it are left unread, with a
// message naming the first of them and the bound; what came before stays.
TEST(CustomData, AViewsFilesTogetherAreBounded)
{
    namespace queryapi = varentek::lvx::lvxqueryapi;
    const qint64 partFileBytes = queryapi::OutsideDocumentLimits::partFile()[queryapi::OutsideCost::Bytes];
    // Text is read and ignored: a file of two thirds of a part file's bytes.
    const auto large = [partFileBytes](const char *key) {
        return "<Root><Item key=\"" + QByteArray(key) + "\" v=\"1\"/>" + QByteArray(partFileBytes * 2 / 3, 'x')
               + "</Root>";
    };
    // An element under a keyed one, forming three fifths of the paths'
    // characters one reading may form: a long key, repeated in the lookup
    // path of each of its attributes.
    const auto longPaths = [](qsizetype i) {
        QByteArray element = "<Sub key=\"" + QByteArray(10'000, 'k') + '"';
        for (int a = 0; a < 60; ++a)
            element += " a" + QByteArray::number(a) + "=\"1\"";
        return "<Root><Item key=\"" + QByteArray::number(i) + "\">" + element + "/></Item></Root>";
    };
    struct Case
    {
        const char *name;
        qsizetype files;
        std::function<QByteArray(qsizetype)> content;
        qsizetype read;
        qsizetype firstUnread;
        QString message; // %1: that file
    } cases[] = {
        {"more files than a view may name", mostCustomDataFiles + 2,
         [](qsizetype i) { return "<Root><Item key=\"" + QByteArray::number(i) + "\" v=\"1\"/></Root>"; },
         mostCustomDataFiles, mostCustomDataFiles,
         QStringLiteral("Custom data file '%1' and the files after it were not read: one view's custom data is at "
                        "most %2 files.")
             .arg(QStringLiteral("%1"), QString::number(mostCustomDataFiles))},
        {"more bytes than one part file", 3, [&large](qsizetype i) { return large(QByteArray::number(i)); }, 1, 2,
         QStringLiteral("Custom data file '%1' and the files after it were not read: one view's custom data files "
                        "together hold more than %2 bytes, the most one part file may.")
             .arg(QStringLiteral("%1"), QString::number(partFileBytes))},
        // The second file's long element passes the limit: what came before
        // it stays.
        {"more path characters than one reading", 3, longPaths, 2, 2,
         QStringLiteral("Custom data file '%1' and the files after it were not read: one view's custom data files "
                        "together form paths of more than %2 characters.")
             .arg(QStringLiteral("%1"), QString::number(customDataPathCharacterLimit))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lvx_test::TempTree tree;
        QStringList names;
        for (qsizetype i = 0; i < c.files; ++i)
            names.append(tree.writeFile(QStringLiteral("f%1.xml").arg(i), c.content(i)));
        devicedbtest::DevelopmentLog log;
        ZvCustomData data;
        data.readCustomDataFiles(names);
        QStringList keys;
        for (qsizetype i = 0; i < c.read; ++i)
            keys.append(QString::number(i));
        EXPECT_EQ(data.lists.value(QStringLiteral("/Item")), keys);
        ASSERT_FALSE(log.texts().isEmpty());
        EXPECT_EQ(log.texts().last(), c.message.arg(names.at(c.firstUnread)))
            << log.texts().join(u'\n').toStdString();
    }
}

TEST(CustomData, DeviceCombinesItsChains)
{
    DeviceChain chain;
    chain.file(QStringLiteral("fam/hobto/family.xml"), "<Root><Item key=\"a\" v=\"hobto\"/></Root>");
    chain.file(QStringLiteral("fam/D/hobto/own.xml"), "<Root><Item key=\"own\" v=\"1\"/></Root>");
    chain.file(QStringLiteral("fam/studio/studio.xml"), "<Root><Item key=\"a\" v=\"studio\" s=\"1\"/></Root>");
    chain.hobto(QStringLiteral("fam"), "<CustomData location=\"family.xml\"/>");
    chain.hobto(QStringLiteral("fam/D"), "<CustomData location=\"own.xml\"/>");
    chain.studio(QStringLiteral("fam"), "<CustomData location=\"studio.xml\"/>");

    const QString path = keyed(QStringLiteral("/Item"), "a");
    const ZvDcDevice &d = chain.device(QStringLiteral("D"));
    {
        devicedbtest::DevelopmentLog log;
        EXPECT_EQ(d.customDataValues(), (QMap<QString, QString>{{path + "/@v", "hobto"}, {path + "/@s", "1"}}));
        EXPECT_EQ(log.texts(), QStringList{QStringLiteral("Multiple entries found in incompatible locations with lookup "
                                                          "string '%1'.")
                                               .arg(path + "/@v")});
    }
    // The last hobto view with a list gives the hobto set; its keys come first.
    EXPECT_EQ(d.customDataLists(), (QMap<QString, QStringList>{{QStringLiteral("/Item"), {"a", "a"}}}));
    EXPECT_EQ(&d.customDataValues(), &d.customDataValues());
}

TEST(CustomData, AFailingLastListEmptiesTheHobtoSet)
{
    DeviceChain chain;
    chain.file(QStringLiteral("fam/D/hobto/own.xml"), "<Root><Item key=\"own\" v=\"1\"/></Root>");
    chain.hobto(QStringLiteral("fam/D"), "<CustomData location=\"own.xml\"/>");
    chain.hobto(QStringLiteral("fam"), "<CustomData location=\"gone.xml\"/>");
    const ZvDcDevice &d = chain.device(QStringLiteral("D"));
    EXPECT_TRUE(d.customDataLists().isEmpty());
    EXPECT_TRUE(d.customDataValues().isEmpty());
}

// Each level of keyed elements lengthens every path below it, so the
// nesting is limited: a file at the limit reads whole, one past it ends
// with a message naming the file and the limit, keeping what came before.
TEST(CustomData, NestingIsLimited)
{
    const auto nested = [](int depth) {
        QByteArray text = "<Root>";
        for (int i = 0; i < depth; ++i)
            text += "<a key=\"k\" v=\"" + QByteArray::number(i) + "\">";
        for (int i = 0; i < depth; ++i)
            text += "</a>";
        return text + "</Root>";
    };
    struct Case
    {
        const char *name;
        int depth;
        bool limited;
    } cases[] = {
        {"at the limit", customDataDepthLimit, false},
        {"one past it", customDataDepthLimit + 1, true},
        {"far past it", 3 * customDataDepthLimit, true},
    };
    lvx_test::TempTree tree;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = tree.writeFile(QStringLiteral("deep.xml"), nested(c.depth));
        devicedbtest::DevelopmentLog log;
        ZvCustomData data;
        data.readCustomDataFiles({path});
        // One value and one list per level read.
        EXPECT_EQ(data.values.size(), customDataDepthLimit);
        EXPECT_EQ(data.lists.size(), customDataDepthLimit);
        QString deepest;
        for (int i = 0; i < customDataDepthLimit; ++i)
            deepest += QStringLiteral("/a[@key=\"k\"]");
        EXPECT_EQ(data.values.value(deepest + QStringLiteral("/@v")), QString::number(customDataDepthLimit - 1));
        if (!c.limited) {
            EXPECT_TRUE(log.texts().isEmpty()) << log.texts().join(u'\n').toStdString();
            continue;
        }
        ASSERT_EQ(log.texts().size(), 1);
        EXPECT_TRUE(log.texts().first().startsWith(path + QStringLiteral("(1,")));
        EXPECT_TRUE(log.texts().first().endsWith(
            QStringLiteral("): Custom data nests deeper than %1 levels.").arg(customDataDepthLimit)))
            << log.texts().first().toStdString();
    }
}

// Custom data files come from outside: each is opened only as a regular file
// and checked before it is read. A refused one is logged and skipped, and
// the file after it still reads.
TEST(CustomData, OutsideFilesThatAreNoDocumentsOrGrowWithoutBoundAreSkipped)
{
    using lvxtest::OutsideFile;
    struct Case
    {
        const char *name;
        OutsideFile kind;
        QString unopened; // %1: the path; empty: a refused document
        QString refusal;
    } cases[] = {
        // The device first: read as a file, it ends in a failure, where the
        // pipe would block.
        {"a link to a device", OutsideFile::LinkToDevZero, "Cannot read '%1': not a regular file", {}},
        {"a named pipe", OutsideFile::NamedPipe, "Cannot read '%1': not a regular file", {}},
        {"declared entities", OutsideFile::DeclaredEntity, {}, "A document type with declarations of its own is not allowed."},
        {"deep nesting", OutsideFile::DeepNesting, {}, "Elements are nested deeper than 256 levels."},
        {"declared attributes", OutsideFile::DeclaredAttributes, {}, "A document type with declarations of its own is not allowed."},
        {"many attributes", OutsideFile::ManyAttributes, {}, "An element has more than 64 attributes."},
    };
    lvx_test::TempTree tree;
    const QByteArray document = "<Root><Item key=\"a\" size=\"1\"></Item></Root>";
    const QString next = tree.writeFile(QStringLiteral("next.xml"), "<Root><Item key=\"b\" size=\"2\"/></Root>");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = lvxtest::placeOutsideFile(
            tree.path(QString::fromLatin1(c.name) + QStringLiteral(".xml")), c.kind, document);
        devicedbtest::DevelopmentLog log;
        ZvCustomData data;
        data.readCustomDataFiles({path, next});
        EXPECT_EQ(data.values, (QMap<QString, QString>{{keyed(QStringLiteral("/Item"), "b") + "/@size", "2"}}));
        EXPECT_EQ(data.lists, (QMap<QString, QStringList>{{QStringLiteral("/Item"), {"b"}}}));
        const QStringList texts = log.texts();
        ASSERT_FALSE(texts.isEmpty());
        // A refused document is read up to the refused token: what its
        // reader said of the elements before it comes first.
        if (c.unopened.isEmpty()) {
            EXPECT_TRUE(devicedbtest::isRefusal(texts.last(), path, c.refusal));
        } else {
            ASSERT_EQ(texts.size(), 1) << texts.join(u'\n').toStdString();
            EXPECT_EQ(texts.first(), c.unopened.arg(path));
        }
    }
}

// Every path repeats the keys of all its ancestors, so long keys nested deep
// form paths far longer than the file, and a packed file far smaller still.
// The characters of all paths that a file's elements form (element path,
// keyed path, a lookup path per attribute) are limited: the element that
// would pass the limit ends the reading with a message, and everything
// before it is kept.
TEST(CustomData, PathCharactersAreLimited)
{
    constexpr int depth = 8;
    constexpr int leaves = 100;
    const QByteArray key(4000, 'k');
    QByteArray document = "<Root>";
    for (int i = 0; i < depth; ++i)
        document += "<a key=\"" + key + "\" v=\"" + QByteArray::number(i) + "\">";
    for (int j = 0; j < leaves; ++j)
        document += "<b key=\"" + QByteArray::number(j) + "\" w=\"" + QByteArray::number(j) + "\"/>";
    for (int i = 0; i < depth; ++i)
        document += "</a>";
    document += "</Root>";

    // What the levels and each leaf form, and so how many leaves fit.
    const auto formedBy = [](qsizetype prefix, qsizetype key) {
        const qsizetype elementPath = prefix + 2; // "/a"
        const qsizetype keyedPath = elementPath + 9 + key; // '[@key="' key '"]'
        return elementPath + keyedPath + keyedPath + 3; // "/@v"
    };
    const QString prefix = QStringLiteral("/a[@key=\"%1\"]").arg(QString::fromLatin1(key)).repeated(depth);
    qsizetype formed = 0;
    for (int i = 0; i < depth; ++i)
        formed += formedBy(i * prefix.size() / depth, key.size());
    int fitting = 0;
    while (fitting < leaves && formed + formedBy(prefix.size(), QString::number(fitting).size())
                                   <= customDataPathCharacterLimit)
        formed += formedBy(prefix.size(), QString::number(fitting++).size());
    ASSERT_GT(fitting, 0);
    ASSERT_LT(fitting, leaves);

    struct Case
    {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"plain", document},
        {"packed", lvxtest::packDataFile(document)},
    };
    lvx_test::TempTree tree;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = tree.writeFile(QStringLiteral("long.xml"), c.bytes);
        devicedbtest::DevelopmentLog log;
        ZvCustomData data;
        data.readCustomDataFiles({path});
        // Every level and the leaves that fit, in reading order.
        EXPECT_EQ(data.values.size(), depth + fitting);
        for (int j = 0; j < leaves; ++j) {
            const QString leaf = keyed(prefix + QStringLiteral("/b"), QByteArray::number(j).constData()) + "/@w";
            EXPECT_EQ(data.values.contains(leaf), j < fitting) << j;
        }
        EXPECT_EQ(data.values.value(prefix + QStringLiteral("/@v")), QString::number(depth - 1));
        EXPECT_EQ(data.lists.value(prefix + QStringLiteral("/b")).size(), fitting);
        ASSERT_EQ(log.texts().size(), 1) << log.texts().join(u'\n').toStdString();
        EXPECT_TRUE(log.texts().first().startsWith(path + QStringLiteral("(1,")));
        EXPECT_TRUE(log.texts().first().endsWith(
            QStringLiteral("): Custom data paths exceed %1 characters.").arg(customDataPathCharacterLimit)))
            << log.texts().first().toStdString();
    }
}
