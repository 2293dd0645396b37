#include "server_client/calllimit.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace norda::config_hw::client {

std::chrono::milliseconds limitFromText(const char* text, std::chrono::milliseconds fallback)
{
    if (!text)
        return fallback;
    const char* end = text + std::strlen(text);
    long long milliseconds = 0;
    const auto [stop, error] = std::from_chars(text, end, milliseconds);
    if (error != std::errc() || stop != end || milliseconds <= 0 || milliseconds > INT_MAX)
        return fallback;
    return std::chrono::milliseconds(milliseconds);
}

std::chrono::milliseconds serverCallLimitFromText(const char* text)
{
    return limitFromText(text, defaultServerCallLimit);
}

std::chrono::milliseconds serverCallLimit()
{
    return serverCallLimitFromText(std::getenv(serverCallLimitVariable));
}

std::string serverCallTimedOutText(std::chrono::milliseconds limit)
{
    return "tesserad did not answer within " + std::to_string(limit.count()) + " ms (the limit is set by "
           + serverCallLimitVariable + ").";
}

std::chrono::milliseconds CallDeadline::left() const
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end_ - std::chrono::steady_clock::now());
    return std::max(left, std::chrono::milliseconds(0));
}

} // namespace norda::config_hw::client
