/*
 * Holds two process-wide text receivers, one for step timings and one for Thrift's diagnostics,
 * and formats the texts handed to them. Each receiver is a function-local static, empty until its
 * setter runs. No lock guards them, so a setter must not run while another thread reports.
 */
#include "server_client/timing.h"

#include <thrift/TOutput.h>

#include <string>
#include <utility>

namespace norda::config_hw::client {

namespace {

TextCallback& timingCallback()
{
    static TextCallback callback;
    return callback;
}

TextCallback& thriftOutputCallback()
{
    static TextCallback callback;
    return callback;
}

} // namespace

void setTimingCallback(TextCallback callback)
{
    timingCallback() = std::move(callback);
}

void setThriftOutputCallback(TextCallback callback)
{
    // Read before the move below, which leaves the argument in an unspecified state.
    const bool install = static_cast<bool>(callback);
    thriftOutputCallback() = std::move(callback);
    apache::thrift::GlobalOutput.setOutputFunction(install ? &thriftOutputHook
                                                           : &apache::thrift::TOutput::errorTimeWrapper);
}

void logTiming(const char* step, const Stopwatch& stopwatch)
{
    const TextCallback& callback = timingCallback();
    if (!callback)
        return;
    // Whole milliseconds, cut off rather than rounded: 1999999 ns is reported as "time=1ms".
    const auto milliseconds = stopwatch.elapsed().count() / 1000000;
    const std::string text = std::string(step) + " time=" + std::to_string(milliseconds) + "ms";
    callback(text.c_str());
}

void thriftOutputHook(const char* message)
{
    const TextCallback& callback = thriftOutputCallback();
    if (!callback) {
        apache::thrift::TOutput::errorTimeWrapper(message);
        return;
    }
    const std::string text = std::string("Thrift: ") + message;
    callback(text.c_str());
}

} // namespace norda::config_hw::client
