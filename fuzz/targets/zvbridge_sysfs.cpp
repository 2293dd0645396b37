// What the stand-in bridge reads of the outside: the probe list of
// ZVBRIDGE_PROBE_IDS and the attribute files of a USB device folder, whose
// texts the device itself supplies. The input holds up to five fields
// separated by 0x1E: the probe list, idVendor, idProduct, serial and product;
// a field that is not there is a file that is not there.

#include "fuzz/fuzzcheck.h"
#include "tools/zvbridge/probescan.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace scan = zvbridge_standin;

namespace {

std::filesystem::path sysfsRoot;
std::filesystem::path deviceFolder;
const char *const attributeNames[] = {"idVendor", "idProduct", "serial", "product"};

void removeFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(sysfsRoot, ignored);
}

std::vector<std::string_view> fields(std::string_view input)
{
    std::vector<std::string_view> result;
    while (result.size() < 4) {
        const std::size_t separator = input.find('\x1e');
        if (separator == std::string_view::npos)
            break;
        result.push_back(input.substr(0, separator));
        input.remove_prefix(separator + 1);
    }
    result.push_back(input);
    return result;
}

std::string probeListText(const std::vector<scan::UsbId> &ids)
{
    std::string text;
    for (const scan::UsbId &id : ids) {
        char pair[16];
        std::snprintf(pair, sizeof pair, "%x:%X,", id.vendor, id.product);
        text += pair;
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    std::string folder = (std::filesystem::temp_directory_path() / "lvx-fuzz-sysfs-XXXXXX").string();
    if (!::mkdtemp(folder.data()))
        std::abort();
    sysfsRoot = folder;
    deviceFolder = sysfsRoot / "bus" / "usb" / "devices" / "1-1";
    std::filesystem::create_directories(deviceFolder);
    std::atexit(removeFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::vector<std::string_view> parts =
        fields(std::string_view(reinterpret_cast<const char *>(data), size));

    const std::vector<scan::UsbId> ids = scan::parseProbeIds(parts[0]);
    LVX_FUZZ_CHECK(scan::parseProbeIds(probeListText(ids)) == ids);

    scan::UsbAttributeTexts texts;
    std::optional<std::string> *fieldsRead[] = {&texts.idVendor, &texts.idProduct, &texts.serial, &texts.product};
    for (std::size_t i = 0; i < 4; ++i) {
        const std::filesystem::path file = deviceFolder / attributeNames[i];
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
        if (i + 1 < parts.size()) {
            std::ofstream(file, std::ios::binary).write(parts[i + 1].data(),
                                                        static_cast<std::streamsize>(parts[i + 1].size()));
            *fieldsRead[i] = std::string(parts[i + 1].substr(0, scan::maxAttributeBytes));
        }
    }

    const std::optional<scan::UsbDevice> parsed = scan::parseUsbDevice("1-1", texts);
    LVX_FUZZ_CHECK(scan::parseUsbDevice("1-1", scan::readUsbAttributes(deviceFolder)) == parsed);
    if (parsed) {
        // The bulk id and the name travel as NUL-terminated texts.
        LVX_FUZZ_CHECK(!parsed->serial.empty() && parsed->serial.find('\0') == std::string::npos);
        LVX_FUZZ_CHECK(!parsed->product || parsed->product->find('\0') == std::string::npos);
    }

    const std::vector<scan::UsbDevice> probes = scan::scanProbes(sysfsRoot, ids);
    const bool listed = parsed && std::find(ids.begin(), ids.end(), parsed->id) != ids.end();
    LVX_FUZZ_CHECK(probes.size() == (listed ? 1u : 0u));
    LVX_FUZZ_CHECK(!listed || probes.front() == *parsed);
    return 0;
}
