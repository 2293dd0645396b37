/*
 * Splits byte strings at a delimiter and strips sets of bytes from their ends, working on copies
 * so the caller's text is unchanged.
 */
#include "foundation/bytestrings.h"

#include <utility>

namespace norda::config_toolkit {

std::vector<std::string> splitString(const std::string &text, const std::string &delimiter, bool trimPieces)
{
    std::vector<std::string> pieces;
    auto addPiece = [&](std::string piece) {
        if (piece.empty())
            return;
        pieces.push_back(trimPieces ? trim(std::move(piece)) : std::move(piece));
    };
    // An empty delimiter would match at every position without advancing, and the loop below would
    // not end.
    if (delimiter.empty()) {
        addPiece(text);
        return pieces;
    }
    std::string::size_type start = 0;
    for (auto found = text.find(delimiter); found != std::string::npos; found = text.find(delimiter, start)) {
        addPiece(text.substr(start, found - start));
        start = found + delimiter.size();
    }
    addPiece(text.substr(start));
    return pieces;
}

std::string trimLeft(std::string text, const char *bytes)
{
    // If only strippable bytes exist, the search yields npos and the whole text is erased.
    text.erase(0, text.find_first_not_of(bytes));
    return text;
}

std::string trimRight(std::string text, const char *bytes)
{
    const auto last = text.find_last_not_of(bytes);
    text.erase(last == std::string::npos ? 0 : last + 1);
    return text;
}

std::string trim(std::string text, const char *bytes)
{
    return trimRight(trimLeft(std::move(text), bytes), bytes);
}

} // namespace norda::config_toolkit
