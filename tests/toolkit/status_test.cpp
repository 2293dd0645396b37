/*
 * Checks the toolkit's status and result types, the functions that join folders in front of PATH,
 * and the setting of the application version. The PATH tests give the variable a known state
 * through ScopedEnvironment, make the call, then look at what came back. pathWithDirectories
 * returns the joined list and leaves PATH alone, while prependShellToPath changes PATH itself and
 * reports failure as a non-empty text. Several of the refusal tests also check that the earlier
 * PATH or version is still in place.
 */
#include "support/queryapi/scopedenvironment.h"
#include "toolkit/applicationversion.h"
#include "toolkit/searchpath.h"
#include "toolkit/toolkitstatus.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

using namespace varentek::lvx::shared_toolkit;

using lvxtest::ScopedEnvironment;

namespace {

// No value removes the variable, while an empty string leaves it set with no content, so a case
// can test the two states apart.
void setPath(ScopedEnvironment &environment, const std::optional<QString> &path)
{
    if (path)
        environment.set("PATH", *path);
    else
        environment.unset("PATH");
}

} // namespace

TEST(ToolkitStatus, SuccessAndFailure)
{
    EXPECT_EQ(toolkitSuccessStatus().code(), 0);
    EXPECT_EQ(toolkitSuccessStatus().message(), "Success!");
    EXPECT_TRUE(toolkitSuccessStatus().isSuccess());
    // Comparing addresses shows that both calls hand out the same object, not just equal ones.
    EXPECT_EQ(&toolkitSuccessStatus(), &toolkitSuccessStatus());

    const ToolkitStatus failure = ToolkitStatus::failure("broken");
    EXPECT_EQ(failure.code(), -1);
    EXPECT_EQ(failure.message(), "broken");
    EXPECT_TRUE(failure.isError());
    EXPECT_FALSE(failure.isSuccess());

    // Other layers pass their own codes through; any non-zero is an error.
    EXPECT_TRUE(ToolkitStatus(7, "other").isError());
}

TEST(ToolkitResult, CarriesValueOrFailure)
{
    ToolkitResult<QString> ok(QStringLiteral("value"));
    EXPECT_TRUE(ok.hasValue());
    EXPECT_TRUE(ok.status().isSuccess());
    // value() leaves the content in place, so takeValue() can still return it on the next line.
    EXPECT_EQ(ok.value(), "value");
    EXPECT_EQ(ok.takeValue(), "value");

    ToolkitResult<QByteArray> failed(ToolkitStatus::failure("no data"));
    EXPECT_FALSE(failed.hasValue());
    EXPECT_EQ(failed.status().message(), "no data");
    // A failed result throws when asked for its value instead of giving an empty QByteArray, so
    // callers have to look at hasValue() first.
    EXPECT_THROW(failed.value(), std::runtime_error);
}

TEST(PathWithDirectories, PutsFoldersInFrontLastFirst)
{
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath("a") && QDir(root.path()).mkpath("b"));
    const QString a = QDir(root.path()).absoluteFilePath("a");
    const QString b = QDir(root.path()).absoluteFilePath("b");
    const QString sep(QDir::listSeparator());

    // Each folder goes in front of what is there already, so the last of the list ends up first:
    // a, then b, before /usr/bin gives b, a, /usr/bin.
    struct Case
    {
        const char *name;
        std::optional<QString> path;
        QList<QDir> folders;
        QString expected;
    } cases[] = {
        {"no folders", "/usr/bin", {}, "/usr/bin"},
        {"two folders", "/usr/bin", {QDir(a), QDir(b)}, b + sep + a + sep + "/usr/bin"},
        // An empty element would put the current folder on the path.
        {"empty PATH", QString(""), {QDir(a)}, a},
        {"unset PATH", std::nullopt, {QDir(a), QDir(b)}, b + sep + a},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnvironment environment;
        setPath(environment, c.path);
        const ToolkitResult<QString> result = pathWithDirectories(c.folders);
        ASSERT_TRUE(result.hasValue()) << result.status().message().toStdString();
        EXPECT_EQ(result.value(), c.expected);
        // PATH must still hold the case's own value after the call. An unset variable reads as a
        // null string, which QString compares equal to an empty one, so this line serves both
        // states.
        EXPECT_EQ(qEnvironmentVariable("PATH"), c.path.value_or(QString()));
    }
}

TEST(PathWithDirectories, FailsOnMissingFolder)
{
    QTemporaryDir root;
    const QString missing = QDir(root.path()).filePath("missing");
    // The first folder exists, so one missing entry is enough to fail the whole call, and no
    // partial list comes back.
    const ToolkitResult<QString> result = pathWithDirectories({QDir(root.path()), QDir(missing)});
    EXPECT_FALSE(result.hasValue());
    EXPECT_EQ(result.status().code(), -1);
    EXPECT_EQ(result.status().message(), QStringLiteral("Failed to locate path \"%1\".").arg(missing));
}

TEST(PrependShellToPath, PutsShellBinFirst)
{
    QTemporaryDir tools;
    ASSERT_TRUE(QDir(tools.path()).mkpath("norda-shell/bin"));
    const QString bin = QDir(tools.path()).absoluteFilePath("norda-shell/bin");
    const QString sep(QDir::listSeparator());

    ScopedEnvironment environment;
    environment.set("PATH", "/usr/bin");
    EXPECT_EQ(prependShellToPath(QDir(tools.path())), QString());
    EXPECT_EQ(qgetenv("PATH"), (bin + sep + "/usr/bin").toLocal8Bit());
    // A second call doesn't look for an entry that is there already, so bin then stands twice
    // before /usr/bin.
    EXPECT_EQ(prependShellToPath(QDir(tools.path())), QString());
    EXPECT_EQ(qgetenv("PATH"), (bin + sep + bin + sep + "/usr/bin").toLocal8Bit());

    // With no earlier PATH the result is bin alone, without a separator after it.
    environment.unset("PATH");
    EXPECT_EQ(prependShellToPath(QDir(tools.path())), QString());
    EXPECT_EQ(qgetenv("PATH"), bin.toLocal8Bit());
}

TEST(PrependShellToPath, NamesTheFolderThatIsMissing)
{
    QTemporaryDir tools;
    ScopedEnvironment environment;
    environment.set("PATH", "/usr/bin");
    EXPECT_EQ(prependShellToPath(QDir(tools.path())),
              QStringLiteral("Failed to locate norda-shell in \"%1\".").arg(tools.path()));

    // Now norda-shell exists but has no bin. The wording stays the same, and the quoted folder
    // moves one level down, to the one whose child is missing.
    ASSERT_TRUE(QDir(tools.path()).mkpath("norda-shell"));
    EXPECT_EQ(prependShellToPath(QDir(tools.path())),
              QStringLiteral("Failed to locate norda-shell in \"%1\".").arg(tools.path() + "/norda-shell"));
    EXPECT_EQ(qgetenv("PATH"), "/usr/bin");
}

// PATH separates its folders by ':': a folder named with one would be
// searched as two others. It is refused, and PATH stays as it was.
TEST(SearchPath, AFolderHoldingTheListSeparatorIsNeverPutOnIt)
{
    QTemporaryDir root;
    const QString tools = root.path() + "/a:b";
    ASSERT_TRUE(QDir(tools).mkpath("norda-shell/bin"));
    const QString refused = "the folder '%1' holds a ':', which separates the folders that PATH lists: move it to a "
                            "folder whose path has none";
    ScopedEnvironment environment;
    environment.set("PATH", "/usr/bin");

    const ToolkitResult<QString> joined = pathWithDirectories({QDir(root.path()), QDir(tools)});
    ASSERT_FALSE(joined.hasValue());
    // replace() changes its string in place, so it works on a copy and the template keeps its %1
    // for the next check.
    EXPECT_EQ(joined.status().message(), QString(refused).replace("%1", tools));
    EXPECT_EQ(prependShellToPath(QDir(tools)), QString(refused).replace("%1", tools + "/norda-shell/bin"));
    EXPECT_EQ(qgetenv("PATH"), "/usr/bin");
}

TEST(ApplyApplicationVersion, SetsLeadingComponentsOrThrows)
{
    // The version ends at the first -1, so {1, 2, 3, -1} gives 1.2.3. A number that follows a
    // negative one, as in {1, 2, -1, 4} or {1, -2, 3, 4}, is refused.
    struct Case
    {
        qint32 major, minor, patch, build;
        const char *expected; // null: throws and keeps the old version
    } cases[] = {
        {1, 2, 3, 4, "1.2.3.4"},
        {1, 2, 3, -1, "1.2.3"},
        {7, -1, -1, -1, "7"},
        {1, 2, -1, 4, nullptr},
        {1, -2, 3, 4, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.major << "." << c.minor << "." << c.patch << "." << c.build);
        // The application version is global to the process, so each case starts from a value that
        // no case expects as its result.
        QCoreApplication::setApplicationVersion("0.0.0.1");
        if (c.expected) {
            applyApplicationVersion(c.major, c.minor, c.patch, c.build);
            EXPECT_EQ(QCoreApplication::applicationVersion(), c.expected);
        } else {
            EXPECT_THROW(applyApplicationVersion(c.major, c.minor, c.patch, c.build), std::runtime_error);
            EXPECT_EQ(QCoreApplication::applicationVersion(), "0.0.0.1");
        }
    }
}
