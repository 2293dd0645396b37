#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zvbridge_standin {

// A USB vendor and product id pair, as sysfs and ZVBRIDGE_PROBE_IDS give it.
struct UsbId
{
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;

    friend bool operator==(const UsbId &, const UsbId &) = default;
};

// "vvvv:pppp" pairs in hexadecimal (one to four digits each), separated by
// commas, blanks around them allowed; entries that do not read so are skipped.
std::vector<UsbId> parseProbeIds(std::string_view text);

// The attribute files of one sysfs device folder, as read; absent when the
// file is missing or unreadable. Each text is what the device supplied.
struct UsbAttributeTexts
{
    std::optional<std::string> idVendor;
    std::optional<std::string> idProduct;
    std::optional<std::string> serial;
    std::optional<std::string> product;
};

struct UsbDevice
{
    std::string folderName;
    UsbId id;
    std::string serial;                 // the bulk id: never empty, no NUL
    std::optional<std::string> product; // the name, absent without a product file

    friend bool operator==(const UsbDevice &, const UsbDevice &) = default;
};

// Files longer than this are cut; sysfs attributes fit in a page.
inline constexpr std::size_t maxAttributeBytes = 4096;

UsbAttributeTexts readUsbAttributes(const std::filesystem::path &folder);

// The device the texts describe; none when an id does not read as
// hexadecimal or the serial is missing, empty or holds a NUL byte.
std::optional<UsbDevice> parseUsbDevice(std::string folderName, const UsbAttributeTexts &texts);

// The probes under <sysfsRoot>/bus/usb/devices whose id pair is in `probeIds`,
// in folder-name order.
std::vector<UsbDevice> scanProbes(const std::filesystem::path &sysfsRoot, const std::vector<UsbId> &probeIds);

} // namespace zvbridge_standin
