/*
 * Pins how the text of a call limit becomes milliseconds: a plain positive number is taken as it
 * stands, anything else gives 600000, which is ten minutes.
 */
#include "server_client/calllimit.h"

#include <gtest/gtest.h>

namespace norda::config_hw::client {
namespace {

using std::chrono::milliseconds;

TEST(ServerCallLimit, ReadsMillisecondsAndKeepsTheDefaultForAnythingElse)
{
    struct Case {
        const char* text;
        milliseconds limit;
    };
    // 2147483647 is the largest 32-bit signed value. Blanks and units are not trimmed: " 12" and
    // "12s" both give the default.
    const Case cases[] = {
        {nullptr, milliseconds(600000)},
        {"", milliseconds(600000)},
        {"250", milliseconds(250)},
        {"2147483647", milliseconds(2147483647)},
        {"2147483648", milliseconds(600000)}, // more than poll() takes
        {"0", milliseconds(600000)},
        {"-5", milliseconds(600000)},
        {"12s", milliseconds(600000)},
        {" 12", milliseconds(600000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(unset)");
        EXPECT_EQ(serverCallLimitFromText(c.text), c.limit);
    }
}

} // namespace
} // namespace norda::config_hw::client
