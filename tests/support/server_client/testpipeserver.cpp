/*
 * Runs a Thrift server on a local socket in its own thread and records what clients send to
 * initialize. The constructor returns only once the socket listens, or throws the error that
 * prevented it, so a client may connect right away. ListeningSignal carries that outcome from the
 * serving thread to the constructor, and the handler's mutex guards the recorded call between the
 * serving and testing threads.
 */
#include "tests/support/server_client/testpipeserver.h"

#include "protocol/checkedprotocol.h"
#include "server_client/pipepath.h"

#include <thrift/server/TSimpleServer.h>
#include <thrift/transport/TBufferTransports.h>
#include <thrift/transport/TServerSocket.h>

#include <future>
#include <mutex>
#include <stdexcept>

namespace lvxtest::server_client {

using namespace apache::thrift;

namespace {

// Tells the constructor that the socket listens, so that stopping never
// races with a listen still to come.
class ListeningSignal : public server::TServerEventHandler {
public:
    std::future<void> listening() { return promise_.get_future(); }
    void preServe() override { std::call_once(once_, [this] { promise_.set_value(); }); }
    void failed(std::exception_ptr error)
    {
        // The shared once flag lets only the first outcome through, as setting a promise twice
        // throws. An error after listening began is therefore dropped here.
        std::call_once(once_, [&] { promise_.set_exception(error); });
    }

private:
    std::promise<void> promise_;
    std::once_flag once_;
};

} // namespace

void InitializeHandler::initialize(norda::config_hw::rpcapi::Response& result, int32_t apiVersion,
                                   const std::string& clientDisplayName, int32_t processId)
{
    std::lock_guard lock(mutex_);
    // The new record is built from the old count before it is assigned, so the first call stores 1
    // and the next 2.
    call_ = {apiVersion, clientDisplayName, processId, call_.count + 1};
    result = answer_;
}

InitializeHandler::Call InitializeHandler::lastCall() const
{
    std::lock_guard lock(mutex_);
    return call_;
}

TestPipeServer::TestPipeServer(const std::string& pipeName, std::shared_ptr<InitializeHandler> handler,
                               std::shared_ptr<TProcessorEventHandler> events)
{
    // The name is resolved at construction, so XDG_RUNTIME_DIR must already have its test value.
    const auto path = norda::config_hw::client::pipeSocketPath(pipeName);
    if (!path)
        throw std::runtime_error(path.error().fullText());
    auto processor = std::make_shared<norda::config_hw::rpcapi::ConfiguratorServerThriftProcessor>(std::move(handler));
    if (events)
        processor->setEventHandler(std::move(events));
    server_ = std::make_shared<server::TSimpleServer>(
        std::move(processor),
        std::make_shared<transport::TServerSocket>(path.value().string()),
        std::make_shared<transport::TBufferedTransportFactory>(),
        std::make_shared<norda::config_hw::rpcapi::CheckedBinaryProtocolFactory>());
    auto signal = std::make_shared<ListeningSignal>();
    auto listening = signal->listening();
    server_->setServerEventHandler(signal);
    // The thread holds its own shared pointers to server and signal and does not touch this
    // object.
    thread_ = std::thread([server = server_, signal] {
        try {
            server->serve();
        } catch (...) {
            signal->failed(std::current_exception());
        }
    });
    try {
        listening.get();
    } catch (...) {
        // The destructor doesn't run when a constructor throws, and destroying a joinable
        // std::thread ends the program, so the thread is joined before rethrowing.
        thread_.join();
        throw;
    }
}

TestPipeServer::~TestPipeServer()
{
    // Stopping must come first, since join waits for serve() to return.
    server_->stop();
    thread_.join();
}

} // namespace lvxtest::server_client
