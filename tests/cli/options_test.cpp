// The driver's small rules: part-number lists, device checks, device
// comparison, the parser's recovery from errors and the console messages.
#include "cli/buildsteps.h"
#include "cli/commandlineoptions.h"
#include "cli/designfileuserpromptscli.h"
#include "design/designdevices.h"
#include "foundation/commandlineparser.h"
#include "foundation/designdata.h"
#include "tests/support/toolkit/messagerecorder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

using namespace norda::config_toolkit;

// A parser with the build program's options.
std::unique_ptr<ZvCommandLineParser> buildProgramParser()
{
    // The flag is false here, unlike in the test of the standard options below, and relative paths
    // are resolved against the current folder.
    auto parser = std::make_unique<ZvCommandLineParser>(QString(), false, QDir::current());
    // The options come from the program's own function rather than a copy, so the tests follow the
    // real option set.
    addBuildProgramOptions(*parser);
    return parser;
}

// Commas, spaces and carriage returns separate, and empty pieces are dropped. In " A ,, b\r\nC "
// the line feed is no separator and stays with the next name, which gives "A", "b" and "\nC". Case
// is left as typed.
TEST(CliOptions, SplitDeviceList)
{
    struct Case
    {
        const char *value;
        QStringList expected;
    };
    const Case cases[] = {
        {"", {}},
        {"A", {"A"}},
        {"A,B", {"A", "B"}},
        {" A ,, b\r\nC ", {"A", "b", "\nC"}},
        {",,, ", {}},
        {"nr10-0100 NR20-RADIO", {"nr10-0100", "NR20-RADIO"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        ZvCommandLineOptions options;
        options.setDevice = c.value;
        EXPECT_EQ(options.splitDeviceList(), c.expected);
    }
}

// Parses real argument lists and compares each field that the options take from the parser,
// including which of them stay unset.
TEST(CliOptions, FilledFromTheCommandLine)
{
    struct Case
    {
        const char *name;
        QStringList arguments;
        QString designPath;
        bool generateCode;
        // No value means that no check option was given, which differs from checks that are
        // present but empty: --check-mpn-list with an empty value gives the latter.
        std::optional<ZvDeviceChecks> checks;
        bool readonly;
        bool update;
        bool force;
    };
    // Code is generated only with a non-empty design path and without -s: "-b d -s" keeps the path
    // but turns generation off. Of a repeated -b the last value counts. Lists lose empty parts and
    // surrounding spaces, so "C1,,C2" gives two names and "A, B" gives "A" and "B".
    const Case cases[] = {
        {"nothing", {}, "", false, std::nullopt, false, false, false},
        {"build", {"-b", "a/b.norda"}, "a/b.norda", true, std::nullopt, false, false, false},
        {"empty build", {"--build", ""}, "", false, std::nullopt, false, false, false},
        {"skip build", {"-b", "d", "-s"}, "d", false, std::nullopt, false, false, false},
        {"last value wins", {"-b", "x", "-b", "d", "-r", "-u", "-f"}, "d", true, std::nullopt, true, true, true},
        {"mcu and list", {"-b", "d", "--check-mcu", "M", "--check-mpn-list", "A, B"}, "d", true,
         ZvDeviceChecks{"M", {}, {"A", "B"}}, false, false, false},
        {"coprocessors", {"-b", "d", "--check-coprocessors", "C1,,C2"}, "d", true,
         ZvDeviceChecks{"", {"C1", "C2"}, {}}, false, false, false},
        {"empty mpn list", {"-b", "d", "--check-mpn-list", ""}, "d", true, ZvDeviceChecks{}, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto parser = buildProgramParser();
        ASSERT_TRUE(parser->parser().parse(QStringList{"prog"} + c.arguments));
        const ZvCommandLineOptions options = optionsFromParser(*parser);
        EXPECT_EQ(options.designPath, c.designPath);
        EXPECT_EQ(options.generateCode, c.generateCode);
        // Must be fatal: the block below reads through the optional, which is allowed only if it
        // holds a value whenever the case expects one.
        ASSERT_EQ(options.deviceChecks.has_value(), c.checks.has_value());
        if (c.checks) {
            EXPECT_EQ(options.deviceChecks->mcu, c.checks->mcu);
            EXPECT_EQ(options.deviceChecks->coprocessors, c.checks->coprocessors);
            EXPECT_EQ(options.deviceChecks->mpnList, c.checks->mpnList);
        }
        EXPECT_EQ(options.readonly, c.readonly);
        EXPECT_EQ(options.update, c.update);
        EXPECT_EQ(options.force, c.force);
    }
}

// The comparison ignores case and order but not how often a name occurs: A,A,B equals a,B,a, while
// A,A differs from A,B although every name of the first list is in the second.
TEST(CliOptions, SameDevices)
{
    struct Case
    {
        QStringList first;
        QStringList second;
        bool same;
    };
    const Case cases[] = {
        {{}, {}, true},
        {{"A"}, {"a"}, true},
        {{"A", "B"}, {"b", "A"}, true},
        {{"A", "A"}, {"A", "B"}, false},
        {{"A", "B"}, {"A", "A"}, false},
        {{"A", "A", "B"}, {"a", "B", "a"}, true},
        {{"A"}, {"A", "B"}, false},
        {{"A"}, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.first.join(',') + " / " + c.second.join(',')).toStdString());
        EXPECT_EQ(sameDevices(c.first, c.second), c.same);
        // Swapping the arguments catches a comparison that only tests whether one list is
        // contained in the other.
        EXPECT_EQ(sameDevices(c.second, c.first), c.same);
    }
}

// Without a catalog the devices come from the checks alone: first the mcu, then the coprocessors.
// A non-empty part-number list takes the place of both, so M and C give way to L.
TEST(CliOptions, ExpectedDevicesWithoutCatalogAreTheCheckList)
{
    ZvCommandLineOptions options;
    options.deviceChecks = ZvDeviceChecks{"M", {"C"}, {}};
    EXPECT_EQ(expectedDevicesFromOptions(options, nullptr), (QStringList{"M", "C"}));
    options.deviceChecks->mpnList = {"L"};
    EXPECT_EQ(expectedDevicesFromOptions(options, nullptr), QStringList{"L"});
}

// Recovery turns a faulty command line into one that can be parsed again, with a text for each
// error and a separate mark for a missing value.
TEST(CliParser, RebuiltArgumentLists)
{
    struct Case
    {
        const char *name;
        QStringList arguments;
        QStringList rebuilt;
        QString error;
        bool missingValue;
    };
    // An unknown option is dropped with an attached value, as in --bogus=1. Known ones are written
    // back under the first name used, so "-b d --build e" becomes "-b d -b e", and a switch given
    // under two names appears once. Positional arguments go to the end after --. An option lacking
    // its value is left out, while an explicitly empty value is kept.
    const Case cases[] = {
        {"unknown option with its value", {"p", "-b", "d", "--bogus=1"}, {"p", "-b", "d"}, "Unknown option 'bogus'.\n",
         false},
        {"unknown option keeps values and switches",
         {"p", "-b", "d", "--bogus", "--readonly", "-d", "A,B", "-u"},
         {"p", "-b", "d", "--readonly", "-d", "A,B", "-u"},
         "Unknown option 'bogus'.\n",
         false},
        {"repeated values all kept", {"p", "--x", "-b", "d", "-b", "e"}, {"p", "-b", "d", "-b", "e"},
         "Unknown option 'x'.\n", false},
        {"empty value stays an argument", {"p", "--x", "--build", "", "-r"}, {"p", "--build", "", "-r"},
         "Unknown option 'x'.\n", false},
        {"positional arguments", {"p", "--x", "-s", "one", "two"}, {"p", "-s", "--", "one", "two"},
         "Unknown option 'x'.\nExpected 0 positional argument(s), received 2\n", false},
        {"value missing at the end", {"p", "-b", "d", "--set-device"}, {"p", "-b", "d"},
         "Missing value after '--set-device'.\n", true},
        {"both names of one option rebuilt as one", {"p", "--x", "-b", "d", "--build", "e"},
         {"p", "-b", "d", "-b", "e"}, "Unknown option 'x'.\n", false},
        {"value missing after the other name", {"p", "-b", "d", "--build"}, {"p", "-b", "d"},
         "Missing value after '--build'.\n", true},
        {"switch under two names kept once", {"p", "--x", "--skip-build", "-s"}, {"p", "--skip-build"},
         "Unknown option 'x'.\n", false},
        {"value missing after the short name", {"p", "--build", "", "-b"}, {"p", "--build", ""},
         "Missing value after '-b'.\n", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own parser, since parsing leaves its results in the object.
        auto parser = buildProgramParser();
        const ZvRecoveredArguments recovered = parser->recoverArguments(c.arguments);
        EXPECT_EQ(recovered.arguments, c.rebuilt);
        EXPECT_EQ(recovered.errorText, c.error);
        // Told apart from the error text because only a missing value sets it; an unknown option
        // leaves it false.
        EXPECT_EQ(recovered.missingValue, c.missingValue);
    }
}

// A list without errors is returned entry by entry as given, with no reordering and no change
// between short and long names.
TEST(CliParser, CleanListPassesUnchanged)
{
    auto parser = buildProgramParser();
    const QStringList arguments{"p", "-b", "d", "-d", "A", "--verbose"};
    const ZvRecoveredArguments recovered = parser->recoverArguments(arguments);
    EXPECT_EQ(recovered.arguments, arguments);
    EXPECT_TRUE(recovered.errorText.isEmpty());
    EXPECT_FALSE(recovered.missingValue);
}

TEST(CliParser, ResponseFileArgumentsAreNotParsed)
{
    auto parser = buildProgramParser();
    // Both arguments starting with @ are left out of parsing, wherever they stand. The value of -b
    // between them must still be read, and neither may show up as a positional argument or an
    // unknown option.
    parser->process({"p", "@TEST_TOOLS_DIR=/x", "-b", "d", "@more"}, true);
    EXPECT_EQ(parser->value("build"), "d");
    EXPECT_TRUE(parser->parser().positionalArguments().isEmpty());
    EXPECT_TRUE(parser->parser().unknownOptionNames().isEmpty());
}

// Relative paths count from the start folder given to the constructor, not from the process's
// current folder, so a temporary folder is used to tell the two apart.
TEST(CliParser, StandardOptionsAndPaths)
{
    QTemporaryDir start;
    ZvCommandLineParser parser("desc", true, QDir(start.path()));
    ASSERT_TRUE(parser.parser().parse({"p", "--check-mcu", "M", "x/d.norda", "--app-dir", "a,,b"}));
    EXPECT_EQ(parser.designFilePath(), start.path() + "/x/d.norda");
    // A value may hold several folders separated by commas. The empty part in "a,,b" is dropped
    // and does not turn into the start folder itself.
    EXPECT_EQ(parser.appDirValues("app-dir"), (QStringList{start.path() + "/a", start.path() + "/b"}));
    // An empty path stays empty, so callers can still recognize that no path was given.
    EXPECT_EQ(parser.absolutePath(""), "");
    // A name starting with ':' is a file below the start folder, not a resource.
    EXPECT_EQ(parser.absolutePath(":d.norda"), start.path() + "/:d.norda");
    EXPECT_EQ(parser.absolutePath("/abs/d.norda"), "/abs/d.norda");
    EXPECT_EQ(parser.positionalCount(), 1);
    EXPECT_TRUE(parser.isSet("check-mcu"));
    // Names not added through the wrapper are never set.
    EXPECT_FALSE(parser.isSet("build"));
    // Fatal for the sake of the next line, which reads through the optional.
    ASSERT_TRUE(parser.deviceChecks().has_value());
    EXPECT_EQ(parser.deviceChecks()->mcu, "M");
}

// What a call writes to standard output.
template <typename Call>
QByteArray capturedStandardOutput(Call call)
{
    // The redirection works on the file descriptor, so it catches output from any layer that
    // writes to it, not just one stream object. The call must return normally, because standard
    // output is put back only after it.
    QTemporaryDir folder;
    const QByteArray path = folder.filePath("out").toLocal8Bit();
    // Text still buffered from before would otherwise be written into the capture file.
    std::fflush(stdout);
    // Keeps a second descriptor for the real output, the only way back once descriptor 1 points to
    // the file.
    const int saved = ::dup(1);
    const int file = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(file, 1);
    call();
    // Pushes out what the call left in the buffer while descriptor 1 still leads to the file;
    // after the switch back it would land on the console.
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(file);
    ::close(saved);
    QFile written(QString::fromLocal8Bit(path));
    // The bytes are read undecoded, so callers can compare the exact encoding. If the file cannot
    // be opened, the result is empty.
    return written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray();
}

// Runs each message twice on one object: first to standard output as a block, then muted, when
// standard output stays empty and the log gets the text instead.
TEST(CliPrompts, ConsoleMessages)
{
    struct Case
    {
        const char *name;
        // A pointer to a member function, since the three methods share one signature and differ
        // only in the level they show.
        void (ZvDesignFileUserPromptsCli::*show)(const QString &, const QString &, const QString &);
        QString text;
        QString informative;
        QString detailed;
        QByteArray expected;
        // Muted: the log records, one per line, so that no line reaches
        // the error stream without its level mark.
        QStringList logged;
    };
    // On the console the informative text stands in brackets and the detail on a line of its own,
    // even when empty: "Bad" alone gives "ERROR: Bad[]", a line end and an empty line. In the log
    // empty parts vanish, and "more\nlines" becomes two records. The non-ASCII letter must come
    // out as UTF-8.
    const Case cases[] = {
        {"error", &ZvDesignFileUserPromptsCli::showError, "Bad", "", "", "ERROR: Bad[]\n\n", {"ERROR: Bad"}},
        {"information", &ZvDesignFileUserPromptsCli::showInformation, "Note", "why", "more\nlines",
         "INFO: Note[why]\nmore\nlines\n", {"INFO: Note", "why", "more", "lines"}},
        {"warning", &ZvDesignFileUserPromptsCli::showWarning, "Tw\xc3\xb6", "i", "d", "WARNING: Tw\xc3\xb6[i]\nd\n",
         {"WARNING: Tw\xc3\xb6", "i", "d"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ZvDesignFileUserPromptsCli prompts;
        EXPECT_EQ(capturedStandardOutput([&] { (prompts.*c.show)(c.text, c.informative, c.detailed); }), c.expected);
        prompts.setMuted(true);
        // Started after the unmuted call, so only the muted one can leave records.
        lvxtest::MessageRecorder recorder;
        EXPECT_EQ(capturedStandardOutput([&] { (prompts.*c.show)(c.text, c.informative, c.detailed); }), "");
        QStringList logged;
        for (const lvxtest::RecordedMessage &message : recorder.messages())
            logged.append(message.text);
        // Compares the complete sequence of records, so an extra or reordered line fails too.
        EXPECT_EQ(logged, c.logged);
    }
}

// A command-line run has nobody to ask, so each prompt has a fixed answer: questions are refused,
// choices stay empty, and only the data for a new design is filled in from the caller's values.
TEST(CliPrompts, FixedAnswers)
{
    ZvDesignFileUserPromptsCli prompts;
    EXPECT_FALSE(prompts.askYesNo("Delete?", "", ""));
    EXPECT_EQ(prompts.dialogParent(), nullptr);
    // Starts as true, so the false below can only have come from the call.
    bool deleteLock = true;
    // Captured only to keep the prompt's console text out of the test output; the returned bytes
    // are not looked at.
    capturedStandardOutput([&] { deleteLock = prompts.confirmDeleteForeignLock("host", "user"); });
    EXPECT_FALSE(deleteLock);
    EXPECT_TRUE(prompts.promptForDesignFileToOpen().isEmpty());
    EXPECT_FALSE(prompts.promptForLibraries({"a"}, {"b"}).has_value());
    // The one prompt here with no fixed answer: it throws instead of deciding about modified files
    // by itself.
    EXPECT_THROW(prompts.promptUserShouldSaveModifiedFiles(true), std::runtime_error);
    EXPECT_STREQ(prompts.metaObject()->className(), "ZvDesignFileUserPromptsCli");

    struct Case
    {
        std::optional<QString> main;
        std::optional<QStringList> others;
        QStringList devices;
    };
    // The main device comes first, followed by the others in their order. Duplicates are kept: M
    // with A and M gives M, A, M. Without either argument the list is empty and the data is still
    // accepted.
    const Case cases[] = {
        {std::nullopt, std::nullopt, {}},
        {"M", std::nullopt, {"M"}},
        {std::nullopt, QStringList{"A", "A"}, {"A", "A"}},
        {"M", QStringList{"A", "M"}, {"M", "A", "M"}},
    };
    for (const Case &c : cases) {
        const auto data = prompts.promptForNewDesignData("d.norda", c.main, c.others);
        // The prompt returns a more general type, so the cast both checks the concrete type and
        // opens its fields. A null result has to end the test before they are read.
        auto *design = dynamic_cast<ZvDesignData *>(data.get());
        ASSERT_NE(design, nullptr);
        EXPECT_EQ(design->result, ZvOpenNewFileData::accepted);
        EXPECT_EQ(design->path, "d.norda");
        EXPECT_EQ(design->devices, c.devices);
        EXPECT_TRUE(design->extra.isEmpty());
    }
}

} // namespace
