#pragma once

#include <boost/outcome/result.hpp>

#include <string>
#include <system_error>
#include <type_traits>

namespace norda::config_hw::client {

// The client's own failure reasons. The values are stable: callers compare
// against them and they travel in error texts.
enum class HardwareConfigClientErrc : int {
    SUCCESS = 0,
    TOOLS_DIR_NOT_FOUND = 1,
    DESIGN_FILE_NOT_FOUND = 2,
    DESIGN_FILE_EXISTS = 3,
    LOCK_FILE_READ_FAILED = 4,
    LOCKED_BY_OTHER_HOST = 5,
    STALE_LOCK_FILE = 6,
    INITIALIZE_FAILED = 7,
    QUERY_TOOL_FAILED = 8,
    SERVER_NOT_FOUND = 9,
    SERVER_START_FAILED = 10,
    LIBRARY_PATHS_DIFFER = 11,
    LOCK_REMOVAL_DECLINED = 12,
    LOCKED_BY_OTHER_USER = 13,
};

namespace detail {

class HardwareConfigClientErrc_category : public std::error_category {
public:
    const char* name() const noexcept override;
    std::string message(int value) const override;
    std::error_condition default_error_condition(int value) const noexcept override;
};

} // namespace detail

// The one category instance of the process; never destroyed before exit.
const std::error_category& hardwareConfigClientCategory();

std::error_code make_error_code(HardwareConfigClientErrc errc);

// A failure of the client: what went wrong, details for the user and the
// file or pipe concerned (the path is not part of the text).
struct HardwareConfigClientError {
    std::error_code code;
    std::string message;
    std::string path;

    HardwareConfigClientError() = default;
    HardwareConfigClientError(std::error_code code, std::string message = {}, std::string path = {});
    HardwareConfigClientError(HardwareConfigClientErrc errc, std::string message = {}, std::string path = {});
    HardwareConfigClientError(std::errc errc, std::string message = {}, std::string path = {});

    // The category's text, then a blank and the message when there is one.
    std::string fullText() const;
};

// Hooks that let Outcome treat the record as an error code.
const std::error_code& make_error_code(const HardwareConfigClientError& error);
[[noreturn]] void outcome_throw_as_system_error_with_payload(const HardwareConfigClientError& error);

template <typename T>
using HardwareConfigClientResult = boost::outcome_v2::result<
    T, HardwareConfigClientError,
    boost::outcome_v2::policy::error_code_throw_as_system_error<T, HardwareConfigClientError, void>>;

} // namespace norda::config_hw::client

template <>
struct std::is_error_code_enum<norda::config_hw::client::HardwareConfigClientErrc> : std::true_type {};
