#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace norda::config_hw::client {

// The hidden names beside a design that its server's saves use: the server
// writes them, a client looks for them where the design is missing. Names
// are the system's bytes.

// Where a save writes the new content before it takes the design's name.
// One per design, so that a save that was killed leaves one file at most.
std::string designAsideName(const std::string& fileName);

// The start of the names where a save puts the design while it is off its
// name; each goes on with up to designTakenOffRandomLength letters of base 36.
// A name past a few dozen bytes is cut (never inside a character) so that
// the hidden one is no longer than the aside name: wherever the new content
// could be written beside the design, the design can be taken off its name.
// The cut name ends in a digest of the whole, so that it is the design's own.
inline constexpr std::size_t designTakenOffRandomLength = 13; // 2^64 in base 36
std::string designTakenOffStem(const std::string& fileName);

// Whether `entryName` is one of those names for the design `fileName`.
bool isDesignTakenOffName(const std::string& entryName, const std::string& fileName);

// The regular files beside the design that saves which did not finish left
// while it was off its name, in the order of their names. The next open of
// the design puts a single one back; none where the folder cannot be read.
std::vector<std::filesystem::path> designCopiesLeftBySaves(const std::filesystem::path& designPath);

} // namespace norda::config_hw::client
