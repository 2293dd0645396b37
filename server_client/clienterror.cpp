/*
 * Turns the client's failure enum into standard error codes with readable texts, and joins such a
 * code with details in an error record. An enum value becomes a code through make_error_code,
 * which ties it to one shared category object; that category later supplies the text and maps some
 * values to generic conditions. The record's other constructors here delegate to the one taking a
 * std::error_code, so client, std::errc and system failures travel in the same form. Outcome gets
 * the code and the exception through the two free functions at the end.
 */
#include "server_client/clienterror.h"

#include <utility>

namespace norda::config_hw::client {

namespace detail {

const char* HardwareConfigClientErrc_category::name() const noexcept
{
    return "HardwareConfigClient";
}

std::string HardwareConfigClientErrc_category::message(int value) const
{
    // There is no default label, so a compiler that checks switches can point out an enumerator
    // added without a case. A number outside the enum matches nothing and gets the fallback text
    // after the switch.
    switch (static_cast<HardwareConfigClientErrc>(value)) {
    case HardwareConfigClientErrc::SUCCESS:
        return "Successful";
    case HardwareConfigClientErrc::TOOLS_DIR_NOT_FOUND:
        return "The tools directory was not found.";
    case HardwareConfigClientErrc::DESIGN_FILE_NOT_FOUND:
        return "The design file was not found.";
    case HardwareConfigClientErrc::DESIGN_FILE_EXISTS:
        return "The design file already exists.";
    case HardwareConfigClientErrc::LOCK_FILE_READ_FAILED:
        return "Failed to read lock file.";
    case HardwareConfigClientErrc::LOCKED_BY_OTHER_HOST:
        return "The design file was locked by another host.";
    case HardwareConfigClientErrc::STALE_LOCK_FILE:
        return "A lock file exists but no program appears to be using it. Remove the lock file and "
               "relaunch the program.";
    case HardwareConfigClientErrc::INITIALIZE_FAILED:
        return "Failed to initialize connection to tesserad.";
    case HardwareConfigClientErrc::QUERY_TOOL_FAILED:
        return "lvxquery failed";
    case HardwareConfigClientErrc::SERVER_NOT_FOUND:
        return "Unable to locate 'tesserad'. Verify that the tools path is correct.";
    case HardwareConfigClientErrc::SERVER_START_FAILED:
        return "'tesserad' failed to start.";
    case HardwareConfigClientErrc::LIBRARY_PATHS_DIFFER:
        return "The file is open in another application with different library paths.";
    case HardwareConfigClientErrc::LOCK_REMOVAL_DECLINED:
        break; // travels with its own message
    case HardwareConfigClientErrc::LOCKED_BY_OTHER_USER:
        return "The design file was locked by another user.";
    }
    return "unknown error";
}

// Lets callers test for portable conditions: a code made from DESIGN_FILE_NOT_FOUND compares equal
// to std::errc::no_such_file_or_directory, just as the ENOENT of a failed system call does.
std::error_condition HardwareConfigClientErrc_category::default_error_condition(int value) const noexcept
{
    switch (static_cast<HardwareConfigClientErrc>(value)) {
    case HardwareConfigClientErrc::TOOLS_DIR_NOT_FOUND:
    case HardwareConfigClientErrc::DESIGN_FILE_NOT_FOUND:
        return std::errc::no_such_file_or_directory;
    case HardwareConfigClientErrc::DESIGN_FILE_EXISTS:
        return std::errc::file_exists;
    default:
        // Other values stand for themselves in this category, so they equal no std::errc value.
        return {value, *this};
    }
}

} // namespace detail

const std::error_category& hardwareConfigClientCategory()
{
    // Leaked on purpose: codes may still refer to it during static destruction.
    static const auto* category = new detail::HardwareConfigClientErrc_category;
    return *category;
}

std::error_code make_error_code(HardwareConfigClientErrc errc)
{
    // Argument-dependent lookup finds this when an enum value is converted to std::error_code,
    // which the is_error_code_enum specialization permits.
    return {static_cast<int>(errc), hardwareConfigClientCategory()};
}

HardwareConfigClientError::HardwareConfigClientError(std::error_code code, std::string message, std::string path)
    : code(code), message(std::move(message)), path(std::move(path))
{
}

HardwareConfigClientError::HardwareConfigClientError(HardwareConfigClientErrc errc, std::string message,
                                                     std::string path)
    : HardwareConfigClientError(make_error_code(errc), std::move(message), std::move(path))
{
}

HardwareConfigClientError::HardwareConfigClientError(std::errc errc, std::string message, std::string path)
    : HardwareConfigClientError(std::make_error_code(errc), std::move(message), std::move(path))
{
}

std::string HardwareConfigClientError::fullText() const
{
    // QUERY_TOOL_FAILED with the message "exit code 2" gives "lvxquery failed exit code 2";
    // without a message there is no trailing blank.
    std::string text = code.message();
    if (!message.empty()) {
        text += ' ';
        text += message;
    }
    return text;
}

const std::error_code& make_error_code(const HardwareConfigClientError& error)
{
    return error.code;
}

void outcome_throw_as_system_error_with_payload(const HardwareConfigClientError& error)
{
    throw std::system_error(error.code, error.fullText());
}

} // namespace norda::config_hw::client
