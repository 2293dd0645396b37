// The board template description of the query library: strict loading, file
// lists that stay inside their folders, evaluation for a device.
#include "queryapi/bsp/bsptemplatejson.h"
#include "queryapi/bsp/templatefilelist.h"
#include "queryapi/wholefileread.h"
#include "support/queryapi/fileopens.h"
#include "support/queryapi/qtprinters.h"
#include "support/queryapi/refusedfiles.h"
#include "support/queryapi/toolsfolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <algorithm>
#include <stdexcept>

using namespace varentek::lvx::lvxqueryapi;
using lvxtest::writeTextFile;

namespace {

template <typename Action>
QString templateJsonThrown(Action &&action)
{
    try {
        action();
    } catch (const std::runtime_error &error) {
        return QString::fromUtf8(error.what());
    }
    return QStringLiteral("<none>");
}

QStringList templateFileEntries(const QHash<QString, QString> &files, const QDir &base)
{
    QStringList entries;
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        entries << it.key() + "<-" + base.relativeFilePath(it.value());
    std::sort(entries.begin(), entries.end());
    return entries;
}

class BspTemplateJsonTest : public ::testing::Test
{
protected:
    QString write(const QString &name, const QByteArray &content)
    {
        const QString path = m_root.filePath(name);
        writeTextFile(path, content);
        return path;
    }
    QString loadError(const QByteArray &description)
    {
        const QString path = write("props.json", description);
        return templateJsonThrown([&] { TemplateJson loaded(path); });
    }

    QTemporaryDir m_root;
};

} // namespace

TEST_F(BspTemplateJsonTest, StrictLoadingNamesTheOffendingMember)
{
    write("list.txt", "a.c:a.c\n");
    struct Case
    {
        const char *description;
        QString expected;
    } cases[] = {
        {R"({"opt": "x"})", "opt: expected object but found string"},
        {R"({"opt": {"props": []}})", "props: expected object but found array"},
        {R"({"opt": {}})", "Template JSON did not contain TemplateData section"},
        {R"({"TemplateData": {"udd_key": 3}})", "udd_key: expected string but found double"},
        {R"({"TemplateData": {"udd_key": "CORE", "CM4": []}})", "CM4: expected object but found array"},
        {R"({"TemplateData": {"files": [1]}})", "files: expected string but found double"},
        {R"({"TemplateData": {}, "dependency_sets": {"d": null}})", "d: expected array but found null"},
        {R"({"TemplateData": {}, "component_sets": {"c": [{"options": []}]}})",
         "display: expected string but found undefined"},
        {R"({"TemplateData": {}, "component_sets": {"c": [{"display": "D", "required": "yes", "options": []}]}})",
         "required: expected bool but found string"},
        {R"({"TemplateData": {}, "define_sets": {"d": [{"display": "D"}]}})",
         "options: expected array but found undefined"},
        {R"({"TemplateData": {}, "component_sets": {"c": [{"display": "D", "options": [{"name": "n"}]}]}})",
         "display: expected string but found undefined"},
        {R"({"TemplateData": {}, "component_sets": {"c": [{"display": "D", "options": [7]}]}})",
         "c: expected object but found double"},
        {R"([1])", "Expected JSON object."},
        {R"({"TemplateData": {}, "define_sets": {"d": [{"display": "D", "options": [{"define": "X", "value": "1", "files": "list.txt", "default": true}]}]}})",
         "<none>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.description);
        EXPECT_EQ(loadError(c.description), c.expected);
    }
}

TEST_F(BspTemplateJsonTest, SyntaxErrorNamesPathLineAndColumn)
{
    const QString message = loadError("{\n\"TemplateData\": {},\n  \"x\": @, \"y\": 2}");
    const QString path = m_root.filePath("props.json");
    EXPECT_TRUE(message.startsWith(path + ":3:")) << message.toStdString();
    EXPECT_TRUE(message.contains(": ")) << message.toStdString();
    EXPECT_EQ(templateJsonThrown([&] { TemplateJson missing(m_root.filePath("none.json")); }),
              "Cannot open file " + m_root.filePath("none.json") + ".");
}

TEST_F(BspTemplateJsonTest, DescriptionFromOptPropsOrTopLevel)
{
    const char *descriptions[] = {
        R"({"opt": {"props": {"TemplateData": {"deps": "d"}, "dependency_sets": {"d": "x.lvxx"}}}})",
        R"({"opt": {}, "TemplateData": {"deps": "d"}, "dependency_sets": {"d": ["x.lvxx"]}})",
    };
    for (const char *description : descriptions) {
        SCOPED_TRACE(description);
        const TemplateJson loaded(write("props.json", description));
        // A leaf root consults no parameter.
        EXPECT_EQ(loaded.evaluate({}).deps, QStringList{"x.lvxx"});
    }
}

TEST_F(BspTemplateJsonTest, EvaluationWalksTheTreeAndConcatenatesSets)
{
    write("cm4.txt", "# comment\n\n  src/a.c:a.c  \nsrc/b.c : b.c\nno-destination\nsrc/a.c:a.c\n");
    write("init.txt", "init/bsp.mk:bsp.mk:ignored\n");
    write("opt.txt", "o/x.c:x.c\n");
    const TemplateJson loaded(write("props.json", R"({"TemplateData": {"udd_key": "CORE",
        "CM4": {"files": ["cm4.txt"], "files_init": "init.txt", "deps": ["d", "missing", "d"],
                "components": "c", "defines": ["none"]}},
        "dependency_sets": {"d": ["one.lvxx", "two.lvxx"]},
        "component_sets": {"c": [{"display": "Comp", "options": [{"name": "n", "display": "N", "files": "opt.txt"}]}]}})"));
    const QDir base(m_root.path());

    const TemplateJson::Evaluation evaluation = loaded.evaluate({{"CORE", "CM4"}});
    EXPECT_EQ(templateFileEntries(evaluation.files, base),
              (QStringList{" b.c<-src/b.c ", "a.c<-src/a.c"}));
    EXPECT_EQ(templateFileEntries(evaluation.filesInit, base), QStringList{"bsp.mk<-init/bsp.mk"});
    EXPECT_EQ(evaluation.deps, (QStringList{"one.lvxx", "two.lvxx", "one.lvxx", "two.lvxx"}));
    ASSERT_EQ(evaluation.components.size(), 1);
    EXPECT_TRUE(evaluation.components.first().isComponent);
    EXPECT_EQ(templateFileEntries(evaluation.components.first().options.first().files, base),
              QStringList{"x.c<-o/x.c"});
    EXPECT_TRUE(evaluation.defines.isEmpty());

    EXPECT_EQ(templateJsonThrown([&] { loaded.evaluate({}); }), "Device did not contain parameter CORE");
    EXPECT_EQ(templateJsonThrown([&] { loaded.evaluate({{"CORE", "cm4"}}); }),
              "Templates did not address value cm4 for parameter CORE");
}

TEST_F(BspTemplateJsonTest, FileListPathsStayInsideTheirFolders)
{
    struct Case
    {
        const char *line;
        const char *offending;
        const char *listName = "list.txt";
    } cases[] = {
        {"../outside.c:a.c", "../outside.c"},
        {"/etc/passwd:a.c", "/etc/passwd"},
        {"a.c:../../escape.c", "../../escape.c"},
        {"a.c:sub/../../escape.c", "sub/../../escape.c"},
        {"a.c:/abs.c", "/abs.c"},
        {"a.c:.", "."},
        {"./src/../a.c:./dir//b.c", nullptr},
        // Names are quoted as written, placeholders and all.
        {"../x%1.c:a.c", "../x%1.c", "list%2.txt"},
        {"a.c:../%3", "../%3", "list%1.txt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        const QString list = write(c.listName, QByteArray("# first\n") + c.line + "\n");
        const TemplateJson loaded(
            write("props.json", QByteArray(R"({"TemplateData": {"files": ")") + c.listName + "\"}}"));
        const QString message = templateJsonThrown([&] { loaded.evaluate({}); });
        if (c.offending) {
            EXPECT_EQ(message, list + ":2: the path " + c.offending + " must stay inside its folder.");
        } else {
            EXPECT_EQ(message, "<none>");
            EXPECT_EQ(templateFileEntries(loaded.evaluate({}).files, QDir(m_root.path())),
                      QStringList{"dir/b.c<-a.c"});
        }
    }
    // An option's lists are read while loading, and refused there.
    write("list.txt", "../x.c:x.c\n");
    EXPECT_TRUE(loadError(R"({"TemplateData": {}, "component_sets": {"c": [{"display": "D", "options": [{"name": "n", "display": "N", "files": "list.txt"}]}]}})")
                    .endsWith("the path ../x.c must stay inside its folder."));
}

TEST_F(BspTemplateJsonTest, FileListNamesStayInsideTheTemplateFolder)
{
    // The template sits one folder down, so that escaping names reach a
    // readable list beside it.
    write("outside.txt", "secret.c:secret.c\n");
    write("tpl/lists/list.txt", "a.c:a.c\n");
    const QString templateDir = QDir(m_root.filePath("tpl")).absolutePath();
    struct Case
    {
        QString listName;
        bool refused;
    } cases[] = {
        {m_root.filePath("outside.txt"), true},
        {"../outside.txt", true},
        {"lists/../../outside.txt", true},
        {"\\outside.txt", true},
        {"lists/list.txt", false},
        {"./lists/../lists/list.txt", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.listName.toStdString());
        const QByteArray listJson = QJsonDocument(QJsonArray{c.listName}).toJson(QJsonDocument::Compact);
        const QString refusal = templateDir + ": the path " + c.listName + " must stay inside its folder.";
        const TemplateJson loaded(write("tpl/props.json", R"({"TemplateData": {"files": )" + listJson + "}}"));
        const QString message = templateJsonThrown([&] { loaded.evaluate({}); });
        // An option's lists are read while loading, and refused there.
        const QString optionProps = write(
            "tpl/props.json",
            R"({"TemplateData": {}, "component_sets": {"c": [{"display": "D", "options": [{"name": "n", "display": "N", "files": )"
                + listJson + "}]}]}}");
        const QString optionMessage = templateJsonThrown([&] { TemplateJson optionLoaded(optionProps); });
        if (c.refused) {
            EXPECT_EQ(message, refusal);
            EXPECT_EQ(optionMessage, refusal);
        } else {
            EXPECT_EQ(message, "<none>");
            EXPECT_EQ(templateFileEntries(loaded.evaluate({}).files, QDir(templateDir)),
                      QStringList{"a.c<-a.c"});
            EXPECT_EQ(optionMessage, "<none>");
        }
    }
}

TEST_F(BspTemplateJsonTest, OneDestinationTakesOneSource)
{
    write("a.txt", "src/a.c:a.c\n");
    write("same.txt", "src/a.c:a.c\n");
    write("other.txt", "src/b.c:a.c\n");
    const TemplateJson same(write("props.json", R"({"TemplateData": {"files": ["a.txt", "same.txt"]}})"));
    EXPECT_EQ(same.evaluate({}).files.size(), 1);
    const TemplateJson other(write("props.json", R"({"TemplateData": {"files": ["a.txt", "other.txt"]}})"));
    EXPECT_EQ(templateJsonThrown([&] { other.evaluate({}); }),
              "Destination a.c appeared multiple times with different sources.");
    const TemplateJson missing(write("props.json", R"({"TemplateData": {"files": ["gone.txt"]}})"));
    EXPECT_EQ(templateJsonThrown([&] { missing.evaluate({}); }),
              "Cannot open file " + m_root.filePath("gone.txt") + ".");
}

// A description and its file lists come with a template from outside: what
// is not a regular file, or is too large, is refused by name.
TEST_F(BspTemplateJsonTest, RefusedDescriptionsAndFileListsAreNamed)
{
    const qint64 cap = readcaps::templateFile;
    const QByteArray description = R"({"TemplateData": {"files": "list.txt"}})";
    for (const lvxtest::RefusedFile &refused : lvxtest::refusedFiles) {
        SCOPED_TRACE(refused.name);
        const QString props = m_root.filePath("props.json");
        const QString list = m_root.filePath("list.txt");
        ASSERT_TRUE(refused.place(props, cap, description));
        EXPECT_EQ(templateJsonThrown([&] { TemplateJson loaded(props); }), refused.error(props, cap));

        QFile::remove(props);
        write("props.json", description);
        ASSERT_TRUE(refused.place(list, cap, "a.c:a.c\n"));
        const TemplateJson loaded(props);
        EXPECT_EQ(templateJsonThrown([&] { loaded.evaluate({}); }), refused.error(list, cap));

        QFile::remove(props);
        QFile::remove(list);
    }
    write("props.json", description);
    write("list.txt", "a.c:a.c\n");
    EXPECT_EQ(templateFileEntries(TemplateJson(m_root.filePath("props.json")).evaluate({}).files, QDir(m_root.path())),
              QStringList{"a.c<-a.c"});
}

// The tree of parameters is read one call per level of the description's
// objects: what bounds it is the JSON reader's nesting limit (1024 levels),
// so a tree that deep loads and evaluates, and one a level deeper is refused
// by the reader with the file named.
TEST_F(BspTemplateJsonTest, ParameterTreesNestAsDeepAsTheJsonReaderTakes)
{
    write("list.txt", "a.c:a.c\n");
    // The document's object and TemplateData's hold the tree; its leaf is
    // the last level.
    const auto nested = [](int levels) {
        QByteArray text = R"({"TemplateData": )";
        for (int level = 0; level < levels; ++level)
            text += R"({"udd_key": "K)" + QByteArray::number(level) + R"(", "v": )";
        text += R"({"files": "list.txt"})" + QByteArray(levels, '}') + "}";
        return text;
    };
    constexpr int jsonNestingLimit = 1024;
    const int mostLevels = jsonNestingLimit - 2;
    const TemplateJson loaded(write("props.json", nested(mostLevels)));
    QHash<QString, QString> parameters;
    for (int level = 0; level < mostLevels; ++level)
        parameters.insert(QStringLiteral("K%1").arg(level), QStringLiteral("v"));
    EXPECT_EQ(templateFileEntries(loaded.evaluate(parameters).files, QDir(m_root.path())), QStringList{"a.c<-a.c"});

    const QString refused = loadError(nested(mostLevels + 1));
    EXPECT_TRUE(refused.contains(m_root.filePath("props.json"))) << qPrintable(refused);
}

// Sources and file lists are copied or read from a template that came from
// outside: one that leads out of the template folder through a link (its own
// or a folder's) is refused like one that leaves it by its text, so that a
// template never copies a file of the user's into a board.
TEST_F(BspTemplateJsonTest, LinksLeadingOutOfTheTemplateAreRefused)
{
    struct Case
    {
        QString listName;
        QByteArray line;
        QString refusedPath; // empty when the list is taken
    };
    write("home/.ssh/id_key", "KEY");
    write("home/list.txt", "k.c:k.c\n");
    write("tpl/src/a.c", "a");
    const QDir dir(m_root.filePath("tpl"));
    ASSERT_TRUE(QFile::link(m_root.filePath("home/.ssh/id_key"), dir.filePath("src/k.c")));
    ASSERT_TRUE(QFile::link(m_root.filePath("home/.ssh"), dir.filePath("keys")));
    ASSERT_TRUE(QFile::link(m_root.filePath("home/list.txt"), dir.filePath("linked.txt")));
    ASSERT_TRUE(QFile::link(dir.filePath("src/a.c"), dir.filePath("src/alias.c")));
    ASSERT_TRUE(QFile::link(dir.filePath("src"), dir.filePath("sources")));
    const Case cases[] = {
        {"list.txt", "src/k.c:k.c", "src/k.c"},
        {"list.txt", "keys/id_key:k.c", "keys/id_key"},
        {"linked.txt", "", "linked.txt"},
        {"list.txt", "src/alias.c:a.c", ""},
        {"list.txt", "sources/a.c:a.c", ""},
        {"list.txt", "src/not-yet.c:n.c", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.listName + " " + c.line).toStdString());
        if (!c.line.isEmpty())
            write("tpl/" + c.listName, c.line + "\n");
        const TemplateJson loaded(write("tpl/props.json", R"({"TemplateData": {"files": ")" + c.listName.toUtf8() + "\"}}"));
        TemplateJson::Evaluation evaluation;
        const QString message = templateJsonThrown([&] { evaluation = loaded.evaluate({}); });
        if (c.refusedPath.isEmpty()) {
            EXPECT_EQ(message, "<none>");
            EXPECT_EQ(evaluation.files.size(), 1);
        } else {
            EXPECT_TRUE(message.endsWith("the path " + c.refusedPath + " must stay inside its folder."))
                << message.toStdString();
            EXPECT_FALSE(message.contains("KEY"));
            EXPECT_TRUE(evaluation.files.isEmpty());
        }
    }
}

// Dependency files are read as request files from a template that came from
// outside: one that leaves the template folder, by its text or through a
// link, is refused, so that a template never feeds a file of the user's to
// the reader. Those that stay inside come back cleaned, as they are read.
TEST_F(BspTemplateJsonTest, DependencyFilesThatLeadOutOfTheTemplateAreRefused)
{
    struct Case
    {
        QString path;
        QString taken; // what the evaluation holds, empty when refused
    };
    write("home/.ssh/id_key", "KEY");
    write("home/x.lvxx", "the user's");
    write("tpl/sub/x.lvxx", "x");
    const QDir dir(m_root.filePath("tpl"));
    ASSERT_TRUE(QFile::link(m_root.filePath("home/.ssh/id_key"), dir.filePath("key.lvxx")));
    ASSERT_TRUE(QFile::link(m_root.filePath("home/.ssh"), dir.filePath("keys")));
    ASSERT_TRUE(QFile::link(dir.filePath("sub"), dir.filePath("inner")));
    const Case cases[] = {
        {"sub/x.lvxx", "sub/x.lvxx"},
        {"inner/x.lvxx", "inner/x.lvxx"},
        {"keys/../sub/x.lvxx", "sub/x.lvxx"},
        {"../home/x.lvxx", ""},
        {m_root.filePath("home/x.lvxx"), ""},
        {"key.lvxx", ""},
        {"keys/id_key", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const QByteArray description = R"({"TemplateData": {"deps": "d"}, "dependency_sets": {"d": ")"
                                       + c.path.toUtf8() + "\"}}";
        const TemplateJson loaded(write("tpl/props.json", description));
        TemplateJson::Evaluation evaluation;
        const QString message = templateJsonThrown([&] { evaluation = loaded.evaluate({}); });
        if (!c.taken.isEmpty()) {
            EXPECT_EQ(message, "<none>");
            EXPECT_EQ(evaluation.deps, QStringList{c.taken});
        } else {
            EXPECT_TRUE(message.endsWith("the path " + c.path + " must stay inside its folder."))
                << message.toStdString();
            EXPECT_TRUE(evaluation.deps.isEmpty());
        }
    }
}

// A file list's name is read as it is checked: ".." by its text, never
// through a link in the template that leads out.
TEST_F(BspTemplateJsonTest, FileListNameWithDotsIsReadInsideTheTemplate)
{
    write("home/list.txt", "k.c:k.c\n");
    write("tpl/list.txt", "a.c:a.c\n");
    write("tpl/a.c", "a");
    const QDir dir(m_root.filePath("tpl"));
    ASSERT_TRUE(QFile::link(m_root.filePath("home/.ssh"), dir.filePath("keys")));
    ASSERT_TRUE(QDir().mkpath(m_root.filePath("home/.ssh")));
    const TemplateJson loaded(write("tpl/props.json", R"({"TemplateData": {"files": "keys/../list.txt"}})"));
    EXPECT_EQ(templateFileEntries(loaded.evaluate({}).files, dir), QStringList{"a.c<-a.c"});
}

// A description names its file lists as often as it likes, under any
// spelling or link: each list is read once for loading and once for each evaluation, and the maps are the
// same as for one name. A list of names past the cap, or a description that
// names more lists in all than it may, is refused by the description's name.
TEST_F(BspTemplateJsonTest, EachFileListIsReadOncePerReading)
{
    write("list.txt", "src/a.c:a.c\nsrc/b.c:b.c\n");
    write("other.txt", "src/c.c:c.c\n");
    // Links to the list are the list: each would read it again.
    ASSERT_TRUE(QDir(m_root.path()).mkdir("lists"));
    ASSERT_TRUE(QFile::link("list.txt", m_root.filePath("link.txt")));
    ASSERT_TRUE(QFile::link("../list.txt", m_root.filePath("lists/again.txt")));
    ASSERT_EQ(::link(QFile::encodeName(m_root.filePath("list.txt")).constData(),
                     QFile::encodeName(m_root.filePath("hard.txt")).constData()),
              0);
    const auto names = [](const char *name, int times) {
        QJsonArray array;
        for (int i = 0; i < times; ++i)
            array.append(QString::fromLatin1(name));
        return QJsonDocument(array).toJson(QJsonDocument::Compact);
    };
    const auto description = [&](const QByteArray &files, int options, const QByteArray &optionFiles) {
        QByteArray choices;
        for (int i = 0; i < options; ++i) {
            choices += QByteArray(i ? "," : "") + R"({"name": "n)" + QByteArray::number(i) + R"(", "display": "N", "files": )"
                       + optionFiles + "}";
        }
        return R"({"TemplateData": {"components": "c", "files": )" + files + R"(, "files_init": )" + files
               + R"(}, "component_sets": {"c": [{"display": "D", "options": [)" + choices + "]}]}}";
    };
    const QString props = m_root.filePath("props.json");
    const QByteArray once = description(names("list.txt", 1), 1, names("list.txt", 1));
    struct Case
    {
        const char *what;
        QByteArray description;
        QString refusal; // empty when admitted
    } cases[] = {
        {"each array names the list many times", description(names("list.txt", maxFileListNames), 4, names("list.txt", 200)),
         {}},
        {"under other spellings",
         description(R"(["list.txt", "./list.txt", "x/../list.txt", "other.txt", "list.txt"])", 2,
                     R"(["./list.txt", "list.txt"])"),
         {}},
        {"through links",
         description(R"(["link.txt", "lists/again.txt", "list.txt", "hard.txt"])", 2,
                     R"(["lists/again.txt", "link.txt", "hard.txt"])"),
         {}},
        {"one array past the cap", description(names("list.txt", maxFileListNames + 1), 1, names("list.txt", 1)),
         props + " is refused: One list of file lists names 257 of them, more than the 256 allowed."},
        {"an option's array past the cap", description(names("list.txt", 1), 1, names("list.txt", maxFileListNames + 1)),
         props + " is refused: One list of file lists names 257 of them, more than the 256 allowed."},
        {"more names in all than a description may hold",
         description(names("list.txt", 1), 20, names("list.txt", maxFileListNames)),
         props + " is refused: It holds more list file references than the 4096 allowed."},
    };
    lvxtest::FileOpens opens(m_root.filePath("list.txt"));
    ASSERT_TRUE(opens.isWatching());
    const TemplateJson single(write("props.json", once));
    const int loadOpens = opens.take();
    const TemplateJson::Evaluation expected = single.evaluate({});
    const int evaluationOpens = opens.take();
    ASSERT_GE(loadOpens, 1);
    ASSERT_GE(evaluationOpens, 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        write("props.json", c.description);
        opens.take();
        if (!c.refusal.isEmpty()) {
            EXPECT_EQ(loadError(c.description), c.refusal);
            continue;
        }
        const TemplateJson loaded(props);
        EXPECT_EQ(opens.take(), loadOpens);
        const TemplateJson::Evaluation evaluation = loaded.evaluate({});
        EXPECT_EQ(opens.take(), evaluationOpens);
        const QDir base(m_root.path());
        const bool withOther = c.description.contains("other.txt");
        const QStringList expectedFiles = withOther
            ? QStringList{"a.c<-src/a.c", "b.c<-src/b.c", "c.c<-src/c.c"}
            : templateFileEntries(expected.files, base);
        EXPECT_EQ(templateFileEntries(evaluation.files, base), expectedFiles);
        EXPECT_EQ(evaluation.filesInit, evaluation.files);
        for (const TemplateJson::Option &option : evaluation.components.first().options)
            EXPECT_EQ(option.files, expected.components.first().options.first().files);
    }
}

// The sources of one reading are resolved a folder at a time: a folder keeps
// the answer of its first source for the reading (a folder swapped for a link
// later still reads as it did; a new reading sees the link), while the last
// part of every source is looked at each time, so that a link there is
// refused whenever it appears.
TEST_F(BspTemplateJsonTest, EachSourceFolderIsResolvedOncePerReading)
{
    write("home/.ssh/id_key", "KEY");
    write("tpl/src/a.c", "a");
    write("tpl/lib/a.c", "a");
    const QDir dir(m_root.filePath("tpl"));
    const TemplateFileListLine line{"list.txt", dir.filePath("list.txt"), 1, "src/a.c:a.c"};
    TemplateFileLists reading(dir);
    const auto taken = [&](TemplateFileLists &lists, const QString &source) {
        const QString message = templateJsonThrown([&] { EXPECT_EQ(lists.source(line, source), dir.filePath(source)); });
        return message == "<none>";
    };
    ASSERT_TRUE(taken(reading, "src/a.c"));
    ASSERT_TRUE(taken(reading, "lib/a.c"));
    ASSERT_TRUE(QDir(dir.filePath("src")).removeRecursively());
    ASSERT_TRUE(QFile::link(m_root.filePath("home/.ssh"), dir.filePath("src")));
    ASSERT_TRUE(QFile::link(m_root.filePath("home/.ssh/id_key"), dir.filePath("lib/k.c")));
    struct Case
    {
        const char *source;
        bool takenInTheReading;
        bool takenInANewOne;
    } cases[] = {
        {"src/id_key", true, false},
        {"src/b.c", true, false},
        {"lib/k.c", false, false},
        {"lib/a.c", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(taken(reading, c.source), c.takenInTheReading);
        TemplateFileLists newReading(dir);
        EXPECT_EQ(taken(newReading, c.source), c.takenInANewOne);
    }
}

// The lists of one reading name so many files at most, however they are
// split: each line costs a look at the file system, and a list of a million
// lines in a few MB would cost minutes. Comments and blank lines are free.
TEST_F(BspTemplateJsonTest, FileListLinesAreCappedPerReading)
{
    const auto lines = [](qsizetype count) {
        QByteArray text = "# sources\n\n";
        for (qsizetype i = 0; i < count; ++i)
            text += "src/f" + QByteArray::number(i) + ".c:f" + QByteArray::number(i) + ".c\n";
        return text;
    };
    const QDir dir(m_root.path());
    const QString refusal = dir.absolutePath() + ": the file lists of one description name more than "
                            + QString::number(maxFileListLinesPerReading) + " files.";
    struct Case
    {
        const char *what;
        qsizetype first;
        qsizetype second; // lines of a second list, read after the first
        bool refused;
    } cases[] = {
        {"one list at the cap", maxFileListLinesPerReading, 0, false},
        {"one list past it", maxFileListLinesPerReading + 1, 0, true},
        {"two lists at the cap together", maxFileListLinesPerReading - 10, 10, false},
        {"two lists past it together", maxFileListLinesPerReading - 10, 11, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        write("first.txt", lines(c.first));
        write("second.txt", lines(c.second));
        TemplateFileLists reading(dir);
        const QString message = templateJsonThrown([&] {
            EXPECT_EQ(reading.lines("first.txt").size(), c.first);
            EXPECT_EQ(reading.lines("second.txt").size(), c.second);
        });
        EXPECT_EQ(message, c.refused ? refusal : QStringLiteral("<none>"));
    }
}
