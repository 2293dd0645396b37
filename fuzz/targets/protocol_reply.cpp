// Replies of the configuration service as the client reads them: the first
// byte picks the call, the rest is what arrives on the pipe. A reply that
// decodes must encode to bytes that decode again, through the checked
// protocol, to the same bytes; the client reads further replies from the
// same protocol only after a good one, as it does on a live connection.

#include "fuzz/fuzzcheck.h"
#include "fuzz/targets/protocolreplies.h"
#include "protocol/ConfiguratorServerThrift.h"
#include "protocol/checkedprotocol.h"

#include <thrift/Thrift.h>
#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

namespace rpc = norda::config_hw::rpcapi;
using apache::thrift::transport::TMemoryBuffer;

namespace {

using Client = rpc::ConfiguratorServerThriftClient;

std::shared_ptr<TMemoryBuffer> bufferOf(const std::string &bytes)
{
    // The library copies even nothing with memcpy, from its own null buffer.
    if (bytes.empty())
        return std::make_shared<TMemoryBuffer>();
    return std::make_shared<TMemoryBuffer>(reinterpret_cast<uint8_t *>(const_cast<char *>(bytes.data())),
                                           static_cast<uint32_t>(bytes.size()), TMemoryBuffer::COPY);
}

// As the server writes it, with the library's own protocol.
template <class Result>
std::string encoded(const Result &result)
{
    auto buffer = std::make_shared<TMemoryBuffer>();
    apache::thrift::protocol::TBinaryProtocol protocol(buffer);
    result.write(&protocol);
    return buffer->getBufferAsString();
}

template <class Result, class Value>
void checkRoundTrip(const Value &value)
{
    Result first;
    first.success = value;
    first.__isset.success = true;
    const std::string bytes = encoded(first);
    rpc::CheckedBinaryProtocol protocol(bufferOf(bytes));
    Result second;
    try {
        second.read(&protocol);
    } catch (const apache::thrift::TException &error) {
        std::fprintf(stderr, "re-encoded reply does not decode: %s\n", error.what());
        LVX_FUZZ_CHECK(false);
    }
    LVX_FUZZ_CHECK(encoded(second) == bytes);
}

#define LVX_FUZZ_REPLY(name)                                                                            \
    [](Client &client) {                                                                                \
        decltype(rpc::ConfiguratorServerThrift_##name##_result::success) value;                         \
        client.recv_##name(value);                                                                      \
        checkRoundTrip<rpc::ConfiguratorServerThrift_##name##_result>(value);                           \
    },
#define LVX_FUZZ_BOOL_REPLY(name)                                                                       \
    [](Client &client) { checkRoundTrip<rpc::ConfiguratorServerThrift_##name##_result>(client.recv_##name()); },

const std::function<void(Client &)> receivers[] = {LVX_PROTOCOL_REPLIES(LVX_FUZZ_REPLY, LVX_FUZZ_BOOL_REPLY)};

// Enough to see state left behind by one reply spoil the next.
constexpr int maxRepliesPerInput = 4;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const auto &receive = receivers[data[0] % std::size(receivers)];
    auto buffer = bufferOf(lvxfuzz::text(data + 1, size - 1));
    Client client(std::make_shared<rpc::CheckedBinaryProtocol>(buffer));
    for (int reply = 0; reply < maxRepliesPerInput && buffer->available_read() > 0; ++reply) {
        try {
            receive(client);
        } catch (const apache::thrift::TException &) {
            // Refused, as the client would refuse it; the connection is done.
            break;
        }
    }
    return 0;
}
