// A board support package's props.json: reading, the section getters and
// their format errors, setters, and whole-file writing.
#include "queryapi/app/assetrequest.h"
#include "queryapi/bsp/bspjson.h"
#include "queryapi/queryapierror.h"
#include "queryapi/wholefileread.h"
#include "support/queryapi/errorlines.h"
#include "support/queryapi/filesizelimit.h"
#include "support/queryapi/toolsfolder.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace varentek::lvx::lvxqueryapi;
using lvxtest::errorLines;
using lvxtest::writeTextFile;

namespace {

// A file that can't be opened and text that isn't a JSON object both come back as an empty object,
// because a failed parse gives a null document whose object() is empty. A check against an empty
// result can't tell these apart, so the tests compare with objects that have members.
QJsonObject bspFileObject(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The marker keeps a missing file apart from an empty one, which would otherwise both compare as
// zero bytes.
QByteArray bspFileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

TEST(BspJson, ReadsOneObjectOrReportsWhy)
{
    struct Case
    {
        const char *name;
        QByteArray text; // null: no file
        bool ok;
        QString message; // %1 the path
    };
    // The two parse messages end in ": " because the parser's own detail follows, so the check
    // further down compares only the start of the line. An array is valid JSON and so gets the
    // format message rather than the parse message.
    const Case cases[] = {
        {"no file is an empty description", QByteArray(), true, {}},
        {"empty object", "{}", true, {}},
        {"empty file", "", false, "ERROR:File %1 could not be parsed: "},
        {"syntax error", "{\"opt\": ", false, "ERROR:File %1 could not be parsed: "},
        {"top-level array", "[1, 2]", false, "ERROR:File %1 did not have the expected format."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("props.json");
        // isNull() rather than isEmpty() is needed here: the "empty file" row holds "", which is
        // empty but not null, and must be written out to get its parse error. Only the first row's
        // QByteArray() skips the write.
        if (!c.text.isNull())
            writeTextFile(path, c.text);
        QueryAPIErrorList errors;
        // The reader is handed a pointer to the list and reports through it, so the list has to be
        // declared first and outlive the reader.
        BspJson json(&errors);
        EXPECT_EQ(json.read(path), c.ok);
        EXPECT_EQ(json.filePath(), path);
        // A row without a message is a successful read of a description with no members. The
        // getters then show their defaults: depsDir() supplies "deps", capabilities() succeeds but
        // leaves its argument as it was, and templateIdentity() returns false with both strings
        // unchanged, so "id" + "v" still gives "idv".
        if (c.message.isEmpty()) {
            EXPECT_TRUE(errors.isEmpty());
            QString deps;
            QStringList capabilities{"kept"};
            QString id = "id", version = "v";
            EXPECT_TRUE(json.depsDir(deps));
            EXPECT_EQ(deps, "deps");
            EXPECT_TRUE(json.capabilities(capabilities));
            EXPECT_EQ(capabilities, QStringList{"kept"});
            EXPECT_FALSE(json.templateIdentity(id, version));
            EXPECT_EQ(id + version, "idv");
        } else {
            // This has to stop the test on a mismatch, since first() on an empty list is invalid.
            ASSERT_EQ(errors.size(), 1);
            EXPECT_TRUE(errorLines(errors).first().startsWith(c.message.arg(path)))
                << errorLines(errors).first().toStdString();
        }
    }
}

// Each row runs the four getters on one file. A getter that succeeds without finding its member
// leaves the caller's value alone, except depsDir(), which falls back to "deps". One that finds
// the wrong type returns false.
TEST(BspJson, GettersConvertOrReportTheirSection)
{
    struct Case
    {
        const char *name;
        QByteArray text;
        QString capabilities; // joined by ",", or "fail"
        QString depsDir;      // or "fail"
        QString ignoreDirs;   // or "fail"
        QString chips;        // member names, or "fail"
        QStringList messages; // %1 the path
    };
    // A lone string is taken as a list of one, and the number 5 as the text "5". A wrong type for
    // opt or props fails all four getters but expects one message, while wrong types on the
    // members themselves expect one message per getter.
    const Case cases[] = {
        {"full section",
         R"({"opt": {"props": {"capabilities": ["a", "b"], "deps_dir": "deps2", "ignore_dirs": ["x"],
            "chips": {"mcu": "M1", "radio": "R1"}}}})",
         "a,b", "deps2", "x", "mcu,radio", {}},
        {"single strings become lists", R"({"opt": {"props": {"capabilities": "a", "ignore_dirs": "x"}}})", "a",
         "deps", "x", "untouched", {}},
        {"number as deps_dir", R"({"opt": {"props": {"deps_dir": 5}}})", "untouched", "5", "untouched",
         "untouched", {}},
        {"no opt", R"({"other": 1})", "untouched", "deps", "untouched", "untouched", {}},
        {"opt without props", R"({"opt": {"x": 1}})", "untouched", "deps", "untouched", "untouched", {}},
        {"opt as a string", R"({"opt": "x"})", "fail", "fail", "fail", "fail",
         {"ERROR:File %1 did not have a properly-formatted opt section."}},
        {"props as a number", R"({"opt": {"props": 3}})", "fail", "fail", "fail", "fail",
         {"ERROR:File %1 did not have a properly-formatted props section."}},
        {"malformed members",
         R"({"opt": {"props": {"capabilities": 1, "deps_dir": {}, "ignore_dirs": true, "chips": []}}})", "fail",
         "fail", "fail", "fail",
         {"ERROR:File %1 did not have a properly-formatted capabilities section.",
          "ERROR:File %1 did not have a properly-formatted deps_dir section.",
          "ERROR:File %1 did not have a properly-formatted ignore_dirs section.",
          "ERROR:File %1 did not have a properly-formatted chips section."}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("props.json");
        writeTextFile(path, c.text);
        QueryAPIErrorList errors;
        BspJson json(&errors);
        // Reading succeeds even for the malformed rows: read() asks only for a top-level object,
        // and the shape of the sections is judged when a getter needs them.
        ASSERT_TRUE(json.read(path));
        // Each output starts with a value that no row's file holds, so "untouched" in the results
        // proves the getter didn't write to its argument.
        QStringList capabilities{"untouched"}, ignoreDirs{"untouched"};
        QString deps = "untouched";
        QVariantMap chips{{"untouched", 1}};
        EXPECT_EQ(json.capabilities(capabilities) ? capabilities.join(',') : "fail", c.capabilities);
        EXPECT_EQ(json.depsDir(deps) ? deps : "fail", c.depsDir);
        EXPECT_EQ(json.ignoreDirs(ignoreDirs) ? ignoreDirs.join(',') : "fail", c.ignoreDirs);
        // QVariantMap keeps its keys sorted, so the expected names are in alphabetical order
        // whatever order the file has them in.
        EXPECT_EQ(json.chips(chips) ? QStringList(chips.keys()).join(',') : "fail", c.chips);
        QStringList expected;
        for (const QString &message : c.messages)
            expected.append(message.arg(path));
        // The whole list is compared, so order counts: the messages must follow the order of the
        // four calls above. It also proves that a bad opt or props section is reported once,
        // although four getters ran into it.
        EXPECT_EQ(errorLines(errors), expected);
        // This picks the rows where opt or props itself is malformed. The "malformed members" row
        // fails everywhere too, but has four messages and so is left out. With no usable props
        // object to hold the new member, a setter must return false.
        if (c.capabilities == "fail" && c.depsDir == "fail" && c.chips == "fail" && c.messages.size() == 1) {
            EXPECT_FALSE(json.setCapabilities({"x"}));
        }
    }
}

TEST(BspJson, SettersKeepWhatTheyDoNotTouchAndWritesAreWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("props.json");
    // There is an unrelated member at each level (top, keep, extra, more), so that a setter or a
    // write that rebuilt an enclosing object would be caught losing one.
    writeTextFile(path, R"({"top": [1, {"a": true}], "opt": {"keep": "k", "props": {"extra": 2,
        "template": {"rejected-id": "r", "rejected-version": "1", "more": "m"}}}})");
    QueryAPIErrorList errors;
    BspJson json(&errors);
    ASSERT_TRUE(json.read(path));

    // Only id and version are added to the template object. The rejected pair and "more" beside
    // them have to survive, which the calls below and the written file both check.
    ASSERT_TRUE(json.setTemplate("tid", "2.0"));
    QString id, version;
    ASSERT_TRUE(json.templateIdentity(id, version));
    EXPECT_EQ(id + "/" + version, "tid/2.0");
    // The same two variables are reused, so a call that left them alone would still show "tid/2.0"
    // and fail the next check.
    json.rejectedTemplate(id, version);
    EXPECT_EQ(id + "/" + version, "r/1");
    EXPECT_TRUE(json.setCapabilities({"cap"}));
    // Read back before any write, as the board model does on a device change.
    QStringList capabilities;
    EXPECT_TRUE(json.capabilities(capabilities));
    EXPECT_EQ(capabilities, QStringList{"cap"});
    EXPECT_TRUE(json.setChips({{"mcu", "M2"}}));
    EXPECT_TRUE(json.setMinTools("5.50"));
    // The two requests differ only in their release, so they end up under one "lib" member. The
    // later one in the list wins, which is why the written file is expected to hold
    // release-v2.0.0.
    const auto first = std::make_shared<AssetRequest>(QUrl("https://h/lib"), "release-v1.0.0", "lib", 0, "lib", true);
    const auto later = std::make_shared<AssetRequest>(QUrl("https://h/lib"), "release-v2.0.0", "lib", 0, "lib", true);
    EXPECT_TRUE(json.setDependencies({first, later}));
    // Setters change the memory only.
    EXPECT_FALSE(
        bspFileObject(path).value("opt").toObject().value("props").toObject().value("template").toObject().contains("id"));

    ASSERT_TRUE(json.write());
    const QJsonObject written = bspFileObject(path);
    EXPECT_EQ(written.value("top"), QJsonDocument::fromJson(R"([1, {"a": true}])").array());
    const QJsonObject opt = written.value("opt").toObject();
    EXPECT_EQ(opt.value("keep"), "k");
    const QJsonObject props = opt.value("props").toObject();
    EXPECT_EQ(props.value("extra"), 2);
    EXPECT_EQ(props.value("capabilities"), QJsonArray{"cap"});
    // The extra parentheses are for the preprocessor: braces don't protect commas in a macro
    // argument, so without them the initialiser would be split into several arguments.
    EXPECT_EQ(props.value("chips"), (QJsonObject{{"mcu", "M2"}}));
    EXPECT_EQ(props.value("min_tools"), "5.50");
    EXPECT_EQ(props.value("dependencies"), (QJsonObject{{"lib", "release-v2.0.0"}}));
    EXPECT_EQ(props.value("template"),
              (QJsonObject{{"id", "tid"}, {"version", "2.0"}, {"rejected-id", "r"}, {"rejected-version", "1"},
                           {"more", "m"}}));
    // The file is written indented by four spaces per level, not in the compact form; comparing
    // parsed objects, as above, wouldn't notice a change in that.
    EXPECT_TRUE(bspFileBytes(path).startsWith("{\n    \""));
    EXPECT_TRUE(errors.isEmpty());

    // The rejected template is written at once.
    ASSERT_TRUE(json.setRejectedTemplate("r2", "3"));
    // There is no write() between the setter and this read, unlike for the setters above, whose
    // changes reached the file only with write().
    EXPECT_EQ(bspFileObject(path).value("opt").toObject().value("props").toObject().value("template").toObject().value("rejected-id"),
              "r2");

    // A write that fails part-way keeps the former file.
    const QByteArray before = bspFileBytes(path);
    EXPECT_TRUE(json.setDependencies({}));
    // These 4096 characters alone take the new text far past the 64 bytes allowed below, so the
    // write is sure to run out of room.
    EXPECT_TRUE(json.setMinTools(QString(4096, 'v')));
    {
        // The limit lives in its own block, so that it has ended before the file is compared and
        // the errors are looked at.
        lvxtest::FileSizeLimit limit(64);
        ASSERT_TRUE(limit.isSet());
        EXPECT_FALSE(json.write());
    }
    EXPECT_EQ(bspFileBytes(path), before);
    // The list was still empty after the successful write, so the single entry belongs to the
    // failed one.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errorLines(errors).first(), "ERROR:Writing JSON to " + path + " failed: File too large.");
}

TEST(BspJson, NewFilesAndFailedOpens)
{
    QTemporaryDir dir;
    QueryAPIErrorList errors;
    {
        // Nothing was read, so there is no path to write to. The message then has two spaces in a
        // row where the path would stand.
        BspJson json(&errors);
        EXPECT_FALSE(json.write());
        EXPECT_EQ(errorLines(errors), QStringList{"ERROR:File  could not be opened for writing."});
    }
    errors.clear();
    const QString path = dir.filePath("props.json");
    BspJson json(&errors);
    // A missing file reads as an empty description. setDependencies() then has to create opt and
    // props on the way, and even an empty list leaves a "dependencies" member behind.
    ASSERT_TRUE(json.read(path));
    EXPECT_TRUE(json.setDependencies({}));
    ASSERT_TRUE(json.write());
    EXPECT_EQ(bspFileObject(path), QJsonDocument::fromJson(R"({"opt": {"props": {"dependencies": {}}}})").object());

    writeTextFile(dir.filePath("file"), "x");
    BspJson blocked(&errors);
    // The parent "folder" here is a plain file. The read treats the path as a file that doesn't
    // exist and succeeds, so the obstacle shows up only when the write tries to open it.
    ASSERT_TRUE(blocked.read(dir.filePath("file/props.json")));
    EXPECT_FALSE(blocked.write());
    EXPECT_EQ(errorLines(errors),
              QStringList{"ERROR:File " + dir.filePath("file/props.json") + " could not be opened for writing."});
}

// props.json saved by another program between the read and the write: its
// members stay and the changes made here go onto them, or the write is
// refused naming the member both changed, and the file keeps the edit.
TEST(BspJson, AWriteIsMadeToWhatTheFileHoldsNow)
{
    struct Case
    {
        const char *name;
        QByteArray outside; // empty: the file removed
        const char *after;  // the object on disk after the write; empty: the outside bytes stay
        QString error;      // after the path
    };
    // This is the common starting point of the three states compared: what was read, what stands
    // on disk by the time of the write, and the change made here, which turns capabilities from
    // "a" to "b".
    const QByteArray read = R"({"opt": {"props": {"capabilities": ["a"], "chips": {"mcu": "M1"}}}})";
    // In the second row the disk has chips M2 and a new "mine", while capabilities is still "a",
    // so the result takes M2 and "mine" from the disk and "b" from here. In the fourth row the
    // disk says "c", which is neither "a" nor "b", so the write is refused. That edit also drops
    // chips, but only capabilities is named, being the member both sides changed. A removed file
    // is written again from memory, the unedited chips included.
    const Case cases[] = {
        {"no edit", read, R"({"opt": {"props": {"capabilities": ["b"], "chips": {"mcu": "M1"}}}})", {}},
        {"other members edited", R"({"mine": 1, "opt": {"props": {"capabilities": ["a"], "chips": {"mcu": "M2"}}}})",
         R"({"mine": 1, "opt": {"props": {"capabilities": ["b"], "chips": {"mcu": "M2"}}}})", {}},
        {"removed", "", R"({"opt": {"props": {"capabilities": ["b"], "chips": {"mcu": "M1"}}}})", {}},
        {"the same member edited", R"({"opt": {"props": {"capabilities": ["c"]}}})", "",
         " was changed outside since it was read: that edit changes opt.props.capabilities too; the change was not "
         "written, so that the edit stays."},
        {"no longer an object", "[1]", "",
         " was changed outside since it was read: it no longer reads as a description (it is no JSON object); the "
         "change was not written, so that the edit stays."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath("props.json");
        writeTextFile(path, read);
        QueryAPIErrorList errors;
        BspJson json(&errors);
        ASSERT_TRUE(json.read(path));
        // The outside edit has to come after read() and before write(); placed earlier, it would
        // simply be what was read.
        if (c.outside.isEmpty())
            ASSERT_TRUE(QFile::remove(path));
        else
            writeTextFile(path, c.outside);
        // The setter succeeds in the refused rows too, as the clash with the disk comes to light
        // only in write().
        ASSERT_TRUE(json.setCapabilities({"b"}));
        EXPECT_EQ(json.write(), c.error.isEmpty());
        EXPECT_EQ(errorLines(errors), c.error.isEmpty() ? QStringList() : QStringList{"ERROR:" + path + c.error});
        // A successful write is compared as an object, so layout doesn't matter. A refused one is
        // compared byte for byte, since the file must be exactly as the other program left it.
        if (c.error.isEmpty())
            EXPECT_EQ(bspFileObject(path), QJsonDocument::fromJson(c.after).object());
        else
            EXPECT_EQ(bspFileBytes(path), c.outside);
    }
}

// What the reader takes is written and read back; one byte more is refused
// naming the file and the cap, the old file kept.
TEST(BspJson, WritesNoMoreThanItsReaderTakes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("props.json");
    QueryAPIErrorList errors;
    // This first write, with an empty min_tools, measures the bytes that surround the value:
    // braces, indentation, names and quotes. The file doesn't exist yet, so nothing else adds to
    // the size.
    BspJson sizing(&errors);
    ASSERT_TRUE(sizing.read(path));
    ASSERT_TRUE(sizing.setMinTools(QString()));
    ASSERT_TRUE(sizing.write());
    const qint64 overhead = QFileInfo(path).size();
    // One byte under the cap, exactly at it, and one over. The error list is shared by the passes
    // and is checked to be empty in the first two, so the failing size has to stay last.
    for (const qint64 past : {qint64(-1), qint64(0), qint64(1)}) {
        SCOPED_TRACE(past);
        // Starting again from "{}" gives the same surrounding bytes as the sizing write, and a
        // short known text to find again after the refusal.
        writeTextFile(path, "{}");
        BspJson json(&errors);
        ASSERT_TRUE(json.read(path));
        // Each 'v' takes one byte in the file, so the size comes to overhead + (cap + past -
        // overhead) = cap + past.
        const QString version(readcaps::propsJson + past - overhead, QLatin1Char('v'));
        ASSERT_TRUE(json.setMinTools(version));
        const bool fits = past <= 0;
        EXPECT_EQ(json.write(), fits);
        if (fits) {
            EXPECT_EQ(QFileInfo(path).size(), readcaps::propsJson + past);
            BspJson reread(&errors);
            EXPECT_TRUE(reread.read(path));
            EXPECT_TRUE(errors.isEmpty()) << errorLines(errors).join('\n').toStdString();
        } else {
            EXPECT_EQ(bspFileBytes(path), "{}");
            EXPECT_EQ(errorLines(errors),
                      QStringList{QStringLiteral("ERROR:Cannot write %1: it would hold %2 bytes, more than the %3 "
                                                 "bytes it is read back with; the file is left as it was.")
                                      .arg(path, QString::number(readcaps::propsJson + 1),
                                           QString::number(readcaps::propsJson))});
        }
    }
}
