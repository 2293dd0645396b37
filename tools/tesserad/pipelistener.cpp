/*
 * Opens a listening Unix-domain socket and ties its lifetime to an object. The factory maps the
 * pipe name to a path, binds and listens there, and builds the object only once all of that
 * worked, so an existing listener holds a descriptor that can accept clients. The destructor
 * closes the descriptor and removes the socket's file.
 */
#include "tools/tesserad/pipelistener.h"

#include "server_client/pipepath.h"

#include <QRandomGenerator>
#include <QString>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace lvx::standin {

std::string uniquePipeName()
{
    // The random number is padded to eight hex digits: process 4321 with 0xbeef gives
    // "tesserad-4321-0000beef".
    return QStringLiteral("tesserad-%1-%2")
        .arg(QString::number(::getpid()),
             QString::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, QLatin1Char('0')))
        .toStdString();
}

Result<std::shared_ptr<PipeListener>> PipeListener::listen(const std::string& pipeName)
{
    using Listening = Result<std::shared_ptr<PipeListener>>;
    const auto socketPath = norda::config_hw::client::pipeSocketPath(pipeName);
    if (!socketPath)
        return Listening::failure(QString::fromStdString(socketPath.error().fullText()));

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string pathText = socketPath.value().string();
    std::memcpy(address.sun_path, pathText.c_str(), pathText.size() + 1);

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Listening::failure(QStringLiteral("Cannot create a socket: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0
        || ::listen(fd, SOMAXCONN) != 0) {
        // The message is built before the close, which could change errno.
        const QString message = QStringLiteral("Cannot listen on \"%1\": %2")
                                    .arg(QString::fromStdString(pathText), QString::fromLocal8Bit(std::strerror(errno)));
        ::close(fd);
        return Listening::failure(message);
    }
    // The constructor is private, so std::make_shared could not call it. From here the listener
    // owns the descriptor.
    return Listening::success(std::shared_ptr<PipeListener>(new PipeListener(fd, socketPath.value())));
}

PipeListener::PipeListener(int fd, std::filesystem::path socketPath) : m_fd(fd), m_socketPath(std::move(socketPath)) {}

PipeListener::~PipeListener()
{
    ::close(m_fd);
    ::unlink(m_socketPath.c_str());
}

} // namespace lvx::standin
