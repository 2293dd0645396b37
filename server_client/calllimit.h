#pragma once

#include <chrono>
#include <string>

namespace norda::config_hw::client {

// How long one service call waits for the server to answer: a server that
// stops answering must not hold a build for ever. Generous, since code
// generation of a large design takes a while.
inline constexpr std::chrono::milliseconds defaultServerCallLimit {600000};
// The limit in milliseconds, for builds that need another one.
inline constexpr char serverCallLimitVariable[] = "LVX_SERVER_CALL_TIMEOUT";

// A positive base-10 number of milliseconds (at most what poll() takes);
// null, empty or any other text gives the default, so that a typing
// mistake never removes the limit.
std::chrono::milliseconds serverCallLimitFromText(const char* text);
// The limit the variable asks for now.
std::chrono::milliseconds serverCallLimit();

// The failure text of a call that was not answered in time.
std::string serverCallTimedOutText(std::chrono::milliseconds limit);

} // namespace norda::config_hw::client
