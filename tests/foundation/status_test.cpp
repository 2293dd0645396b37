/*
 * Checks the status value, the result type that holds either a value or a failed status, and the
 * folding of a list of query errors into one status. Code 0 is success, the other codes used here
 * are failures, and the helpers that take no code use -1. Asking a failed result for its value
 * throws std::runtime_error with the status message, so callers look at hasValue() or status()
 * first.
 */
#include "foundation/resultorerror.h"
#include "foundation/status.h"
#include "queryapi/queryapierror.h"
#include "tests/support/foundation/printers.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace norda::config_toolkit;

TEST(ZvStatus, SuccessIsOneSharedValueAndFailuresUseMinusOne)
{
    // Comparing addresses shows that each call returns a reference to one object instead of
    // building a new status.
    EXPECT_EQ(&successStatus(), &successStatus());
    EXPECT_EQ(successStatus().code(), 0);
    EXPECT_EQ(successStatus().message(), QStringLiteral("Success!"));
    EXPECT_TRUE(successStatus().isSuccess());

    struct Case
    {
        const char *name;
        ZvStatus status;
        int code;
        QString message;
    };
    // The exception text is read as UTF-8, so the bytes c3 bc c3 9f become two characters. The
    // rows with 7 and 1 show that a positive code is a failure too.
    const Case cases[] = {
        {"plain", failureStatus(QStringLiteral("broken")), -1, QStringLiteral("broken")},
        {"one argument", failureStatus(QStringLiteral("no %1 here"), QStringLiteral("file")), -1,
         QStringLiteral("no file here")},
        // Both markers are filled in one pass, so a %2 in the first argument stays.
        {"two arguments", failureStatus(QStringLiteral("%1 and %2"), QStringLiteral("x%2"), QStringLiteral("y")),
         -1, QStringLiteral("x%2 and y")},
        {"exception", statusFromException(std::runtime_error("gr\xc3\xbc\xc3\x9f")), -1,
         QString::fromUtf8("gr\xc3\xbc\xc3\x9f")},
        {"exception with code", statusFromException(7, std::runtime_error("x")), 7, QStringLiteral("x")},
        {"explicit code", ZvStatus(1, QStringLiteral("odd")), 1, QStringLiteral("odd")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.status.code(), c.code);
        EXPECT_EQ(c.status.message(), c.message);
        EXPECT_FALSE(c.status.isSuccess());
    }
}

// A result can be built directly from a value, which brings the success status with it, or from a
// failed status.
TEST(ZvResultOrError, ValueOrStatus)
{
    ZvResultOrError<QString> success(QStringLiteral("v"));
    EXPECT_TRUE(success.status().isSuccess());
    EXPECT_EQ(success.status().message(), QStringLiteral("Success!"));
    EXPECT_EQ(success.value(), QStringLiteral("v"));
    // The value is handed out by reference, not copied.
    EXPECT_EQ(&success.value(), &success.value());

    const ZvResultOrError<QString> failure(failureStatus(QString::fromUtf8("bad \xc3\xa9")));
    EXPECT_FALSE(failure.hasValue());
    EXPECT_EQ(failure.status().code(), -1);
    try {
        (void)failure.value();
        // FAIL returns from the test, so it is reached only if value() did not throw.
        FAIL() << "value() of a failure must throw";
    } catch (const std::runtime_error &error) {
        // The message is turned back into UTF-8 for what(), so the accented letter comes out as
        // the two bytes it was made from.
        EXPECT_STREQ(error.what(), "bad \xc3\xa9");
    }

    // Owning pointers are moved in and out.
    ZvResultOrError<std::unique_ptr<int>> owned(std::make_unique<int>(5));
    // A unique_ptr cannot be copied, so value() has to be called on an rvalue to hand the pointer
    // over. After this line the pointer belongs to taken.
    std::unique_ptr<int> taken = std::move(owned).value();
    ASSERT_TRUE(taken);
    EXPECT_EQ(*taken, 5);
}

TEST(ZvResultOrError, CopiesShareValuesAndKeepFailures)
{
    // An empty message does not make a failure look like a success: value() still throws, with an
    // empty text.
    const ZvResultOrError<QString> silent(failureStatus(QString()));
    try {
        (void)silent.value();
        FAIL() << "value() of a failure must throw";
    } catch (const std::runtime_error &error) {
        EXPECT_STREQ(error.what(), "");
    }

    const ZvResultOrError<std::shared_ptr<const int>> first(std::make_shared<const int>(3));
    {
        const ZvResultOrError<std::shared_ptr<const int>> copy = first;
        EXPECT_EQ(copy.value().get(), first.value().get());
        // One owner sits in each of the two results. value() adds none because it returns a
        // reference; a returned copy would raise the count to 3.
        EXPECT_EQ(first.value().use_count(), 2);
    }
    // The copy is gone at the end of its block and has released its share.
    EXPECT_EQ(first.value().use_count(), 1);
    EXPECT_EQ(*first.value(), 3);

    // The code -7 differs from the default -1, so the copy below must have taken over the original
    // status and not made a new one.
    const ZvResultOrError<std::shared_ptr<const int>> failed(ZvStatus(-7, QStringLiteral("gone")));
    const ZvResultOrError<std::shared_ptr<const int>> cached = failed;
    EXPECT_FALSE(cached.hasValue());
    EXPECT_EQ(cached.status().code(), -7);
    EXPECT_EQ(cached.status().message(), QStringLiteral("gone"));
}

TEST(StatusFromErrors, OnlyErrorAndFatalEntriesFail)
{
    using varentek::lvx::lvxqueryapi::LoggingLevels;
    using varentek::lvx::lvxqueryapi::QueryAPIError;
    using varentek::lvx::lvxqueryapi::QueryAPIErrorList;

    // The number has to be set before the table is built, because the table stores a copy of this
    // error.
    QueryAPIError numbered(LoggingLevels::FATAL, QStringLiteral("gone"));
    numbered.setNumber(3);
    struct Case
    {
        const char *name;
        QueryAPIErrorList errors;
        int code;
        QString message;
    };
    // Each line of an error becomes a line of its own with the level in front, and blank lines are
    // dropped: "first\n  \nsecond" gives "ERROR:first\nERROR:second\n". An error's number appears
    // only in the text, as in "FATAL:3:gone", while the status code stays -1. Entries below ERROR
    // are skipped and the rest keep their order.
    const Case cases[] = {
        {"empty", {}, 0, QStringLiteral("Success!")},
        {"below error",
         {QueryAPIError(LoggingLevels::NONE, QStringLiteral("n")), QueryAPIError(LoggingLevels::DEBUG, QStringLiteral("d")),
          QueryAPIError(LoggingLevels::INFO, QStringLiteral("i")), QueryAPIError(LoggingLevels::WARNING, QStringLiteral("w"))},
         0,
         QStringLiteral("Success!")},
        {"two lines", {QueryAPIError(LoggingLevels::ERROR, QStringLiteral("first\n  \nsecond"))}, -1,
         QStringLiteral("ERROR:first\nERROR:second\n")},
        {"blocks in order",
         {QueryAPIError(LoggingLevels::WARNING, QStringLiteral("skip")), numbered,
          QueryAPIError(LoggingLevels::ERROR, QStringLiteral("late"))},
         -1,
         QStringLiteral("FATAL:3:gone\nERROR:late\n")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ZvStatus status = statusFromErrors(c.errors);
        EXPECT_EQ(status.code(), c.code);
        EXPECT_EQ(status.message(), c.message);
    }
}
