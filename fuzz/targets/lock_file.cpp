// A server's lock file as a client reads it, from a file, with its size
// limit. A lock that reads as valid must write back, in the server's format,
// to text that reads as the same lock.

#include "fuzz/fuzzcheck.h"
#include "server_client/lockfile.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace client = norda::config_hw::client;

namespace {

std::filesystem::path lockPath;

void removeFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(lockPath.parent_path(), ignored);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    std::string folder = (std::filesystem::temp_directory_path() / "lvx-fuzz-lock-XXXXXX").string();
    if (!::mkdtemp(folder.data()))
        std::abort();
    lockPath = std::filesystem::path(folder) / "design.lvx.lock";
    std::atexit(removeFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    {
        std::ofstream file(lockPath, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    }
    const auto lock = client::readLockFile(lockPath, std::chrono::milliseconds(0));
    if (!lock)
        return 0;
    LVX_FUZZ_CHECK(lock.value().isValid());
    // What a client asks of a lock before it joins its server.
    lock.value().isStale();
    lock.value().librariesMatch({"/opt/lib/one", "/opt/lib/two"});

    const client::ServerLockFile &read = lock.value();
    const client::ServerLockFile again = client::parseLockFile(
        client::writeLockFileText(read.hostname, read.pid, read.pipe, read.libraries, read.username));
    LVX_FUZZ_CHECK(again.hostname == read.hostname && again.pid == read.pid && again.pipe == read.pipe
                   && again.libraries == read.libraries && again.username == read.username);
    return 0;
}
