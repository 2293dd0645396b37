/*
 * Follows the client's errors from number to exception: the category's text for a value, its match
 * with the portable std::errc conditions, the full text with a message added, and what a result
 * throws when the wrong side is read. Texts are compared to the letter and by number, so rewording
 * a message or renumbering a code fails here.
 */
#include "server_client/clienterror.h"

#include <gtest/gtest.h>

#include <boost/outcome/bad_access.hpp>

namespace norda::config_hw::client {
namespace {

TEST(ClientErrorTest, CategoryNamesEveryValue)
{
    struct Case {
        int value;
        const char* text;
    };
    // Numbers without a text of their own give "unknown error", whether they lie between known
    // ones (12), past the last (14) or below zero (-1).
    const Case cases[] = {
        {0, "Successful"},
        {1, "The tools directory was not found."},
        {2, "The design file was not found."},
        {3, "The design file already exists."},
        {4, "Failed to read lock file."},
        {5, "The design file was locked by another host."},
        {6, "A lock file exists but no program appears to be using it. Remove the lock file and relaunch the "
            "program."},
        {7, "Failed to initialize connection to tesserad."},
        {8, "lvxquery failed"},
        {9, "Unable to locate 'tesserad'. Verify that the tools path is correct."},
        {10, "'tesserad' failed to start."},
        {11, "The file is open in another application with different library paths."},
        {12, "unknown error"},
        {13, "The design file was locked by another user."},
        {14, "unknown error"},
        {-1, "unknown error"},
    };
    EXPECT_STREQ(hardwareConfigClientCategory().name(), "HardwareConfigClient");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(hardwareConfigClientCategory().message(c.value), c.text);
    }
}

TEST(ClientErrorTest, MapsToPortableConditions)
{
    struct Case {
        HardwareConfigClientErrc errc;
        bool notFound;
        bool exists;
    };
    // Only the tools directory and the design file count as "no such file"; SERVER_NOT_FOUND
    // matches neither portable condition despite its name.
    const Case cases[] = {
        {HardwareConfigClientErrc::TOOLS_DIR_NOT_FOUND, true, false},
        {HardwareConfigClientErrc::DESIGN_FILE_NOT_FOUND, true, false},
        {HardwareConfigClientErrc::DESIGN_FILE_EXISTS, false, true},
        {HardwareConfigClientErrc::LOCK_FILE_READ_FAILED, false, false},
        {HardwareConfigClientErrc::SERVER_NOT_FOUND, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.errc));
        const std::error_code code = c.errc;
        EXPECT_EQ(code == std::errc::no_such_file_or_directory, c.notFound);
        EXPECT_EQ(code == std::errc::file_exists, c.exists);
        EXPECT_EQ(code, make_error_code(c.errc)); // one category instance
        const std::error_condition own(static_cast<int>(c.errc), hardwareConfigClientCategory());
        // An unmapped code keeps its own number and category as its default condition.
        // DESIGN_FILE_EXISTS turns into file_exists instead, so there both sides are false.
        EXPECT_EQ(code.default_error_condition() == own, !c.notFound && !c.exists);
    }
}

TEST(ClientErrorTest, FullTextAppendsMessageOnlyWhenPresent)
{
    // With an empty message the category text stands alone, without a trailing space, and the path
    // given as third argument does not show up.
    EXPECT_EQ(HardwareConfigClientError(HardwareConfigClientErrc::DESIGN_FILE_NOT_FOUND, {}, "/d.norda").fullText(),
              "The design file was not found.");
    EXPECT_EQ(HardwareConfigClientError(HardwareConfigClientErrc::STALE_LOCK_FILE, "Process 42 is not running")
                  .fullText(),
              hardwareConfigClientCategory().message(6) + " Process 42 is not running");
    // A code the category has no text for still passes its message on.
    EXPECT_EQ(HardwareConfigClientError(HardwareConfigClientErrc::LOCK_REMOVAL_DECLINED, "declined").fullText(),
              "unknown error declined");
}

TEST(ClientErrorTest, WrongAccessThrows)
{
    HardwareConfigClientResult<int> failed =
        HardwareConfigClientError(HardwareConfigClientErrc::INITIALIZE_FAILED, "busy");
    // Reading the value of a failed result throws a std::system_error that carries both the code
    // and the message.
    try {
        (void)failed.value();
        FAIL() << "value() of an error did not throw";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), HardwareConfigClientErrc::INITIALIZE_FAILED);
        // Searched for, not compared whole, since the standard leaves the exact wording of what()
        // to the library.
        EXPECT_NE(std::string(e.what()).find("Failed to initialize connection to tesserad. busy"),
                  std::string::npos);
    }

    HardwareConfigClientResult<int> succeeded = 5;
    // The opposite mistake throws Boost.Outcome's own exception type, so a handler for
    // std::system_error alone would miss it.
    try {
        (void)succeeded.error();
        FAIL() << "error() of a value did not throw";
    } catch (const boost::outcome_v2::bad_result_access& e) {
        EXPECT_STREQ(e.what(), "no error");
    }
}

} // namespace
} // namespace norda::config_hw::client
