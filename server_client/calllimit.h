#pragma once

#include <chrono>
#include <string>

namespace norda::config_hw::client {

// How long one service call may take, from its request to the end of its
// reply: a server that stops answering, or answers ever so slowly, must not
// hold a build for ever. Generous, since code
// generation of a large design takes a while.
inline constexpr std::chrono::milliseconds defaultServerCallLimit {600000};
// The limit in milliseconds, for builds that need another one.
inline constexpr char serverCallLimitVariable[] = "LVX_SERVER_CALL_TIMEOUT";

// A positive base-10 number of milliseconds (at most what poll() takes);
// null, empty or any other text gives `fallback`, so that a typing mistake
// never removes a limit.
std::chrono::milliseconds limitFromText(const char* text, std::chrono::milliseconds fallback);
// The call limit of `text`, else the default.
std::chrono::milliseconds serverCallLimitFromText(const char* text);
// The limit the variable asks for now.
std::chrono::milliseconds serverCallLimit();

// The failure text of a call that was not answered in time.
std::string serverCallTimedOutText(std::chrono::milliseconds limit);

// When the call under way must be over. Set as the call starts, so that
// sending it and reading its whole reply take at most the limit together,
// however the server spreads its bytes over that time.
class CallDeadline {
public:
    explicit CallDeadline(std::chrono::milliseconds limit) : limit_(limit) { start(); }

    void start() { end_ = std::chrono::steady_clock::now() + limit_; }
    // What is left of the call's time, rounded up; zero once it is over.
    std::chrono::milliseconds left() const;
    std::chrono::milliseconds limit() const { return limit_; }

private:
    std::chrono::milliseconds limit_;
    std::chrono::steady_clock::time_point end_;
};

} // namespace norda::config_hw::client
