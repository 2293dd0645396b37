#pragma once

#include "tools/tesserad/result.h"

#include <filesystem>
#include <string>

namespace lvx::standin {

// The listening end of the server's pipe: a Unix-domain socket at the place
// the shared pipe-name mapping gives, removed again when the listener goes.
class PipeListener
{
public:
    static Result<std::shared_ptr<PipeListener>> listen(const std::string& pipeName);
    ~PipeListener();

    PipeListener(const PipeListener&) = delete;
    PipeListener& operator=(const PipeListener&) = delete;

    int fd() const { return m_fd; }
    const std::filesystem::path& socketPath() const { return m_socketPath; }

private:
    PipeListener(int fd, std::filesystem::path socketPath);

    int m_fd;
    std::filesystem::path m_socketPath;
};

// A pipe name that no other server uses: the process id and random bits.
std::string uniquePipeName();

} // namespace lvx::standin
