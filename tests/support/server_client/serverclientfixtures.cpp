#include "tests/support/server_client/serverclientfixtures.h"

#include <QString>

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace lvxtest::server_client {

namespace fs = std::filesystem;

fs::path fixturesDir()
{
    return LVX_SERVER_CLIENT_FIXTURES_DIR;
}

void writeTextFile(const fs::path& path, const std::string& text)
{
    if (path.has_parent_path())
        fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush())
        throw std::runtime_error("cannot write " + path.string());
}

void installScript(const std::string& fixtureName, const fs::path& target)
{
    if (target.has_parent_path())
        fs::create_directories(target.parent_path());
    fs::copy_file(fixturesDir() / fixtureName, target, fs::copy_options::overwrite_existing);
    fs::permissions(target, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

void reapFakeServer(std::uint32_t pid)
{
    ::waitpid(static_cast<pid_t>(pid), nullptr, 0);
}

InheritableDescriptor::InheritableDescriptor()
{
    // F_DUPFD makes a copy without close-on-exec, at a free number.
    const int file = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    fd_ = file < 0 ? -1 : ::fcntl(file, F_DUPFD, 64);
    if (file >= 0)
        ::close(file);
    if (fd_ < 0)
        throw std::runtime_error("cannot open the probe descriptor");
}

InheritableDescriptor::~InheritableDescriptor()
{
    ::close(fd_);
}

ScopedEnv::ScopedEnv(const char* name, const std::optional<std::string>& value)
{
    if (value)
        environment_.set(name, QString::fromStdString(*value));
    else
        environment_.unset(name);
}

} // namespace lvxtest::server_client
