/*
 * Runs the product link reader on small files written to a temporary tree and checks links, status
 * and log output together. The first test walks a table of file contents: well-formed lines become
 * pairs of text and URL, while badly formed or conflicting lines only add log messages and leave
 * the status code at 0. The other two cover files that cannot be used at all, where the result has
 * no value and the status message names the path and the cause.
 */
#include "devicedb/views/productlinks.h"
#include "queryapi/wholefileread.h"
#include "tests/devicedb/devicedbfixtures.h"

#include <gtest/gtest.h>

#include <QFile>

#include <utility>
#include <vector>

#include <sys/stat.h>

using namespace norda::config_toolkit::devicedb::viewstudio;

TEST(ProductLinksFile, LinesGiveLinksAndTheirProblemsAreLogged)
{
    using Links = std::vector<std::pair<QString, QString>>;
    const QString squareMessage = QStringLiteral("Illegally formatted product link line skipped (cannot find '[]'): '%1'.");
    const QString roundMessage = QStringLiteral("Illegally formatted product link line skipped (cannot find '()'): '%1'.");
    struct Case
    {
        const char *name;
        QByteArray file;
        Links links;
        QStringList messages;
    };
    const Case cases[] = {
        {"empty file", "", {}, {}},
        {"comments only", "# links\n#[A](http://a)\n", {}, {}},
        {"plain link", "[Data sheet](https://x.example/ds.pdf)\n", {{"Data sheet", "https://x.example/ds.pdf"}}, {}},
        {"words around the pair", "see [A](http://u) now\n", {{"A", "http://u"}}, {}},
        {"last parenthesis closes", "[A](http://x/u) (v)\n", {{"A", "http://x/u) (v"}}, {}},
        {"empty text and empty url", "[](http://u)\n[B]()\n", {{"", "http://u"}, {"B", ""}}, {}},
        {"any scheme kept", "[F](file:///etc/x)\n", {{"F", "file:///etc/x"}}, {}},
        {"no final line end", "[A](http://u)", {{"A", "http://u"}}, {}},
        {"windows line ends", "[A](http://u)\r\n[B](http://v)\r\n", {{"A", "http://u"}, {"B", "http://v"}}, {}},
        {"unclosed parenthesis", "[A](http://u\n", {}, {roundMessage.arg("[A](http://u")}},
        {"no opening bracket", "A](http://u)\n", {}, {squareMessage.arg("A](http://u)")}},
        {"blank between brackets", "[A] (http://u)\n", {}, {squareMessage.arg("[A] (http://u)")}},
        {"comment after a blank", " # links\n", {}, {squareMessage.arg(" # links")}},
        {"blank line", "   \n", {}, {squareMessage.arg("   ")}},
        {"same line twice", "[A](http://u)\n[A](http://u)\n", {{"A", "http://u"}}, {}},
        {"same text", "[A](http://u)\n[A](http://v)\n", {{"A", "http://u"}, {"A", "http://v"}},
         {"Multiple product links were added with the same display text: 'A'."}},
        {"same url", "[B](http://u)\n[A](http://u)\n", {{"A", "http://u"}, {"B", "http://u"}},
         {"Multiple product links were added with the same URL: 'http://u'."}},
    };
    lvx_test::TempTree tree;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = tree.writeFile(QStringLiteral("product_links.list"), c.file);
        // Created anew for each row, so messages of an earlier row cannot show up in this
        // comparison.
        devicedbtest::DevelopmentLog log;
        const auto result = readProductLinksFile(path, true);
        // An ASSERT leaves the whole test, so the value is not dereferenced below when reading
        // failed; the remaining rows are then not run.
        ASSERT_TRUE(result.hasValue());
        EXPECT_EQ(result.status().code(), 0);
        Links links;
        for (const ZvProductLink &link : result.value()->links)
            links.emplace_back(link.displayText, link.url.toString());
        // The order counts, and it is not the file's order: the "same url" row writes B before A
        // and expects A before B.
        EXPECT_EQ(links, c.links);
        EXPECT_EQ(log.texts(), c.messages);
    }
}

TEST(ProductLinksFile, AFileThatDoesNotOpenFailsAndIsLogged)
{
    lvx_test::TempTree tree;
    // The path is only composed, nothing is written there, so opening must fail.
    const QString path = tree.path(QStringLiteral("product_links.list"));
    devicedbtest::DevelopmentLog log;
    const auto result = readProductLinksFile(path, false);
    EXPECT_FALSE(result.hasValue());
    EXPECT_EQ(result.status().code(), -1);
    EXPECT_EQ(result.status().message(), QStringLiteral("Failed to open file '%1'.").arg(path));
    // Exactly one entry, with the same text as the status, although the second argument is false
    // here.
    EXPECT_EQ(log.texts(), QStringList{result.status().message()});
}

TEST(ProductLinksFile, FilesThatAreNoRegularFileOrTooLargeFailWithoutBeingRead)
{
    namespace queryapi = varentek::lvx::lvxqueryapi;
    lvx_test::TempTree tree;
    const QString pipe = tree.path(QStringLiteral("pipe.list"));
    // Opening a pipe for reading normally waits until a writer appears, and none does here. The
    // kind of file therefore has to be checked before opening, or the test would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString zero = tree.path(QStringLiteral("zero.list"));
    // The link leads to a device that never reports an end, so the check has to look at the link's
    // target and not at the link itself.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    // One line past the cap: read line by line, it would be taken whole.
    const QString huge = tree.writeFile(QStringLiteral("huge.list"),
                                        QByteArray(queryapi::readcaps::listText + 1, 'x'));
    struct Case
    {
        QString path;
        QString cause;
    };
    const Case cases[] = {
        {pipe, QStringLiteral("not a regular file")},
        {zero, QStringLiteral("not a regular file")},
        {huge, QStringLiteral("larger than the limit of %1 bytes").arg(queryapi::readcaps::listText)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const auto result = readProductLinksFile(c.path, false);
        EXPECT_FALSE(result.hasValue());
        EXPECT_EQ(result.status().message(), QStringLiteral("Cannot read '%1': %2").arg(c.path, c.cause));
    }
}
