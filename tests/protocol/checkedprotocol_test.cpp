// The checked binary protocol: malformed input ends in a protocol exception
// before any type byte is cast or any container is sized, and well-formed
// messages read exactly as with the library's own protocol.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <thrift/TConfiguration.h>
#include <thrift/transport/TBufferTransports.h>

#include "loopback_transport.h"
#include "protocol/ConfiguratorServerThrift.h"
#include "protocol/checkedprotocol.h"
#include "wire_test_support.h"

namespace rpc = norda::config_hw::rpcapi;
using apache::thrift::protocol::TProtocolException;
using namespace lvx_protocol_test;

namespace {

// A client whose replies a test writes as bytes.
struct ScriptedReplies {
    std::shared_ptr<LoopbackTransport> transport = std::make_shared<LoopbackTransport>();
    rpc::ConfiguratorServerThriftClient client {std::make_shared<rpc::CheckedBinaryProtocol>(transport)};

    void add(const std::string &bytes)
    {
        transport->replyWriter().getTransport()->write(reinterpret_cast<const uint8_t *>(bytes.data()),
                                                       static_cast<uint32_t>(bytes.size()));
    }
};

// The header of a REPLY to getParamDocs, whose result is a list of records.
const std::string paramDocsReply = "80 01 00 02  00 00 00 0C 67 65 74 50 61 72 61 6D 44 6F 63 73  00 00 00 00";

TEST(CheckedProtocol, MalformedRepliesEndInAProtocolException)
{
    struct Case {
        const char *name;
        std::string reply;
        TProtocolException::TProtocolExceptionType expected;
    };
    const Case cases[] = {
        {"four bytes of no version", "80 00 01 00", TProtocolException::BAD_VERSION},
        {"a body of four bytes whose field type names no type", paramDocsReply + "80 00 01 00",
         TProtocolException::INVALID_DATA},
        {"a message type that names no type", "80 01 00 FF  00 00 00 01 61  00 00 00 00  00",
         TProtocolException::INVALID_DATA},
        {"the same in the form without a version", "00 00 00 01 61  FF  00 00 00 00  00",
         TProtocolException::INVALID_DATA},
        {"a list element type that names no type", paramDocsReply + "0F 00 00  80 00 00 00 00  00",
         TProtocolException::INVALID_DATA},
        {"a map value type that names no type",
         paramDocsReply + "0F 00 00  0C 00 00 00 01  0D 00 01 0B 90 00 00 00 00", TProtocolException::INVALID_DATA},
        {"a list of records counting far more than any message holds",
         paramDocsReply + "0F 00 00  0C 7F FF FF FF  00 00", TProtocolException::INVALID_DATA},
        {"a list of records counting more than the message holds",
         paramDocsReply + "0F 00 00  0C 00 00 10 00  00 00 00", TProtocolException::INVALID_DATA},
        {"a map counting more than the message holds",
         paramDocsReply + "0F 00 00  0C 00 00 00 01  0D 00 01 0B 0B 00 00 00 03  00 00 00 00",
         TProtocolException::INVALID_DATA},
        {"a negative count", paramDocsReply + "0F 00 00  0C FF FF FF FE  00", TProtocolException::NEGATIVE_SIZE},
        {"a string longer than the message holds",
         paramDocsReply + "0F 00 00  0C 00 00 00 01  0B 00 01 05 F5 E1 00  61 62", TProtocolException::INVALID_DATA},
        {"a message name longer than the message holds", "80 01 00 02  05 F5 E1 00 67 65 74",
         TProtocolException::INVALID_DATA},
        {"the same in the form without a version", "05 F5 E1 00 67 65 74", TProtocolException::INVALID_DATA},
        {"a string longer than any message", paramDocsReply + "0F 00 00  0C 00 00 00 01  0B 00 01 7F FF FF FF  61",
         TProtocolException::SIZE_LIMIT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedReplies replies;
        replies.add(fromHex(c.reply));
        std::vector<rpc::Param> result;
        try {
            replies.client.recv_getParamDocs(result);
            ADD_FAILURE() << "no exception";
        } catch (const TProtocolException &error) {
            EXPECT_EQ(error.getType(), c.expected) << error.what();
        }
    }
}

TEST(CheckedProtocol, RecordWithAnUnknownTypeByteIsRefused)
{
    Wire wire;
    wire.load(fromHex("80 00 01 00"));
    rpc::CheckedBinaryProtocol protocol(wire.buffer);
    rpc::Param param;
    try {
        param.read(&protocol);
        ADD_FAILURE() << "no exception";
    } catch (const TProtocolException &error) {
        EXPECT_EQ(error.getType(), TProtocolException::INVALID_DATA);
    }
}

TEST(CheckedProtocol, BinaryLongerThanTheMessageIsRefused)
{
    Wire wire;
    wire.load(fromHex("05 F5 E1 00  61 62 63"));
    rpc::CheckedBinaryProtocol protocol(wire.buffer);
    // As generated code reads it: the library's own readBinary hides the
    // checked one when called on the protocol's own type.
    apache::thrift::protocol::TProtocol &reader = protocol;
    std::string bytes;
    try {
        reader.readBinary(bytes);
        ADD_FAILURE() << "no exception";
    } catch (const TProtocolException &error) {
        EXPECT_EQ(error.getType(), TProtocolException::INVALID_DATA);
    }
}

// Elements of the least size make a count hold exactly: what is read ahead
// for it is the list itself, never the next message.
TEST(CheckedProtocol, WellFormedRepliesReadAsWrittenOneAfterTheOther)
{
    ScriptedReplies replies;
    replies.add(fromHex(paramDocsReply + "0F 00 00  0C 00 00 00 03  00 00 00  00"));
    rpc::ConfiguratorServerThrift_getParamDocs_result docs;
    docs.success.resize(2);
    docs.success[0].__set_id("p");
    docs.success[1].__set_desc(std::string(300, 'd'));
    docs.__isset.success = true;
    replies.transport->replyWriter().writeMessageBegin("getParamDocs", apache::thrift::protocol::T_REPLY, 0);
    docs.write(&replies.transport->replyWriter());
    replies.transport->replyWriter().writeMessageEnd();
    replies.add(fromHex("80 01 00 02  00 00 00 0E 67 65 74 4C 6F 63 6B 52 65 61 73 6F 6E 73  00 00 00 00"
                        "0D 00 00  08 0F 00 00 00 01  FF FF FF FF  0B 00 00 00 02  00 00 00 00  00 00 00 01 78  00"));

    std::vector<rpc::Param> first;
    replies.client.recv_getParamDocs(first);
    EXPECT_EQ(first.size(), 3u);
    std::vector<rpc::Param> second;
    replies.client.recv_getParamDocs(second);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0].id, "p");
    EXPECT_EQ(second[1].desc, std::string(300, 'd'));
    std::map<int32_t, std::vector<std::string>> reasons;
    replies.client.recv_getLockReasons(reasons);
    EXPECT_EQ(reasons, (std::map<int32_t, std::vector<std::string>> {{-1, {"", "x"}}}));
    EXPECT_EQ(replies.transport->pendingReplyBytes(), 0u);
}

// The client's stack: the checked protocol over a buffered transport. Every
// reply counts against the message size limit only while it is read, so a
// connection reads any number of replies, however much they add up to.
TEST(CheckedProtocol, BufferedConnectionReadsRepliesBeyondTheMessageLimitInTotal)
{
    constexpr int messageLimit = 2048;
    auto config = std::make_shared<apache::thrift::TConfiguration>(messageLimit);
    auto pipe = std::make_shared<apache::thrift::transport::TMemoryBuffer>(config);
    auto buffered = std::make_shared<apache::thrift::transport::TBufferedTransport>(pipe, config);
    rpc::ConfiguratorServerThriftClient client {std::make_shared<rpc::CheckedBinaryProtocol>(buffered)};

    rpc::ConfiguratorServerThrift_getParamDocs_result docs;
    docs.success.resize(4);
    for (std::size_t i = 0; i < docs.success.size(); ++i)
        docs.success[i].__set_desc(std::string(200, char('a' + i)));
    docs.__isset.success = true;
    apache::thrift::protocol::TBinaryProtocol writer(pipe);
    for (int reply = 0; reply < 20; ++reply) {
        SCOPED_TRACE(reply);
        writer.writeMessageBegin("getParamDocs", apache::thrift::protocol::T_REPLY, 0);
        docs.write(&writer);
        writer.writeMessageEnd();
        std::vector<rpc::Param> result;
        ASSERT_NO_THROW(client.recv_getParamDocs(result));
        ASSERT_EQ(result.size(), 4u);
        EXPECT_EQ(result[3].desc, std::string(200, 'd'));
    }
}

// The dispatcher reads its requests through the factory's protocols.
TEST(CheckedProtocol, FactoryProtocolsServeCalls)
{
    auto handler = std::make_shared<rpc::ConfiguratorServerThriftNull>();
    rpc::ConfiguratorServerThriftProcessor processor(handler);
    rpc::CheckedBinaryProtocolFactory factory;
    Wire request;
    {
        rpc::ConfiguratorServerThriftClient client(factory.getProtocol(request.buffer));
        client.send_getParamDocs(rpc::LocationInfo {});
    }
    Wire reply;
    EXPECT_TRUE(processor.process(factory.getProtocol(request.buffer), factory.getProtocol(reply.buffer), nullptr));
    rpc::ConfiguratorServerThriftClient client(factory.getProtocol(reply.buffer));
    std::vector<rpc::Param> result(1);
    client.recv_getParamDocs(result);
    EXPECT_TRUE(result.empty());

    Wire crafted;
    crafted.load(fromHex("80 01 00 01  00 00 00 0C 67 65 74 50 61 72 61 6D 44 6F 63 73  00 00 00 00  80 00 01 00"));
    EXPECT_THROW(processor.process(factory.getProtocol(crafted.buffer), factory.getProtocol(reply.buffer), nullptr),
                 TProtocolException);
}

} // namespace
