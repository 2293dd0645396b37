// The design file: what reads, what is refused with which message, and that
// a save replaces the file whole or leaves it as it was.
#include "tools/tesserad/designxml.h"
#include "tools/tesserad/quotedtext.h"

#include "tests/tools/tesserad/designsizes.h"
#include "support/queryapi/filesizelimit.h"
#include "support/toolkit/outsidefiles.h"
#include "tools/tesserad/helddesignfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>

namespace lvx::standin {
namespace {

// Shared by the round-trip and save tests. Its hint path and one value hold quotes, "&" and angle
// brackets, which must be escaped in an attribute to read back equal, and the second personality
// has no parameters, so an empty list is covered too.
DesignModel sampleDesign()
{
    DesignModel model = DesignModel::withDevices({"PART-1", "PART-2"});
    model.deviceLibraryHintPath = "../libs/dev <1>";
    model.personalities = {
        {"device0", "uart[0]", "uart-1.0", {{"baud", "115200"}, {"name", "a \"quoted\" & <tagged> value"}}},
        {"device1", "gpio[3]", "gpio-2.1", {}},
    };
    return model;
}

QByteArray design(const char* body, const char* rootAttributes = "formatVersion=\"2\"")
{
    return QByteArray("<?xml version=\"1.0\"?>\n<design ") + rootAttributes + ">" + body + "</design>";
}

// A file that cannot be opened gives a marker instead of empty bytes, so a lost file never
// compares equal to an empty one.
QByteArray fileContent(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Goes through memory only. Equality covers the whole model, so a field that the writer drops or
// the reader ignores fails here, provided the sample sets it to something other than its default.
TEST(DesignXml, WrittenDesignReadsBackUnchanged)
{
    const DesignModel model = sampleDesign();
    const Result<DesignModel> read = design_xml::parse(design_xml::serialize(model));
    ASSERT_TRUE(read.ok()) << read.error().toStdString();
    EXPECT_EQ(read.value(), model);
}

// Version 1 still reads and keeps its number rather than being raised to 2. The hint path, the
// personalities list and a device's category may all be absent; the first and last then read as
// empty text.
TEST(DesignXml, ReadsOlderFormatAndOptionalParts)
{
    const Result<DesignModel> read = design_xml::parse(design(
        "<devices><device id=\"d\" mpn=\"M\"/></devices>", "formatVersion=\"1\""));
    ASSERT_TRUE(read.ok()) << read.error().toStdString();
    EXPECT_EQ(read.value().formatVersion, 1);
    EXPECT_TRUE(read.value().deviceLibraryHintPath.isEmpty());
    ASSERT_EQ(read.value().devices.size(), 1);
    EXPECT_EQ(read.value().devices[0], (DesignDevice{"d", "M", ""}));
}

TEST(DesignXml, RefusesWhatItWouldNotWriteBack)
{
    struct Case
    {
        const char* name;
        QByteArray text;
        // Only a part of the message is matched, so the position that comes with it need not be
        // spelled out in each case.
        const char* messagePart;
    };
    // Most cases break one rule in a text that is otherwise complete, so the expected words point
    // to that rule. The two personalities at one location differ in template ("t" and "u"), which
    // shows that device and location alone make the clash. In the document type case the
    // declaration takes 21 characters and the text up to "[" another 18, which gives column 39:
    // the reader stops at the bracket, before the entity is declared or used.
    const Case cases[] = {
        {"empty file", "", "Premature end of document"},
        {"not XML", "design", "line 1"},
        {"unclosed", "<design formatVersion=\"2\"><devices>", "line 1"},
        {"other root", "<project formatVersion=\"2\"/>", "root element is <project>"},
        {"no version", design("", "device_library_hint_path=\"x\""), "non-empty \"formatVersion\""},
        {"version text", design("", "formatVersion=\"two\""), "\"two\" is not a format version"},
        {"version zero", design("", "formatVersion=\"0\""), "\"0\" is not a format version"},
        {"newer version", design("", "formatVersion=\"3\""), "format version 3 is newer"},
        {"unknown root attribute", design("", "formatVersion=\"2\" extra=\"1\""), "unexpected attribute \"extra\""},
        {"unknown element", design("<notes/>"), "unexpected element <notes>"},
        {"devices twice", design("<devices/><devices/>"), "unexpected element <devices>"},
        {"device without mpn", design("<devices><device id=\"d\"/></devices>"), "non-empty \"mpn\""},
        {"device with child", design("<devices><device id=\"d\" mpn=\"M\"><x/></device></devices>"),
         "unexpected element <x>"},
        {"duplicate device id",
         design("<devices><device id=\"d\" mpn=\"M\"/><device id=\"d\" mpn=\"N\"/></devices>"),
         "device id \"d\" is used twice"},
        {"unknown device",
         design("<devices/><personalities><personality device=\"x\" location=\"l\" template=\"t\"/>"
                "</personalities>"),
         "names the unknown device \"x\""},
        {"two personalities at one location",
         design("<devices><device id=\"d\" mpn=\"M\"/></devices><personalities>"
                "<personality device=\"d\" location=\"l\" template=\"t\"/>"
                "<personality device=\"d\" location=\"l\" template=\"u\"/></personalities>"),
         "holds two personalities"},
        {"parameter twice",
         design("<devices><device id=\"d\" mpn=\"M\"/></devices><personalities>"
                "<personality device=\"d\" location=\"l\" template=\"t\">"
                "<param id=\"p\" value=\"1\"/><param id=\"p\" value=\"2\"/></personality></personalities>"),
         "parameter \"p\" is set twice"},
        {"text content", design("hello"), "unexpected text \"hello\""},
        {"document type declaration",
         "<?xml version=\"1.0\"?><!DOCTYPE design [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
         "<design formatVersion=\"2\"><devices><device id=\"&x;\" mpn=\"M\"/></devices></design>",
         "line 1, column 39: A document type with declarations of its own is not allowed."},
        {"document type without declarations",
         "<?xml version=\"1.0\"?><!DOCTYPE design SYSTEM \"design.dtd\"><design formatVersion=\"2\"/>",
         "document type declarations are not accepted"},
        {"undeclared entity", design("<devices><device id=\"&x;\" mpn=\"M\"/></devices>"), "line 2"},
        {"second root", design("") + "<design formatVersion=\"2\"/>", "line 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<DesignModel> read = design_xml::parse(c.text);
        ASSERT_FALSE(read.ok());
        EXPECT_TRUE(read.error().contains(c.messagePart)) << read.error().toStdString();
    }
}

// Outside text a refusal quotes (a text node, a value, an id) is cut to its
// first letters: a message about a file of a megabyte stays a line, and so
// does the server's log line that carries it.
TEST(DesignXml, RefusalsQuoteOutsideTextCutShort)
{
    // Far longer than a quotation may be, so a message that carried it whole would fail the length
    // check by a wide margin.
    const QByteArray longText(900'000, 'x');
    struct Case
    {
        const char* name;
        QByteArray text;
        // The words that lead up to the quotation. They are looked for anywhere in the message,
        // since a position may come before them.
        const char* messageStart;
    };
    const Case cases[] = {
        {"text content", design(longText.constData()), "unexpected text \""},
        {"version", design("", ("formatVersion=\"" + longText + "\"").constData()), "\""},
        {"device id twice",
         design(("<devices><device id=\"" + longText + "\" mpn=\"M\"/><device id=\"" + longText
                 + "\" mpn=\"N\"/></devices>")
                    .constData()),
         "the device id \""},
        {"unknown device",
         design(("<devices/><personalities><personality device=\"" + longText
                 + "\" location=\"l\" template=\"t\"/></personalities>")
                    .constData()),
         "the personality at \"l\" names the unknown device \""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<DesignModel> read = design_xml::parse(c.text);
        ASSERT_FALSE(read.ok());
        // The bound leaves room for two cut quotations and 100 letters of wording. The failure
        // output is cut as well, so that a broken cut does not flood the test log.
        EXPECT_LT(read.error().size(), 2 * kMostQuotedLetters + 100) << read.error().left(300).toStdString();
        // U+2026, the ellipsis, is the mark that something was left out.
        EXPECT_TRUE(read.error().contains(QString(QChar(0x2026)))) << read.error().left(300).toStdString();
        EXPECT_TRUE(read.error().contains(c.messageStart)) << read.error().left(300).toStdString();
    }
    // Short text is quoted whole, and a letter outside the basic plane is
    // never cut in two.
    EXPECT_EQ(quoted(u"short"), "short");
    // The emoji takes two UTF-16 units, the first of them in the last place a quotation has. A
    // plain cut at kMostQuotedLetters would keep half of the pair, so the expected text stops one
    // letter earlier, at kMostQuotedLetters - 1, and then has the ellipsis.
    const QString emoji = QString(kMostQuotedLetters - 1, 'a') + QString::fromUtf8("\xf0\x9f\x98\x80") + "b";
    EXPECT_EQ(quoted(emoji), QString(kMostQuotedLetters - 1, 'a') + QChar(0x2026));
}

TEST(DesignXml, ReadFileNamesTheFileInItsMessages)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("bad.norda");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Well-formed XML without the required formatVersion, so the file opens and the refusal comes
    // from the parser. The message must then have the path in front and the parser's position
    // after it.
    file.write("<design/>");
    // Closing flushes the buffered text to disk before the reader opens the same path.
    file.close();

    const Result<DesignModel> bad = design_xml::readFile(path);
    ASSERT_FALSE(bad.ok());
    EXPECT_TRUE(bad.error().startsWith(QStringLiteral("The design file \"%1\" is not a valid design: line 1").arg(path)))
        << bad.error().toStdString();

    const Result<DesignModel> missing = design_xml::readFile(dir.filePath("missing.norda"));
    ASSERT_FALSE(missing.ok());
    EXPECT_TRUE(missing.error().contains("cannot be opened")) << missing.error().toStdString();
}

// A design is read only from a regular file, so that a device never feeds
// the reader and a pipe never blocks it; the design next to them reads.
TEST(DesignXml, ReadFileRefusesWhatIsNoRegularFile)
{
    using lvxtest::OutsideFile;
    struct Case
    {
        const char* name;
        OutsideFile kind;
    } cases[] = {
        // The device first: read as a file, it never ends, where the pipe
        // would block.
        {"a link to a device", OutsideFile::LinkToDevZero},
        {"a named pipe", OutsideFile::NamedPipe},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = lvxtest::placeOutsideFile(dir.filePath(QString::fromLatin1(c.name) + ".norda"), c.kind);
        const Result<DesignModel> read = design_xml::readFile(path);
        // A reader that took either kind for a file would hang here instead of failing, so a test
        // that never ends points to this check.
        ASSERT_FALSE(read.ok());
        EXPECT_EQ(read.error(), QStringLiteral("The design file \"%1\" cannot be opened: not a regular file").arg(path));
    }
    const QString next = dir.filePath("next.norda");
    ASSERT_EQ(design_xml::writeFile(next, sampleDesign()), QString());
    const Result<DesignModel> read = design_xml::readFile(next);
    ASSERT_TRUE(read.ok()) << read.error().toStdString();
    EXPECT_EQ(read.value(), sampleDesign());
}

TEST(DesignXml, SaveReplacesTheFileOnlyWhenComplete)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("app.norda");
    // writeFile returns the error text, and an empty string means the design was saved.
    ASSERT_EQ(design_xml::writeFile(path, DesignModel::withDevices({"OLD"})), QString());
    const QByteArray before = fileContent(path);

    // Until the commit, the design on disk is the old one.
    QByteArray seenBeforeCommit;
    const DesignModel model = sampleDesign();
    // The callback runs after the new design has been prepared but before it takes the file's
    // name, the one moment when a writer that changed the file in place would show.
    ASSERT_EQ(design_xml::writeFile(path, model, [&] { seenBeforeCommit = fileContent(path); }), QString());
    // Also fails if the callback was never called, as the bytes seen would still be empty.
    EXPECT_EQ(seenBeforeCommit, before);

    const Result<DesignModel> read = design_xml::readFile(path);
    ASSERT_TRUE(read.ok()) << read.error().toStdString();
    EXPECT_EQ(read.value(), model);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"app.norda"});
}

TEST(DesignXml, SaveCutShortKeepsTheOldFileAndNamesTheCause)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("app.norda");
    ASSERT_EQ(design_xml::writeFile(path, DesignModel::withDevices({"OLD"})), QString());
    const QByteArray before = fileContent(path);

    // Each name has at least 6 letters, so the 2000 names alone come to over 12,000 bytes, well
    // past the limit of 1024 set below.
    QStringList parts;
    for (int i = 0; i < 2000; ++i)
        parts.append(QStringLiteral("PART-%1").arg(i));
    // Declared outside the block so that the limit has ended before the checks run.
    QString error;
    {
        lvxtest::FileSizeLimit limit(1024); // as a full disk would
        ASSERT_TRUE(limit.isSet());
        error = design_xml::writeFile(path, DesignModel::withDevices(parts));
    }
    EXPECT_EQ(error.toStdString(), "The design file \"" + path.toStdString() + "\" cannot be written: "
                                       + std::strerror(EFBIG));
    EXPECT_EQ(fileContent(path), before);
    // Hidden entries are listed too, so a temporary file left by the failed save would be seen.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"app.norda"});
}

TEST(DesignXml, SaveIntoMissingFolderFailsAndCreatesNothing)
{
    QTemporaryDir dir;
    const QString error = design_xml::writeFile(dir.filePath("no/such/app.norda"), sampleDesign());
    EXPECT_TRUE(error.contains("cannot be written")) << error.toStdString();
    // The missing parent folders must not be made either, hence the listing of all entries and not
    // just files.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

// Each writer of a design at its reader's limits, one under, at and one
// past them: what it writes reads back, and past them nothing is written,
// the old file stays and the refusal names the file and the limit.
TEST(DesignXml, TheWritersStayWithinTheReader)
{
    using namespace designsizes;
    using varentek::lvx::lvxqueryapi::OutsideCost;
    // For bytes this is the lower of the general limit and the one for design documents; for
    // elements it is the general limit alone.
    const qint64 bytes = readerCap(OutsideCost::Bytes);
    const qint64 elements = readerCap(OutsideCost::Elements);
    struct Case
    {
        const char* what;
        // A function rather than a model, so that these large designs are built one at a time,
        // when their case runs.
        std::function<DesignModel()> design;
        qint64 limit; // named in the refusal
        bool written;
    };
    // The byte cases pad the parameter values until the written text has exactly the wanted size.
    // The element cases count five fixed elements and fill up with parameters: 100 elements would
    // be 95 parameters, and one element more is one parameter more.
    const Case cases[] = {
        {"a byte under the bytes", [&] { return designWrittenAs(bytes - 1); }, bytes, true},
        {"at the bytes", [&] { return designWrittenAs(bytes); }, bytes, true},
        {"a byte past the bytes", [&] { return designWrittenAs(bytes + 1); }, bytes, false},
        {"at the elements", [&] { return designOfElements(elements); }, elements, true},
        {"an element past them", [&] { return designOfElements(elements + 1); }, elements, false},
    };
    struct Writer
    {
        const char* what;
        std::function<QString(const QString& path, const DesignModel& model)> write;
    };
    const Writer writers[] = {
        {"the file writer", [](const QString& path, const DesignModel& model) {
             return design_xml::writeFile(path, model);
         }},
        {"the held file's save", [](const QString& path, const DesignModel& model) {
             // The held file is read before it is written. Should that read fail, "not read"
             // matches neither the empty text of a save nor the start of a refusal, so the case
             // fails either way.
             HeldDesignFile held(path);
             return held.read().ok() ? held.write(model) : QStringLiteral("not read");
         }},
    };
    for (const Case& c : cases) {
        const DesignModel model = c.design();
        for (const Writer& writer : writers) {
            SCOPED_TRACE(testing::Message() << c.what << ", " << writer.what);
            // A new folder for each writer, so nothing the previous one left can pass for this
            // one's result.
            QTemporaryDir dir;
            const QString path = dir.filePath("app.norda");
            ASSERT_EQ(design_xml::writeFile(path, DesignModel::withDevices({"OLD"})), QString());
            const QByteArray before = fileContent(path);

            const QString error = writer.write(path, model);

            if (c.written) {
                // Equal only when there is no error at all; the cut just keeps the output short.
                EXPECT_EQ(error.left(400).toStdString(), "");
                const Result<DesignModel> read = design_xml::readFile(path);
                ASSERT_TRUE(read.ok()) << read.error().left(300).toStdString();
                EXPECT_EQ(read.value(), model);
            } else {
                EXPECT_TRUE(error.startsWith(QStringLiteral("The design file \"%1\" was not saved").arg(path)))
                    << error.toStdString();
                // The refusal must name the limit and not the design's own size: for a design of
                // `bytes + 1` bytes the number is `bytes`.
                EXPECT_TRUE(error.contains(QStringLiteral(" than the %1 allowed").arg(c.limit)))
                    << error.toStdString();
                EXPECT_EQ(fileContent(path), before);
            }
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"app.norda"});
        }
    }
}

} // namespace
} // namespace lvx::standin
