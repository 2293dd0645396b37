/*
 * Finds USB probes by walking the device folders of sysfs and keeping those whose vendor and
 * product ids are on a given list. parseProbeIds makes that list from text; scanProbes passes each
 * folder through readUsbAttributes and then parseUsbDevice, which decides whether the texts
 * describe a usable device. Parsing is separate from reading, so it works on plain texts without
 * any files. Entries that do not parse are left out without a report.
 */
#include "tools/zvbridge/probescan.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <system_error>

namespace zvbridge_standin {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Takes one to four hex digits, so the value fits 16 bits: "1a2b\n" gives 0x1a2b. "0x1a2b" is too
// long, and "0x4" fails because parsing stops at the x, before the end.
std::optional<std::uint16_t> parseHexId(std::string_view text)
{
    text = trimmed(text);
    if (text.empty() || text.size() > 4)
        return std::nullopt;
    std::uint16_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<UsbId> parseUsbId(std::string_view pair)
{
    const std::size_t colon = pair.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    const auto vendor = parseHexId(pair.substr(0, colon));
    const auto product = parseHexId(pair.substr(colon + 1));
    if (!vendor || !product)
        return std::nullopt;
    return UsbId{*vendor, *product};
}

// sysfs ends every attribute with a line feed.
std::string withoutLineEnd(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

std::optional<std::string> readAttribute(const std::filesystem::path &file)
{
    std::ifstream stream(file, std::ios::binary);
    if (!stream)
        return std::nullopt;
    std::string text(maxAttributeBytes, '\0');
    stream.read(text.data(), static_cast<std::streamsize>(text.size()));
    // An attribute shorter than the buffer sets the fail and end-of-file bits, which is the normal
    // case; only bad() means a real error. gcount() then gives the true length, and longer content
    // is cut at maxAttributeBytes.
    if (stream.bad())
        return std::nullopt;
    text.resize(static_cast<std::size_t>(stream.gcount()));
    return text;
}

} // namespace

// "12ab:34cd, xyz,1:2" gives two ids: the malformed entry is skipped and the rest still count.
// Duplicates are kept.
std::vector<UsbId> parseProbeIds(std::string_view text)
{
    std::vector<UsbId> ids;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        if (const auto id = parseUsbId(text.substr(0, comma)))
            ids.push_back(*id);
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    return ids;
}

UsbAttributeTexts readUsbAttributes(const std::filesystem::path &folder)
{
    return {readAttribute(folder / "idVendor"), readAttribute(folder / "idProduct"), readAttribute(folder / "serial"),
            readAttribute(folder / "product")};
}

std::optional<UsbDevice> parseUsbDevice(std::string folderName, const UsbAttributeTexts &texts)
{
    // The product text may be missing, as it only supplies the name.
    if (!texts.idVendor || !texts.idProduct || !texts.serial)
        return std::nullopt;
    const auto vendor = parseHexId(*texts.idVendor);
    const auto product = parseHexId(*texts.idProduct);
    if (!vendor || !product)
        return std::nullopt;
    // The bulk id travels as a NUL-terminated text.
    std::string serial = withoutLineEnd(*texts.serial);
    // A NUL inside would cut the serial short for its reader, so such a device is dropped.
    if (serial.empty() || serial.find('\0') != std::string::npos)
        return std::nullopt;
    std::optional<std::string> name;
    if (texts.product) {
        name = withoutLineEnd(*texts.product);
        // Without a NUL, find() returns npos, the largest value, and min() keeps the full size.
        name->resize(std::min(name->size(), name->find('\0'))); // the name is read as a C text too
    }
    return UsbDevice{std::move(folderName), {*vendor, *product}, std::move(serial), std::move(name)};
}

std::vector<UsbDevice> scanProbes(const std::filesystem::path &sysfsRoot, const std::vector<UsbId> &probeIds)
{
    std::vector<UsbDevice> probes;
    if (probeIds.empty())
        return probes;
    std::error_code error;
    std::filesystem::directory_iterator entries(sysfsRoot / "bus" / "usb" / "devices", error);
    if (error)
        return probes;
    for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        if (error)
            break;
        const std::filesystem::directory_entry &entry = *entries;
        // sysfs lists devices as links to their folders; a folder that goes
        // away while it is read is simply not there.
        std::error_code typeError;
        if (!entry.is_directory(typeError))
            continue;
        auto device = parseUsbDevice(entry.path().filename().string(), readUsbAttributes(entry.path()));
        if (device && std::find(probeIds.begin(), probeIds.end(), device->id) != probeIds.end())
            probes.push_back(std::move(*device));
    }
    // Directory order is unspecified, so sorting makes the result repeatable. It compares text:
    // "1-10" comes before "1-2".
    std::sort(probes.begin(), probes.end(),
              [](const UsbDevice &a, const UsbDevice &b) { return a.folderName < b.folderName; });
    return probes;
}

} // namespace zvbridge_standin
