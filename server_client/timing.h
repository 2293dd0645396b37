#pragma once

#include <chrono>
#include <functional>

namespace norda::config_hw::client {

// Receives one finished text (a timing report or a protocol-library message).
using TextCallback = std::function<void(const char*)>;

// Installs or (with an empty callback) removes the receiver of the step
// timings "<step> time=<ms>ms". Not synchronised: install before connecting.
void setTimingCallback(TextCallback callback);

// Routes the protocol library's diagnostic output to the callback, prefixed
// with "Thrift: "; an empty callback restores the library's own printer.
void setThriftOutputCallback(TextCallback callback);

// Elapsed real time of one step of the connection.
class Stopwatch {
public:
    Stopwatch() : start_(std::chrono::steady_clock::now()) {}
    void restart() { start_ = std::chrono::steady_clock::now(); }
    std::chrono::nanoseconds elapsed() const { return std::chrono::steady_clock::now() - start_; }

private:
    std::chrono::steady_clock::time_point start_;
};

// Reports a step's time to the timing callback; builds nothing without one.
void logTiming(const char* step, const Stopwatch& stopwatch);

// The function installed as the protocol library's output.
void thriftOutputHook(const char* message);

} // namespace norda::config_hw::client
