// The checked binary protocol: malformed input ends in a protocol exception
// before any type byte is cast or any container is sized, and well-formed
// messages read exactly as with the library's own protocol.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thrift/TConfiguration.h>
#include <thrift/transport/TBufferTransports.h>

#include "loopback_transport.h"
#include "protocol/ConfiguratorServerThrift.h"
#include "protocol/checkedprotocol.h"
#include "support/timing/costmeasure.h"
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

// A getNotices reply written field by field, so that counts and sizes are
// announced without building the records: `notices` notices, each written by
// `notice` (nothing but its stop when empty).
void addNoticesReply(ScriptedReplies &replies, uint32_t notices,
                     const std::function<void(apache::thrift::protocol::TProtocol &)> &notice = {})
{
    using namespace apache::thrift::protocol;
    TProtocol &writer = replies.transport->replyWriter();
    writer.writeMessageBegin("getNotices", T_REPLY, 0);
    writer.writeStructBegin("result");
    writer.writeFieldBegin("success", T_LIST, 0);
    writer.writeListBegin(T_STRUCT, notices);
    for (uint32_t i = 0; i < notices; ++i) {
        if (notice)
            notice(writer);
        writer.writeFieldStop();
    }
    writer.writeListEnd();
    writer.writeFieldEnd();
    writer.writeFieldStop();
    writer.writeStructEnd();
    writer.writeMessageEnd();
}

void writeNoticeMessage(apache::thrift::protocol::TProtocol &writer, const std::string &text)
{
    writer.writeFieldBegin("message", apache::thrift::protocol::T_STRING, 4);
    writer.writeString(text);
    writer.writeFieldEnd();
}

void writeOwnerPath(apache::thrift::protocol::TProtocol &writer, uint32_t parts)
{
    writer.writeFieldBegin("ownerPath", apache::thrift::protocol::T_LIST, 1);
    writer.writeListBegin(apache::thrift::protocol::T_STRING, parts);
    for (uint32_t i = 0; i < parts; ++i)
        writer.writeString("");
    writer.writeListEnd();
    writer.writeFieldEnd();
}

void writeEmptyFixits(apache::thrift::protocol::TProtocol &writer, uint32_t fixits)
{
    writer.writeFieldBegin("fixits", apache::thrift::protocol::T_LIST, 5);
    writer.writeListBegin(apache::thrift::protocol::T_STRUCT, fixits);
    for (uint32_t i = 0; i < fixits; ++i)
        writer.writeFieldStop();
    writer.writeListEnd();
    writer.writeFieldEnd();
}

// One reply is held to one budget of bytes and one of elements, whatever
// strings and containers it spreads them over; each string or container on
// its own may be well within the limits.
TEST(CheckedProtocol, EachReplyIsHeldToOneBudgetOfBytesAndElements)
{
    constexpr uint32_t megabyte = 1024 * 1024;
    const std::string sixtyMegabytes(60 * megabyte, 'm');
    const std::string fiftyMegabytes(50 * megabyte, 'f');
    const auto budget = static_cast<uint32_t>(rpc::messageElementBudget);
    struct Case {
        const char *name;
        std::function<void(ScriptedReplies &)> write;
        const char *refusal; // none: the reply is read
        std::function<void(const std::vector<rpc::Notice> &)> check;
    };
    const Case cases[] = {
        {"two million empty notices", [](ScriptedReplies &r) { addNoticesReply(r, 2'000'000); },
         "The reply to getNotices holds more than 262144 list, set and map elements in all, the most one message "
         "may hold.",
         {}},
        {"lists each under the budget adding up past it",
         [&](ScriptedReplies &r) {
             addNoticesReply(r, 4, [&](auto &writer) { writeEmptyFixits(writer, budget / 3); });
         },
         "The reply to getNotices holds more than 262144", {}},
        {"two 60 MB strings",
         [&](ScriptedReplies &r) {
             addNoticesReply(r, 2, [&](auto &writer) { writeNoticeMessage(writer, sixtyMegabytes); });
         },
         "The reply to getNotices is larger than 104857600 bytes, the most one message may hold.", {}},
        {"a 50 MB reply",
         [&](ScriptedReplies &r) {
             addNoticesReply(r, 1, [&](auto &writer) { writeNoticeMessage(writer, fiftyMegabytes); });
         },
         nullptr,
         [&](const std::vector<rpc::Notice> &notices) {
             ASSERT_EQ(notices.size(), 1u);
             EXPECT_EQ(notices[0].message, fiftyMegabytes);
         }},
        {"elements at the budget",
         [&](ScriptedReplies &r) { addNoticesReply(r, 1, [&](auto &writer) { writeOwnerPath(writer, budget - 1); }); },
         nullptr,
         [&](const std::vector<rpc::Notice> &notices) {
             ASSERT_EQ(notices.size(), 1u);
             EXPECT_EQ(notices[0].ownerPath.size(), budget - 1);
         }},
        {"one element past the budget",
         [&](ScriptedReplies &r) { addNoticesReply(r, 1, [&](auto &writer) { writeOwnerPath(writer, budget); }); },
         "The reply to getNotices holds more than 262144", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedReplies replies;
        c.write(replies);
        std::vector<rpc::Notice> notices;
        if (!c.refusal) {
            ASSERT_NO_THROW(replies.client.recv_getNotices(notices));
            c.check(notices);
            continue;
        }
        try {
            replies.client.recv_getNotices(notices);
            ADD_FAILURE() << "no exception";
        } catch (const TProtocolException &error) {
            EXPECT_EQ(error.getType(), TProtocolException::SIZE_LIMIT) << error.what();
            EXPECT_THAT(error.what(), ::testing::StartsWith(c.refusal));
        }
    }
    // Each reply has the whole budget, whatever the ones before it spent.
    ScriptedReplies replies;
    for (int reply = 0; reply < 2; ++reply) {
        addNoticesReply(replies, 1, [&](auto &writer) {
            writeOwnerPath(writer, budget - 1);
            writeNoticeMessage(writer, sixtyMegabytes);
        });
    }
    for (int reply = 0; reply < 2; ++reply) {
        SCOPED_TRACE(reply);
        std::vector<rpc::Notice> notices;
        ASSERT_NO_THROW(replies.client.recv_getNotices(notices));
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].message.size(), sixtyMegabytes.size());
    }
}

// Bytes that neither a string nor a container sizes count as well: fields of
// fixed width, whether the record knows them, repeats them or skips them,
// and records with nothing in them. A reply of nothing else past the limit
// is refused near it, not read to its end however long it streams.
TEST(CheckedProtocol, RepliesOfFixedWidthFieldsAreHeldToTheByteBudget)
{
    using namespace apache::thrift::protocol;
    constexpr int messageLimit = 4096;
    struct Case {
        const char *name;
        std::function<void(TProtocol &)> writeField;
    };
    const Case cases[] = {
        {"a known field over and over",
         [](TProtocol &w) {
             w.writeFieldBegin("severity", T_I32, 3);
             w.writeI32(0);
         }},
        {"an unknown field over and over",
         [](TProtocol &w) {
             w.writeFieldBegin("unknown", T_I64, 99);
             w.writeI64(0);
         }},
        {"an unknown empty record over and over",
         [](TProtocol &w) {
             w.writeFieldBegin("unknown", T_STRUCT, 98);
             w.writeFieldStop();
         }},
        {"a known field of the wrong type over and over",
         [](TProtocol &w) {
             w.writeFieldBegin("message", T_DOUBLE, 4);
             w.writeDouble(0);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto config = std::make_shared<apache::thrift::TConfiguration>(messageLimit);
        auto pipe = std::make_shared<apache::thrift::transport::TMemoryBuffer>(config);
        auto buffered = std::make_shared<apache::thrift::transport::TBufferedTransport>(pipe, config);
        rpc::ConfiguratorServerThriftClient client {std::make_shared<rpc::CheckedBinaryProtocol>(buffered)};
        TBinaryProtocol writer(pipe);
        writer.writeMessageBegin("getNotices", T_REPLY, 0);
        writer.writeFieldBegin("success", T_LIST, 0);
        writer.writeListBegin(T_STRUCT, 1);
        while (pipe->available_read() < 8 * messageLimit)
            c.writeField(writer);
        writer.writeFieldStop();
        writer.writeFieldStop();
        writer.writeMessageEnd();

        std::vector<rpc::Notice> notices;
        try {
            client.recv_getNotices(notices);
            ADD_FAILURE() << "no exception";
        } catch (const TProtocolException &error) {
            EXPECT_EQ(error.getType(), TProtocolException::SIZE_LIMIT) << error.what();
            EXPECT_THAT(error.what(), ::testing::StartsWith("The reply to getNotices is larger than 4096 bytes"));
        }
        EXPECT_GT(pipe->available_read(), 6u * messageLimit) << "read on past the limit";
    }
}

// Past its budget a reply costs no more than at it: one eight times as large,
// in lists each well under the budget, is refused for about the work and the
// memory of reading one at the budget. Counted per container, it would be
// read whole and held eight times over.
TEST(CheckedProtocol, PastTheElementBudgetAReplyHoldsNoMoreThanAtIt)
{
    if (lvxtest::allocationCount() < 0)
        GTEST_SKIP() << "blocks are counted in the sanitizer build only";
    constexpr double workLimit = 10;
    constexpr double memoryLimit = 2;
    const auto budget = static_cast<uint32_t>(rpc::messageElementBudget);
    const uint32_t partsEach = budget / 8 - 1; // with its notice, an eighth of the budget
    struct Cost {
        bool read = false;
        qint64 allocations = 0;
        qint64 peakBytes = 0;
    };
    const auto costOf = [&](uint32_t notices) {
        ScriptedReplies replies;
        addNoticesReply(replies, notices, [&](auto &writer) { writeOwnerPath(writer, partsEach); });
        Cost cost;
        lvxtest::resetPeakAllocated();
        const qint64 allocationsBefore = lvxtest::allocationCount();
        {
            std::vector<rpc::Notice> result;
            try {
                replies.client.recv_getNotices(result);
                cost.read = true;
            } catch (const TProtocolException &) {
            }
        }
        cost.allocations = lvxtest::allocationCount() - allocationsBefore;
        cost.peakBytes = lvxtest::peakAllocatedBytes();
        return cost;
    };
    const Cost atBudget = costOf(8);
    const Cost past = costOf(64);
    ASSERT_TRUE(atBudget.read);
    EXPECT_FALSE(past.read);
    EXPECT_LE(past.allocations, workLimit * atBudget.allocations)
        << atBudget.allocations << " blocks at the budget, " << past.allocations << " past it";
    EXPECT_LE(past.peakBytes, memoryLimit * atBudget.peakBytes)
        << atBudget.peakBytes / 1024 << " KiB at the budget, " << past.peakBytes / 1024 << " KiB past it";
}

// A string is held whole before it is sized, so a large one takes room
// twice while it is read; once the reply is read and dropped, the
// connection keeps none of that room for the rest of its life.
TEST(CheckedProtocol, AReadReplyLeavesNoRoomHeldForItsStrings)
{
    if (lvxtest::allocationCount() < 0)
        GTEST_SKIP() << "blocks are counted in the sanitizer build only";
    constexpr double keptLimit = 0.125; // of the string's size
    const std::string text(20 * 1024 * 1024, 't');
    ScriptedReplies replies;
    for (int reply = 0; reply < 2; ++reply)
        addNoticesReply(replies, 1, [&](auto &writer) { writeNoticeMessage(writer, text); });
    const qint64 before = lvxtest::allocatedBytes();
    for (int reply = 0; reply < 2; ++reply) {
        SCOPED_TRACE(reply);
        {
            std::vector<rpc::Notice> notices;
            ASSERT_NO_THROW(replies.client.recv_getNotices(notices));
            ASSERT_EQ(notices.size(), 1u);
            EXPECT_EQ(notices[0].message.size(), text.size());
        }
        const qint64 kept = lvxtest::allocatedBytes() - before;
        EXPECT_LE(kept, keptLimit * static_cast<double>(text.size()))
            << kept / 1024 << " KiB kept after a reply of " << text.size() / 1024 << " KiB";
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
