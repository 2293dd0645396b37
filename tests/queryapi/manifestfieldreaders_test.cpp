/*
 * Checks the readers that a manifest parser uses for single fields, attributes and name lookups,
 * without running a whole parse. A test loads a small XML text, hands the element to one reader
 * and compares the value, the exception and the errors that the parser collected. Two kinds of
 * failure are kept apart: required elements record an error and then throw, while unusable
 * attributes fall back to a value, in some cases with an error or warning. The parser gathers
 * errors over its lifetime, so tests either clear them per case or check the sum at the end.
 */
#include "queryapi/manifests/manifestparser.h"

#include "queryapi/queryapierror.h"
#include "support/queryapi/errorlines.h"
#include "support/queryapi/manifestbuilders.h"
#include "support/queryapi/parsersteps.h"

#include <gtest/gtest.h>

#include <QDomDocument>

#include <functional>
#include <stdexcept>

using namespace varentek::lvx::lvxqueryapi;

namespace {

const QString readerUrl = QStringLiteral("https://example.com/manifests/readers.xml");

// "[url: ..., line: N]" of the readers' manifest.
QString at(int line)
{
    return QStringLiteral(" [url: %1, line: %2]").arg(readerUrl).arg(line);
}

// Every test gets a fresh parser and document. The elements come from load() and not from the
// parser's own content, which is empty here; the parser supplies only the rules, the address used
// in messages and the error list.
class FieldReaderTest : public ::testing::Test
{
protected:
    // The root element of `xml`, read with line numbers.
    QDomElement load(const char *xml)
    {
        // Namespace processing is off, so names are taken as written. The document is a member
        // because the returned element belongs to it, and since each call replaces its content,
        // elements from an earlier load should not be used after the next one.
        QString message;
        EXPECT_TRUE(document.setContent(QByteArray(xml), false, &message)) << message.toStdString();
        return document.documentElement();
    }

    QDomDocument document;
    ManifestParser parser{lvxtest::manifestTestLogger(), QUrl(readerUrl), QByteArray(), 0, {}, {},
                          onlineMode, nullptr};
};

// The exception text is the same for an empty and a missing field; only the recorded error tells
// them apart. An empty field is reported at its own line, a missing one at the line of its parent,
// as it has none itself. Optional fields give an empty text in both situations and record nothing.
TEST_F(FieldReaderTest, ReadFieldTrimsReportsAndThrowsForRequiredFields)
{
    struct Case
    {
        const char *xml;
        const char *field;
        bool required;
        const char *value; // nullptr: the reader throws
        QStringList errors;
    };
    const Case cases[] = {
        {"<app>\n<id>  abc  </id>\n</app>", "id", true, "abc", {}},
        {"<app>\n<name>n</name>\n<id>  </id>\n</app>", "id", true, nullptr,
         {"ERROR:The required field \"id\" is empty." + at(3)}},
        {"<app>\n<name>n</name>\n</app>", "id", true, nullptr,
         {"ERROR:The required field \"id\" is missing." + at(1)}},
        {"<app><name>n</name></app>", "category", false, "", {}},
        {"<app><category>  </category></app>", "category", false, "", {}},
        {"<app><id>first</id><id>second</id></app>", "id", true, "first", {}},
        // The text below nested elements counts, so a source holding an id reads as it.
        {"<version><source type=\"pack\"><id> pack-1 </id></source></version>", "source", false,
         "pack-1", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.xml);
        parser.clearErrors();
        const QDomElement parent = load(c.xml);
        if (c.value) {
            EXPECT_EQ(parser.readField(parent, QLatin1String(c.field), c.required),
                      QLatin1String(c.value));
        } else {
            // The exception is caught by hand because its text is compared as well, which
            // EXPECT_THROW cannot do.
            try {
                parser.readField(parent, QLatin1String(c.field), c.required);
                ADD_FAILURE() << "no throw";
            } catch (const std::runtime_error &e) {
                EXPECT_EQ(QString::fromUtf8(e.what()),
                          QStringLiteral("The required field '%1' is empty or missing").arg(c.field));
            }
        }
        // This runs after the throwing cases too and so proves that the error was recorded before
        // the exception left the reader.
        EXPECT_EQ(lvxtest::errorLines(parser.errors()), c.errors);
    }
}

// Each row carries the reader it exercises, so one table covers both. The errors name the version
// label or board identifier passed in by the caller, not one looked up in the XML.
TEST_F(FieldReaderTest, ReadCommitAndReadChipsReportBeforeThrowing)
{
    struct Case
    {
        const char *xml;
        std::function<QString(ManifestParser &, const QDomElement &)> read;
        const char *value; // nullptr: throws `thrown`
        const char *thrown;
        QStringList errors;
    };
    const auto commit = [](ManifestParser &p, const QDomElement &e) {
        return p.readCommit(e, QStringLiteral("1.2.0"));
    };
    const auto chips = [](ManifestParser &p, const QDomElement &e) {
        const BoardChips read = p.readChips(e, QStringLiteral("board-1"));
        // Joining both chips makes an absent radio visible: "MCU/" means that radio was empty,
        // which is allowed, whereas a missing mcu throws.
        return read.mcu + QLatin1Char('/') + read.radio;
    };
    const QString emptyCommit = QStringLiteral(
        "ERROR:The version labeled with \"1.2.0\" has an empty commit. The version element will be "
        "ignored.");
    const Case cases[] = {
        {"<version><commit> release-v1.2.0 </commit></version>", commit, "release-v1.2.0", nullptr, {}},
        {"<version>\n<num>1.2.0</num>\n</version>", commit, nullptr,
         "The required field 'commit' is empty or missing", {emptyCommit + at(1)}},
        {"<version>\n<num>1.2.0</num>\n<commit> </commit>\n</version>", commit, nullptr,
         "The required field 'commit' is empty or missing", {emptyCommit + at(3)}},
        {"<board><chips><mcu>MCU</mcu></chips></board>", chips, "MCU/", nullptr, {}},
        {"<board><chips><radio>R</radio><mcu>M</mcu></chips></board>", chips, "M/R", nullptr, {}},
        {"<board>\n<id>board-1</id>\n</board>", chips, nullptr, "The required field 'chips' is missing",
         {"ERROR:The required element \"chips\" is missing for the 'board-1' ID." + at(1)}},
        {"<board>\n<chips>\n<radio>R</radio>\n</chips>\n</board>", chips, nullptr,
         "The required field 'mcu' is empty or missing",
         {"ERROR:The required field \"mcu\" is missing." + at(2)}},
        {"<board>\n<chips>\n<mcu> </mcu>\n</chips>\n</board>", chips, nullptr,
         "The required field 'mcu' is empty or missing",
         {"ERROR:The required field \"mcu\" is empty." + at(3)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.xml);
        parser.clearErrors();
        const QDomElement element = load(c.xml);
        if (c.value) {
            EXPECT_EQ(c.read(parser, element), QLatin1String(c.value));
        } else {
            try {
                c.read(parser, element);
                ADD_FAILURE() << "no throw";
            } catch (const std::runtime_error &e) {
                EXPECT_STREQ(e.what(), c.thrown);
            }
        }
        EXPECT_EQ(lvxtest::errorLines(parser.errors()), c.errors);
    }
}

TEST_F(FieldReaderTest, ChipsWithUnknownContentAreReportedAndStillRead)
{
    // The recorder has to exist before the reader runs, or the verbose line would be missed.
    lvxtest::ParserSteps steps(parser);
    const QDomElement board = load("<board>\n<chips>\n<mcu>M</mcu>\n<gpu>G</gpu>\n</chips>\n</board>");
    EXPECT_EQ(parser.readChips(board, QStringLiteral("b")).mcu, QStringLiteral("M"));
    EXPECT_EQ(steps.lines, QStringList{"verbose 4 Element \"gpu\" is unknown." + at(4)});
    // The verbose line names the element and its position, while the error list gets only a
    // general warning for the whole manifest, without a line number.
    EXPECT_EQ(lvxtest::errorLines(parser.errors()),
              QStringList{QStringLiteral("WARNING:One or more elements/attributes was ignored "
                                         "from manifest [url: %1]")
                              .arg(readerUrl)});
}

// An absent attribute and an unusable one are different cases: the first takes the caller's
// default "0.0" silently, the second records an error and becomes 1.0. An attribute that is
// present but empty belongs to the second kind.
TEST_F(FieldReaderTest, VersionAttributesParseOrFallBackToOneWithTheFlowVersionText)
{
    struct Case
    {
        const char *attributes;
        bool tools;
        const char *expected;
        QStringList errors;
    };
    const QString invalid = QStringLiteral("ERROR:Invalid flow version specified \"%1\".") + at(0);
    // The tools reader keeps two parts, so "2.4.1" becomes 2.4 and "3" becomes 3.0, while the
    // other reader keeps up to four parts as written. Five parts or a negative number are
    // rejected.
    const Case cases[] = {
        {"", true, "0.0", {}},
        {"v=\"2.4.1\"", true, "2.4", {}},
        {"v=\"3\"", true, "3.0", {}},
        {"v=\"abc\"", true, "1.0", {invalid.arg("abc")}},
        {"v=\"\"", true, "1.0", {invalid.arg("")}},
        {"v=\"1.2.3.4.5\"", true, "1.0", {invalid.arg("1.2.3.4.5")}},
        {"v=\"2.0.0\"", false, "2.0.0", {}},
        {"v=\"1.2.3.4\"", false, "1.2.3.4", {}},
        {"v=\"-1\"", false, "1.0", {invalid.arg("-1")}},
        {"", false, "0.0", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.attributes);
        parser.clearErrors();
        const QDomElement element = load(QByteArray("<version ") + c.attributes + "/>");
        const QString name = QStringLiteral("v");
        const Version read = c.tools ? parser.readToolsVersion(element, name, QStringLiteral("0.0"))
                                     : parser.readVersionAttribute(element, name, QStringLiteral("0.0"));
        EXPECT_EQ(read.toString(true), QLatin1String(c.expected));
        EXPECT_EQ(lvxtest::errorLines(parser.errors()), c.errors);
    }
}

// Both readers split at commas and keep empty parts, so positions in the two results correspond.
// That is why an absent attribute gives one entry and not an empty list.
TEST_F(FieldReaderTest, ListLikeAttributesKeepTheirPartsInOrder)
{
    struct Case
    {
        const char *attributes;
        QList<qint32> flowVersions;
        QStringList list;
    };
    // Only a part reading "2" or "2.0" counts as flow version 2 here; the other parts shown become
    // 1, including "2.0.0". In the last row the list reader trims " 2" to "2", but the flow
    // version reader compares it untrimmed and gives 1.
    const Case cases[] = {
        {"", {1}, {""}},
        {"a=\"\"", {1}, {""}},
        {"a=\"1.0,2.0\"", {1, 2}, {"1.0", "2.0"}},
        {"a=\"2.0,\"", {2, 1}, {"2.0", ""}},
        {"a=\"2,,2\"", {2, 1, 2}, {"2", "", "2"}},
        {"a=\"2,1.0\"", {2, 1}, {"2", "1.0"}},
        {"a=\"2.0.0\"", {1}, {"2.0.0"}},
        {"a=\" 2, x ,y\"", {1, 1, 1}, {"2", "x", "y"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.attributes);
        const QDomElement element = load(QByteArray("<version ") + c.attributes + "/>");
        EXPECT_EQ(parser.readFlowVersions(element, QStringLiteral("a")), c.flowVersions);
        EXPECT_EQ(parser.readListAttribute(element, QStringLiteral("a")), c.list);
    }
    // Errors are never cleared in the loop, so this covers all rows: unrecognised parts are
    // replaced without a report.
    EXPECT_TRUE(parser.errors().isEmpty());
}

// Three readers look at the same attribute text, so each row also shows that a code meant for one
// of them falls to the neutral value in the others.
TEST_F(FieldReaderTest, CodeAttributesCompareIgnoringCase)
{
    struct Case
    {
        const char *attributes;
        bool flag;
        int location; // default "shared"
        int libraryType;
    };
    // The default "shared" applies only when the attribute is absent, giving 1 in the first row;
    // an attribute that is present but empty gives 0. Case is ignored but blanks are not, so " 1"
    // is not true.
    const Case cases[] = {
        {"", false, 1, 0},
        {"a=\"\"", false, 0, 0},
        {"a=\"TRUE\"", true, 0, 0},
        {"a=\"1\"", true, 0, 0},
        {"a=\" 1\"", false, 0, 0},
        {"a=\"yes\"", false, 0, 0},
        {"a=\"Shared\"", false, 1, 0},
        {"a=\"LOCAL\"", false, 2, 0},
        {"a=\"Device_Data\"", false, 0, 1},
        {"a=\"device_support\"", false, 0, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.attributes);
        const QDomElement element = load(QByteArray("<lib ") + c.attributes + "/>");
        const QString name = QStringLiteral("a");
        EXPECT_EQ(parser.readBoolAttribute(element, name), c.flag);
        EXPECT_EQ(parser.readDefaultLocation(element, name, QStringLiteral("shared")), c.location);
        EXPECT_EQ(parser.readLibraryType(element, name, QString()), c.libraryType);
    }
    EXPECT_TRUE(parser.errors().isEmpty());
}

// The word is recognised in any of these spellings and gives 0, yet the warning is remembered by
// the exact text. Three reads therefore leave two warnings, one for "global" and one for "Global".
TEST_F(FieldReaderTest, GlobalLocationWarnsOncePerTextAsWritten)
{
    const QString name = QStringLiteral("default_location");
    for (const char *text : {"global", "global", "Global"}) {
        const QDomElement element = load(QByteArray("<board default_location=\"") + text + "\"/>");
        EXPECT_EQ(parser.readDefaultLocation(element, name, QStringLiteral("shared")), 0);
    }
    EXPECT_EQ(lvxtest::errorLines(parser.errors()),
              (QStringList{"WARNING:\"global\" is no longer supported for \"default_location\"",
                           "WARNING:\"Global\" is no longer supported for \"default_location\""}));
}

// The type is compared without regard to case, and only the first source element counts: "user"
// followed by "pack" gives 3. A missing element, a missing or empty type and an unrecognised word
// all end at 5, like the default "unknown".
TEST_F(FieldReaderTest, SourceKindComesFromTheTypeOfTheFirstSourceElement)
{
    struct Case
    {
        const char *xml;
        int kind;
    };
    const Case cases[] = {
        {"<version/>", 5},
        {"<version><source>x</source></version>", 5},
        {"<version><source type=\"Pack\">x</source></version>", 1},
        {"<version><source type=\"SYSTEM\"/></version>", 0},
        {"<version><source type=\"user\"/><source type=\"pack\"/></version>", 3},
        {"<version><source type=\"early\"/></version>", 5},
        {"<version><source type=\"\"/></version>", 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.xml);
        EXPECT_EQ(parser.readSourceKind(load(c.xml), QStringLiteral("source"),
                                        QStringLiteral("type"), QStringLiteral("unknown")),
                  c.kind);
    }
}

TEST_F(FieldReaderTest, UnknownContentIsReportedPerElementAndWarnedOncePerManifest)
{
    lvxtest::ParserSteps steps(parser);
    const QDomElement boards = load("<boards>\n"
                                    "<board shape=\"round\">\n"
                                    "<id>b</id>\n"
                                    "<colour>red</colour>\n"
                                    "</board>\n"
                                    "<board>\n"
                                    "<weight/>\n"
                                    "</board>\n"
                                    "</boards>");
    // Both boards are examined before the next load() replaces the document they belong to.
    const QDomElement first = boards.firstChildElement();
    EXPECT_TRUE(parser.reportUnknownContent(first));
    EXPECT_TRUE(parser.reportUnknownContent(first.nextSiblingElement()));
    // The result is false although the boards below hold unknown names, because a call looks only
    // at the element's own attributes and direct children. A null element is accepted and has
    // nothing to report.
    EXPECT_FALSE(parser.reportUnknownContent(boards));
    EXPECT_FALSE(parser.reportUnknownContent(QDomElement()));
    // Known everywhere, though never read.
    EXPECT_FALSE(parser.reportUnknownContent(load("<version precedence=\"2\"><num/><commit/></version>")));
    EXPECT_EQ(steps.lines, (QStringList{"verbose 4 Element \"colour\" is unknown." + at(4),
                                        "verbose 4 Attribute \"shape\" is unknown." + at(2),
                                        "verbose 4 Element \"weight\" is unknown." + at(7)}));
    EXPECT_EQ(lvxtest::errorLines(parser.errors()),
              QStringList{QStringLiteral("WARNING:One or more elements/attributes was ignored "
                                         "from manifest [url: %1]")
                              .arg(readerUrl)});
}

// The lookups are static and need no parser. An element is known only under a given parent, so
// "app" is accepted in "apps" but not in "dependencies", and "middleware" is accepted inside an
// element of the same name. Case matters here, unlike in the attribute codes.
TEST(ManifestNameTables, KnowTheFormatsNames)
{
    struct Case
    {
        const char *child;
        const char *parent;
        bool known;
    };
    const Case cases[] = {
        {"app", "apps", true},        {"board", "boards", true},
        {"middleware", "middleware", true}, {"chips", "board", true},
        {"chips", "app", false},      {"radio", "chips", true},
        {"source", "version", true},  {"Version", "versions", false},
        {"app", "dependencies", false}, {"id", "unknown-parent", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.parent) + "/" + c.child);
        EXPECT_EQ(ManifestParser::isKnownElement(QLatin1String(c.child), QLatin1String(c.parent)),
                  c.known);
    }
    // Attributes are looked up by name alone, without the element they stand on, so a known name
    // is accepted wherever it appears.
    EXPECT_TRUE(ManifestParser::isKnownAttribute(QStringLiteral("not-for-locking")));
    EXPECT_TRUE(ManifestParser::isKnownAttribute(QStringLiteral("precedence")));
    EXPECT_FALSE(ManifestParser::isKnownAttribute(QStringLiteral("Hidden")));
}

} // namespace
