#pragma once

#include <string>
#include <vector>

namespace norda::config_toolkit {

// Space, tab, line feed, carriage return, form feed, vertical tab.
inline constexpr const char *kByteWhitespace = " \t\n\r\f\v";

// Pieces between delimiters; empty pieces are dropped (a piece of blanks
// that trimming empties is kept as an empty string). An empty delimiter
// leaves the text as one piece.
std::vector<std::string> splitString(const std::string &text, const std::string &delimiter, bool trim);

// Strip leading, trailing or both runs of bytes from the zero-terminated set.
std::string trimLeft(std::string text, const char *bytes = kByteWhitespace);
std::string trimRight(std::string text, const char *bytes = kByteWhitespace);
std::string trim(std::string text, const char *bytes = kByteWhitespace);

} // namespace norda::config_toolkit
