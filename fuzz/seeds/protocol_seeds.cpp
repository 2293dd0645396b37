// Writes the seed corpora of the protocol targets: for every call, a good
// reply with an empty result as the server encodes it, and one exception
// reply (protocol_reply); every converted record, empty (protocol_records).
// Usage: fuzz_protocol_seeds <reply folder> <record folder>

#include "fuzz/targets/protocolrecords.h"
#include "fuzz/targets/protocolreplies.h"
#include "protocol/ConfiguratorServerThrift.h"

#include <thrift/TApplicationException.h>
#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace rpc = norda::config_hw::rpcapi;
using apache::thrift::protocol::TBinaryProtocol;
using apache::thrift::transport::TMemoryBuffer;

namespace {

// Pairs an output folder with the place of the seed to be written next. write() is const and
// leaves index alone, so the caller has to raise it after each seed, in list order; one missed
// step would make every later file pick the wrong entry.
struct SeedWriter {
    std::filesystem::path folder;
    int index = 0;

    // The first byte picks the call in the target, by its place in the list.
    void write(const std::string &name, const std::string &reply) const
    {
        // Binary mode keeps bytes of the encoded data that equal a line feed from being
        // translated. The index is narrowed to one byte, so only 256 places can be told apart.
        std::ofstream file(folder / (name + ".bin"), std::ios::binary);
        file.put(static_cast<char>(index));
        file << reply;
    }
};

// Wraps a result in a complete message: name, type and sequence id 1, then the body. It asks only
// for a write(protocol) member, which is why the same template serves the generated result structs
// and TApplicationException.
template <class Result>
std::string reply(const std::string &name, apache::thrift::protocol::TMessageType type, const Result &result)
{
    auto buffer = std::make_shared<TMemoryBuffer>();
    TBinaryProtocol protocol(buffer);
    protocol.writeMessageBegin(name, type, 1);
    result.write(&protocol);
    protocol.writeMessageEnd();
    return buffer->getBufferAsString();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <reply folder> <record folder>\n", argv[0]);
        return 2;
    }
    SeedWriter writer {argv[1]};
    std::filesystem::create_directories(writer.folder);
// The braces give each expansion its own result. A generated result writes its success field only
// when __isset.success is set, so without that line the reply would hold no value at all instead
// of a default one.
#define LVX_SEED_REPLY(name)                                                                            \
    {                                                                                                   \
        rpc::ConfiguratorServerThrift_##name##_result result;                                           \
        result.__isset.success = true;                                                                  \
        writer.write(#name, reply(#name, apache::thrift::protocol::T_REPLY, result));                   \
        ++writer.index;                                                                                 \
    }
    // Both macro parameters get the same body, so index runs through all the entries as one
    // sequence.
    LVX_PROTOCOL_REPLIES(LVX_SEED_REPLY, LVX_SEED_REPLY)
#undef LVX_SEED_REPLY
    writer.index = 0;
    const apache::thrift::TApplicationException error(apache::thrift::TApplicationException::INTERNAL_ERROR,
                                                      "server failed");
    // The index was put back to 0, so this file starts with a zero byte and picks the first call
    // of the list.
    writer.write("exception", reply("initialize", apache::thrift::protocol::T_EXCEPTION, error));

    SeedWriter records {argv[2]};
    std::filesystem::create_directories(records.folder);
// A record is written bare, with no message begin or end around it, unlike the replies. It has its
// own writer, so its places count from 0 again.
#define LVX_SEED_RECORD(type)                                                                           \
    {                                                                                                   \
        auto buffer = std::make_shared<TMemoryBuffer>();                                                \
        TBinaryProtocol protocol(buffer);                                                               \
        rpc::type().write(&protocol);                                                                   \
        records.write(#type, buffer->getBufferAsString());                                              \
        ++records.index;                                                                                \
    }
    LVX_PROTOCOL_RECORDS(LVX_SEED_RECORD)
#undef LVX_SEED_RECORD
    return 0;
}
