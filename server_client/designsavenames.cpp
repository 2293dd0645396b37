/*
 * Builds and recognizes the hidden names that saves use beside a design, and lists the copies left
 * under them. The stem function is the single source of the naming rule: the name test compares
 * against its result, and the folder scan relies on that test, so a change to the stem changes
 * what is found.
 */
#include "server_client/designsavenames.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <algorithm>
#include <system_error>

namespace norda::config_hw::client {

std::string designAsideName(const std::string& fileName)
{
    return "." + fileName + ".saving";
}

std::string designTakenOffStem(const std::string& fileName)
{
    const std::string tag = ".replaced-";
    constexpr std::size_t shortName = 64;
    const std::size_t longest = std::max(designAsideName(fileName).size(), shortName);
    // What is left for the name after the dot, the tag and the random part. A 50-byte name has a
    // 58-byte aside name, so longest is 64 and room is 64 - 1 - 10 - 13 = 40: the name must be
    // cut.
    const std::size_t room = longest - 1 - tag.size() - designTakenOffRandomLength;
    if (fileName.size() <= room)
        return "." + fileName + tag;
    // A cut name ends in a digest of the whole one: two designs whose names
    // differ only past the cut never take each other's copies.
    const QByteArray whole = QByteArray::fromStdString(fileName);
    const std::string digest =
        "~" + QCryptographicHash::hash(whole, QCryptographicHash::Sha256).toHex().left(8).toStdString();
    std::size_t kept = room - digest.size();
    // Bytes of the form 10xxxxxx continue a UTF-8 character. While the first dropped byte is one,
    // the cut lies inside a character and moves back.
    while (kept > 0 && (static_cast<unsigned char>(fileName[kept]) & 0xC0) == 0x80)
        --kept;
    return "." + fileName.substr(0, kept) + digest + tag;
}

bool isDesignTakenOffName(const std::string& entryName, const std::string& fileName)
{
    const std::string stem = designTakenOffStem(fileName);
    // At least one random character must follow the stem, and at most 13.
    if (entryName.size() <= stem.size() || entryName.size() > stem.size() + designTakenOffRandomLength
        || entryName.compare(0, stem.size(), stem) != 0)
        return false;
    return std::all_of(entryName.begin() + std::ptrdiff_t(stem.size()), entryName.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); });
}

std::vector<std::filesystem::path> designCopiesLeftBySaves(const std::filesystem::path& designPath)
{
    namespace fs = std::filesystem;
    const std::string fileName = designPath.filename().native();
    const fs::path folder = designPath.has_parent_path() ? designPath.parent_path() : fs::path(".");
    std::vector<fs::path> found;
    std::error_code error;
    // A folder that cannot be opened gives the end iterator at once; an error while advancing ends
    // the scan and keeps what was found so far.
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        // A link is never taken for the design: the server puts back files only.
        std::error_code statusError;
        if (isDesignTakenOffName(entry->path().filename().native(), fileName)
            && entry->symlink_status(statusError).type() == fs::file_type::regular)
            found.push_back(entry->path());
    }
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace norda::config_hw::client
