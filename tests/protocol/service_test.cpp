// The service client and the dispatcher talking over an in-memory connection,
// and the client's handling of replies that are not what it asked for.

#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thrift/TApplicationException.h>

#include "protocol/ConfiguratorServerThrift.h"
#include "loopback_transport.h"
#include "wire_test_support.h"

namespace rpc = norda::config_hw::rpcapi;
using apache::thrift::TApplicationException;
using apache::thrift::protocol::TMessageType;
using apache::thrift::protocol::TProtocol;
using apache::thrift::protocol::TProtocolException;
using namespace lvx_protocol_test;
using testing::ElementsAre;

namespace {

// A server that answers a few calls; every other call gets the defaults.
class FakeServer : public rpc::ConfiguratorServerThriftNull {
public:
    void initialize(rpc::Response &result, int32_t apiVersion, const std::string &clientDisplayName,
                    int32_t processId) override
    {
        // Writes the arguments into one line, so a test can check their values and the order of
        // calls with a single comparison. The result type is left at its default, OK.
        calls.push_back("initialize " + std::to_string(apiVersion) + " " + clientDisplayName + " " +
                        std::to_string(processId));
        result.__set_message("hello " + clientDisplayName);
    }
    void saveFile(rpc::Response &result, bool force) override
    {
        // Throws before the result is touched. The text of the exception is what the client later
        // sees as the server's message.
        if (!failure.empty())
            throw std::runtime_error(failure);
        result.__set_type(force ? rpc::ResponseType::OK : rpc::ResponseType::WARNING);
    }
    void discardEditsAsync() override
    {
        // Logged before the possible throw, so a failing call still leaves a trace. With no reply
        // to look at, this is how a test knows that the call arrived.
        calls.push_back("discardEditsAsync");
        if (!failure.empty())
            throw std::runtime_error(failure);
    }
    bool isFileModified() override { return modified; }
    void getNotices(std::vector<rpc::Notice> &result) override { result = notices; }
    void getLockReasons(std::map<int32_t, std::vector<std::string>> &result,
                        const rpc::LocationInfo &location) override
    {
        // The keys are filled out of order and include a negative one, an empty list and an empty
        // string, so the round trip covers these edge cases too.
        result[4] = {location.id};
        result[1] = {"one"};
        result[-1] = {};
        result[2] = {"two", ""};
    }
    void getEnabledLocations(std::set<std::string> &result, const std::string &device) override
    {
        result = {device + "/b", device + "/a"};
    }
    void calculatePlacements(rpc::ChangeDataResponse &result, const std::vector<rpc::ChangeData> &changes,
                             int32_t timeoutSecs, rpc::ExistingPlacementHandling::type handling,
                             const std::string &deviceId) override
    {
        // The handling is logged as a number, which also works for a value without an enumerator,
        // such as -1.
        calls.push_back("calculatePlacements " + std::to_string(changes.size()) + " " +
                        std::to_string(timeoutSecs) + " " + std::to_string(handling) + " " + deviceId);
        result.__set_changes(changes);
    }

    std::vector<std::string> calls;
    // While this is empty, saveFile and discardEditsAsync succeed; any other text makes them throw
    // it.
    std::string failure;
    bool modified = false;
    std::vector<rpc::Notice> notices;
};

// Writes down every hook of the dispatcher's event handler.
class RecordingEvents : public apache::thrift::TProcessorEventHandler {
public:
    void *getContext(const char *name, void *) override
    {
        log.push_back(std::string("getContext ") + name);
        // The context must not be null: Thrift's dispatcher calls freeContext only for a non-null
        // one, and the expected logs end with that call. The pointer refers to this object itself,
        // so freeContext has nothing to delete.
        return this;
    }
    void freeContext(void *, const char *) override { log.push_back("freeContext"); }
    void preRead(void *, const char *) override { log.push_back("preRead"); }
    void postRead(void *, const char *, uint32_t) override { log.push_back("postRead"); }
    void preWrite(void *, const char *) override { log.push_back("preWrite"); }
    void postWrite(void *, const char *, uint32_t) override { log.push_back("postWrite"); }
    void asyncComplete(void *, const char *) override { log.push_back("asyncComplete"); }
    void handlerError(void *, const char *) override { log.push_back("handlerError"); }

    std::vector<std::string> log;
};

// Wires client, transport, dispatcher and server together on one thread: the client's flush runs
// the handler, so the reply is already waiting when the client starts to read. Members are
// initialized in the order they are declared and each one uses an earlier one, so that order must
// be kept.
struct Connection {
    std::shared_ptr<FakeServer> server = std::make_shared<FakeServer>();
    std::shared_ptr<rpc::ConfiguratorServerThriftProcessor> processor =
        std::make_shared<rpc::ConfiguratorServerThriftProcessor>(server);
    std::shared_ptr<LoopbackTransport> transport = std::make_shared<LoopbackTransport>(processor);
    std::shared_ptr<rpc::ConfiguratorServerThriftIf> client =
        std::make_shared<rpc::ConfiguratorServerThriftClient>(std::make_shared<TBinaryProtocol>(transport));
};

TEST(ProtocolService, CallsCarryArgumentsAndResultsBothWays)
{
    Connection c;

    rpc::Response response;
    c.client->initialize(response, 4, "lvx", 1234);
    EXPECT_EQ(response.message, "hello lvx");
    EXPECT_TRUE(response.__isset.message);

    rpc::LocationInfo location;
    location.__set_id("scb0");
    // The stale key 99 must be gone after the call, since a map result replaces the caller's
    // entries instead of adding to them.
    std::map<int32_t, std::vector<std::string>> reasons{{99, {"stale"}}};
    c.client->getLockReasons(reasons, location);
    std::vector<int32_t> keys;
    for (const auto &entry : reasons)
        keys.push_back(entry.first);
    // Keys are compared as signed numbers, so -1 comes first; it also shows that the entry with an
    // empty list was not dropped.
    EXPECT_THAT(keys, ElementsAre(-1, 1, 2, 4));
    EXPECT_THAT(reasons.at(4), ElementsAre("scb0"));
    EXPECT_THAT(reasons.at(2), ElementsAre("two", ""));

    std::set<std::string> enabled{"stale"};
    c.client->getEnabledLocations(enabled, "dev");
    EXPECT_THAT(enabled, ElementsAre("dev/a", "dev/b"));

    EXPECT_FALSE(c.client->isFileModified());
    // The connection shares this server object with the dispatcher, so a change made here shows in
    // the next call.
    c.server->modified = true;
    EXPECT_TRUE(c.client->isFileModified());

    // Just the middle notice gets a message, so a reply with elements lost or reordered would be
    // noticed.
    c.server->notices.resize(3);
    c.server->notices[1].__set_message("clock missing");
    std::vector<rpc::Notice> notices;
    c.client->getNotices(notices);
    ASSERT_EQ(notices.size(), 3u);
    EXPECT_EQ(notices[1].message, "clock missing");

    // A handler that leaves its result alone still sends a result: a list
    // result replaces the caller's list, a record result is read over the
    // caller's record and keeps what the reply does not carry.
    std::string snapshot = "old";
    c.client->takeSnapshot(snapshot);
    EXPECT_EQ(snapshot, "");
    std::vector<std::string> paths{"old"};
    c.client->getDeviceLibraryPaths(paths);
    EXPECT_TRUE(paths.empty());
    rpc::FilePropertyMessages messages;
    // Set on the caller's side only. The server leaves this optional field out of its reply, so
    // neither the value nor the flag is touched by reading.
    messages.__set_infoForLastSaveWithMsg("kept");
    c.client->getFilePropertyMessages(messages);
    EXPECT_EQ(messages.infoForLastSaveWithMsg, "kept");
    EXPECT_TRUE(messages.__isset.infoForLastSaveWithMsg);

    rpc::ChangeDataResponse placements;
    // -1 is no named handling and 0 is a plain timeout value; both must reach the handler
    // unchanged, as the logged line shows.
    c.client->calculatePlacements(placements, {rpc::ChangeData(), rpc::ChangeData()}, 0,
                                  static_cast<rpc::ExistingPlacementHandling::type>(-1), "dev");
    EXPECT_EQ(placements.changes.size(), 2u);
    EXPECT_THAT(c.server->calls, ElementsAre("initialize 4 lvx 1234", "calculatePlacements 2 0 -1 dev"));
    // Every reply was read to its end; a leftover byte would be taken for the start of the next
    // one.
    EXPECT_EQ(c.transport->pendingReplyBytes(), 0u);
}

TEST(ProtocolService, RequestsCarryTheCallNameAndSequenceIdZero)
{
    Connection c;
    std::vector<rpc::Notice> notices;
    c.client->getNotices(notices);
    c.client->getNotices(notices);
    // A request consists of the message header, with the length-prefixed call name and the
    // sequence id, and then the arguments. This call has none, so just the stop byte follows. Two
    // calls in a row give identical bytes because the id does not count up.
    const std::string oneCall = "80 01 00 01 00 00 00 0A 67 65 74 4E 6F 74 69 63 65 73 00 00 00 00 00";
    EXPECT_EQ(hex(c.transport->sent()), oneCall + " " + oneCall);
    EXPECT_EQ(c.transport->flushes(), 2);

    // Drops the earlier requests, so the offset below counts from the start of this one.
    c.transport->clearSent();
    rpc::Response response;
    c.client->setPersonalityTemplate_v2(response, rpc::PersonalityTemplateData());
    // The name starts at offset 8, after four bytes of version and message type and four bytes of
    // length. It is 25 characters long.
    EXPECT_EQ(c.transport->sent().substr(8, 25), "setPersonalityTemplate_v2");
}

TEST(ProtocolService, HandlerFailureComesBackAsTheServersException)
{
    Connection c;
    auto events = std::make_shared<RecordingEvents>();
    // The handler is attached to the dispatcher, so the log shows the server's side of a call, not
    // the client's.
    c.processor->setEventHandler(events);

    c.server->failure = "disk full";
    rpc::Response response;
    // Marks the caller's record, to show that an exception reply is thrown without writing into
    // it.
    response.__set_message("untouched");
    try {
        c.client->saveFile(response, false);
        // FAIL leaves the test at once, so the checks after the catch block run only when the
        // exception did arrive.
        FAIL() << "expected the server's exception";
    } catch (const TApplicationException &e) {
        EXPECT_EQ(e.getType(), TApplicationException::UNKNOWN);
        EXPECT_STREQ(e.what(), "disk full");
    }
    EXPECT_EQ(response.message, "untouched");
    // After handlerError there is no preWrite or postWrite, even though an exception reply is
    // sent: those two hooks belong to a normal result. The context is still freed.
    EXPECT_THAT(events->log, ElementsAre("getContext ConfiguratorServerThrift.saveFile", "preRead",
                                         "postRead", "handlerError", "freeContext"));

    // The connection stays usable.
    c.server->failure.clear();
    events->log.clear();
    c.client->saveFile(response, true);
    EXPECT_EQ(response.type, rpc::ResponseType::OK);
    EXPECT_THAT(events->log, ElementsAre("getContext ConfiguratorServerThrift.saveFile", "preRead",
                                         "postRead", "preWrite", "postWrite", "freeContext"));
}

TEST(ProtocolService, OneWayCallGetsNoReply)
{
    Connection c;
    auto events = std::make_shared<RecordingEvents>();
    c.processor->setEventHandler(events);

    c.client->discardEditsAsync();
    // Differs from an ordinary request in the message type, which marks it as one-way; the
    // sequence id is zero here too.
    EXPECT_EQ(hex(c.transport->sent()), "80 01 00 04 00 00 00 11 64 69 73 63 61 72 64 45 64 69 74 73 41 73 "
                                        "79 6E 63 00 00 00 00 00");
    EXPECT_EQ(c.transport->pendingReplyBytes(), 0u);
    // asyncComplete takes the place of preWrite and postWrite, as there is no result to write.
    EXPECT_THAT(events->log, ElementsAre("getContext ConfiguratorServerThrift.discardEditsAsync", "preRead",
                                         "postRead", "asyncComplete", "freeContext"));

    // A failing one-way handler writes nothing either.
    c.server->failure = "busy";
    // Clears the first call's hooks, so the log below belongs to the failing call alone.
    events->log.clear();
    c.client->discardEditsAsync();
    EXPECT_EQ(c.transport->pendingReplyBytes(), 0u);
    EXPECT_THAT(events->log, ElementsAre("getContext ConfiguratorServerThrift.discardEditsAsync", "preRead",
                                         "postRead", "handlerError", "freeContext"));

    // The next call reads its own reply.
    rpc::Response response;
    // If either one-way call had left a reply behind, this call would read that one first and fail
    // on its name.
    c.client->initialize(response, 4, "again", 1);
    EXPECT_EQ(response.message, "hello again");
    EXPECT_THAT(c.server->calls, ElementsAre("discardEditsAsync", "discardEditsAsync", "initialize 4 again 1"));
}

// ---- Replies that are not what the client asked for ----

void writeMessage(TProtocol &protocol, const std::string &name, TMessageType type, int32_t sequenceId,
                  const std::function<void(TProtocol &)> &body)
{
    // Writes straight into whatever the protocol is attached to, with no flush. The body must
    // write one complete struct, stop byte included, because a reader relies on that byte to find
    // the end of the message.
    protocol.writeMessageBegin(name, type, sequenceId);
    body(protocol);
    protocol.writeMessageEnd();
}

void setReply(TProtocol &protocol, const std::set<std::string> &value)
{
    rpc::ConfiguratorServerThrift_getEnabledLocations_result result;
    result.success = value;
    // Assigning success does not raise its flag, and write leaves out a result whose flag is
    // clear. Without this line the reply would look like one with no result.
    result.__isset.success = true;
    result.write(&protocol);
}

using MessageWriter = std::function<void(TProtocol &)>;

MessageWriter reply(const std::string &name, TMessageType type, int32_t sequenceId, MessageWriter body)
{
    // Captures by value, so the writer keeps its own copies of the name and body and can run long
    // after the arguments are gone, as the case table needs.
    return [=](TProtocol &protocol) { writeMessage(protocol, name, type, sequenceId, body); };
}

MessageWriter setBody(const std::set<std::string> &value)
{
    // The copied set lives inside the writer, which may therefore be called more than once.
    return [=](TProtocol &protocol) { setReply(protocol, value); };
}

// What the client should do with a reply: return its result, or throw one of four kinds of error.
// InvalidData is a protocol exception; the other three are application exceptions told apart by
// type and text.
enum class Expect { Result, InvalidData, InvalidMessageType, MissingResult, ServerException };

// One reply to feed to the client, written only when the test runs the case, and the outcome
// expected for it.
struct ReplyCase {
    const char *name;
    MessageWriter writeReply;
    Expect expect;
};

TEST(ProtocolClient, CheckedRepliesLeaveTheCallerAndTheStreamInOrder)
{
    using namespace apache::thrift::protocol;
    // The cases vary one thing at a time around a valid reply: sequence id, extra fields, call
    // name, message type, result field and exception body. A wrong name counts as invalid data, a
    // wrong message type as an application error, and a foreign sequence id is accepted.
    const ReplyCase cases[] = {
        {"the expected reply",
         reply("getEnabledLocations", T_REPLY, 0, setBody({"new"})),
         Expect::Result},
        {"any sequence id",
         reply("getEnabledLocations", T_REPLY, -77, setBody({"new"})),
         Expect::Result},
        {"further fields besides field 0",
         reply("getEnabledLocations", T_REPLY, 0, [](TProtocol &b) {
             // Field 5 comes before the result, so the client has to skip a field it doesn't know
             // and read on. Field names are left empty because the binary protocol doesn't send
             // them.
             b.writeStructBegin("");
             b.writeFieldBegin("", T_I32, 5);
             b.writeI32(1);
             b.writeFieldEnd();
             b.writeFieldBegin("", T_SET, 0);
             b.writeSetBegin(T_STRING, 1);
             b.writeString("new");
             b.writeSetEnd();
             b.writeFieldEnd();
             b.writeFieldStop();
             b.writeStructEnd();
         }),
         Expect::Result},
        {"a reply for another call",
         reply("getEnabledLocationsWithBehavior", T_REPLY, 0, setBody({"new"})),
         Expect::InvalidData},
        {"a name differing in case",
         reply("GetEnabledLocations", T_REPLY, 0, setBody({"new"})),
         Expect::InvalidData},
        {"a CALL in place of a reply",
         reply("getEnabledLocations", T_CALL, 0, setBody({"new"})),
         Expect::InvalidMessageType},
        {"a ONEWAY in place of a reply",
         reply("getEnabledLocations", T_ONEWAY, 0, setBody({"new"})),
         Expect::InvalidMessageType},
        {"a reply without field 0",
         reply("getEnabledLocations", T_REPLY, 0, [](TProtocol &b) { b.writeFieldStop(); }),
         Expect::MissingResult},
        {"field 0 with another wire type",
         reply("getEnabledLocations", T_REPLY, 0, [](TProtocol &b) {
             // Here field 0 is a string, not a set. The client has to skip it by its wire type
             // rather than read it as a set, and then ends up without a result.
             b.writeFieldBegin("", T_STRING, 0);
             b.writeString("new");
             b.writeFieldEnd();
             b.writeFieldStop();
         }),
         Expect::MissingResult},
        {"an exception reply",
         reply("getEnabledLocations", T_EXCEPTION, 0, [](TProtocol &b) {
             // The exception writes itself as a complete struct, so no begin or stop calls are
             // needed here.
             TApplicationException(TApplicationException::UNKNOWN, "server says no").write(&b);
         }),
         Expect::ServerException},
        {"an exception reply with an extra field and a type number out of range",
         reply("getEnabledLocations", T_EXCEPTION, 0, [](TProtocol &b) {
             // Puts an unknown list field ahead of the message, which the reader has to skip, and
             // sends 99 as the type. The ServerException branch below expects the same outcome as
             // for the plain exception: type UNKNOWN and the server's text.
             b.writeStructBegin("");
             b.writeFieldBegin("", T_LIST, 4);
             b.writeListBegin(T_STRING, 1);
             b.writeString("extra");
             b.writeListEnd();
             b.writeFieldEnd();
             b.writeFieldBegin("", T_STRING, 1);
             b.writeString("server says no");
             b.writeFieldEnd();
             b.writeFieldBegin("", T_I32, 2);
             b.writeI32(99);
             b.writeFieldEnd();
             b.writeFieldStop();
             b.writeStructEnd();
         }),
         Expect::ServerException},
    };

    for (const ReplyCase &c : cases) {
        SCOPED_TRACE(c.name);
        // No dispatcher is attached, so a flush leaves the request where it is, and the client
        // reads what the test has queued. A new transport and client for each case keep leftovers
        // of one case out of the next.
        auto transport = std::make_shared<LoopbackTransport>();
        rpc::ConfiguratorServerThriftClient client(std::make_shared<TBinaryProtocol>(transport));
        c.writeReply(transport->replyWriter());
        // Both replies are queued before the first call. The second one serves as a probe for
        // where the first call stopped reading.
        reply("getEnabledLocations", T_REPLY, 0, setBody({"next"}))(transport->replyWriter());

        // Holds "old" so that a client that clears or fills the caller's set before it has checked
        // the reply is caught.
        std::set<std::string> result{"old"};
        try {
            client.getEnabledLocations(result, "dev");
            // Reached when nothing was thrown, which is right for the Result cases alone.
            EXPECT_EQ(c.expect, Expect::Result);
        } catch (const TProtocolException &e) {
            EXPECT_EQ(c.expect, Expect::InvalidData);
            EXPECT_EQ(e.getType(), TProtocolException::INVALID_DATA);
        } catch (const TApplicationException &e) {
            // Which application exception is acceptable depends on the case. A case that expected
            // a result or a protocol exception lands in the default branch and fails.
            switch (c.expect) {
            case Expect::InvalidMessageType:
                EXPECT_EQ(e.getType(), TApplicationException::INVALID_MESSAGE_TYPE);
                break;
            case Expect::MissingResult:
                EXPECT_EQ(e.getType(), TApplicationException::MISSING_RESULT);
                EXPECT_STREQ(e.what(), "getEnabledLocations failed: unknown result");
                break;
            case Expect::ServerException:
                EXPECT_EQ(e.getType(), TApplicationException::UNKNOWN);
                EXPECT_STREQ(e.what(), "server says no");
                break;
            default:
                ADD_FAILURE() << "unexpected " << e.what();
            }
        }
        // On any error the caller's set must still hold its old value.
        EXPECT_THAT(result, ElementsAre(c.expect == Expect::Result ? "new" : "old"));

        // Whatever happened, the next reply is read from its start.
        client.getEnabledLocations(result, "dev");
        // This works only if a rejected reply was consumed up to its end. Had the client thrown
        // right after the header, this call would take the rest of the old body for a message
        // header.
        EXPECT_THAT(result, ElementsAre("next"));
        EXPECT_EQ(transport->pendingReplyBytes(), 0u);
    }
}

TEST(ProtocolClient, AFailedFlushReachesTheCallerAndNoReplyIsRead)
{
    using namespace apache::thrift::protocol;
    auto transport = std::make_shared<LoopbackTransport>();
    rpc::ConfiguratorServerThriftClient client(std::make_shared<TBinaryProtocol>(transport));
    // A valid reply is waiting, so a client that went on reading after the failed flush would
    // succeed and return "new".
    reply("getEnabledLocations", T_REPLY, 0, setBody({"new"}))(transport->replyWriter());
    const uint32_t queued = transport->pendingReplyBytes();

    transport->failFlushes();
    std::set<std::string> result{"old"};
    EXPECT_THROW(client.getEnabledLocations(result, "dev"), apache::thrift::transport::TTransportException);
    // An unchanged count shows that not even the header of the waiting reply was read.
    EXPECT_EQ(transport->pendingReplyBytes(), queued);
    EXPECT_THAT(result, ElementsAre("old"));
}

TEST(ProtocolClient, ConcurrentClientStopsAtAReplyOfAnotherType)
{
    using namespace apache::thrift::protocol;
    auto transport = std::make_shared<LoopbackTransport>();
    rpc::ConfiguratorServerThriftConcurrentClient client(
        std::make_shared<TBinaryProtocol>(transport),
        std::make_shared<apache::thrift::async::TConcurrentClientSyncInfo>());

    // This client gives each two-way call its own sequence id. The id returned by send must be
    // passed to recv and must appear in the reply, which is why the reply is written after the
    // send.
    const int32_t first = client.send_getEnabledLocations("dev");
    reply("getEnabledLocations", T_REPLY, first, setBody({"a"}))(transport->replyWriter());
    std::set<std::string> result;
    client.recv_getEnabledLocations(result, first);
    EXPECT_THAT(result, ElementsAre("a"));

    const int32_t second = client.send_getEnabledLocations("dev");
    EXPECT_NE(second, first);
    // Name and id match the pending call, so the message type is the one thing wrong with this
    // reply.
    reply("getEnabledLocations", T_CALL, second, setBody({"b"}))(transport->replyWriter());
    try {
        client.recv_getEnabledLocations(result, second);
        // ADD_FAILURE doesn't leave the test, so the checks below still run and report.
        ADD_FAILURE() << "expected INVALID_MESSAGE_TYPE";
    } catch (const TApplicationException &e) {
        EXPECT_EQ(e.getType(), TApplicationException::INVALID_MESSAGE_TYPE);
    }
    EXPECT_THAT(result, ElementsAre("a"));
    // The rejected reply's body was skipped as well, not just its header.
    EXPECT_EQ(transport->pendingReplyBytes(), 0u);
}

TEST(ProtocolClient, ConcurrentClientSendsTheOneWayCallWithIdZero)
{
    auto transport = std::make_shared<LoopbackTransport>();
    rpc::ConfiguratorServerThriftConcurrentClient client(
        std::make_shared<TBinaryProtocol>(transport),
        std::make_shared<apache::thrift::async::TConcurrentClientSyncInfo>());
    // There is no reply to match, so the call needs no id of its own, and the bytes equal those of
    // the ordinary client's one-way call.
    client.discardEditsAsync();
    EXPECT_EQ(hex(transport->sent()), "80 01 00 04 00 00 00 11 64 69 73 63 61 72 64 45 64 69 74 73 41 73 "
                                      "79 6E 63 00 00 00 00 00");
}

// ---- The dispatcher on its own ----

struct DispatchResult {
    // What came back from the dispatcher. With no reply the three header fields keep these
    // defaults, so a test should look at replyBytes before it relies on them.
    bool processed = false;
    std::string replyName;
    TMessageType replyType = apache::thrift::protocol::T_CALL;
    int32_t replySequenceId = 0;
    std::string replyBytes;
};

DispatchResult dispatch(rpc::ConfiguratorServerThriftProcessor &processor, const std::string &name,
                        TMessageType type, int32_t sequenceId)
{
    // Separate wires for request and reply, so the bytes in the second come from the dispatcher
    // alone.
    Wire in;
    Wire out;
    writeMessage(*in.protocol, name, type, sequenceId, [](TProtocol &b) {
        // The same argument struct is sent whatever the name is, so even for an unknown method the
        // dispatcher has a body to get past.
        rpc::LocationInfo location;
        location.__set_id("x");
        b.writeStructBegin("");
        b.writeFieldBegin("", apache::thrift::protocol::T_STRUCT, 1);
        location.write(&b);
        b.writeFieldEnd();
        b.writeFieldStop();
        b.writeStructEnd();
    });
    DispatchResult result;
    result.processed = processor.process(in.protocol, out.protocol, nullptr);
    // The whole reply is kept before its header is read below, so a caller can load the bytes
    // again and decode them from the start.
    result.replyBytes = out.bytes();
    // A one-way or refused message produces no bytes, and then there is no header to read.
    if (!result.replyBytes.empty())
        out.protocol->readMessageBegin(result.replyName, result.replyType, result.replySequenceId);
    return result;
}

TEST(ProtocolDispatcher, AnswersByNameAndEchoesTheSequenceId)
{
    using namespace apache::thrift::protocol;
    auto server = std::make_shared<FakeServer>();
    rpc::ConfiguratorServerThriftProcessor processor(server);

    // Names must match exactly: a capital letter, an empty name and a trailing blank each count as
    // unknown. process still returns true, because the unknown name was answered with an
    // exception.
    for (const char *unknown : {"GetNotices", "", "getNotices "}) {
        SCOPED_TRACE(unknown);
        const DispatchResult r = dispatch(processor, unknown, T_CALL, -5);
        EXPECT_TRUE(r.processed);
        EXPECT_EQ(r.replyName, unknown);
        EXPECT_EQ(r.replyType, T_EXCEPTION);
        EXPECT_EQ(r.replySequenceId, -5);
        TApplicationException error;
        Wire wire;
        wire.load(r.replyBytes);
        std::string name;
        TMessageType type;
        int32_t id;
        // The header has to be read first; the exception's own fields start right behind it.
        wire.protocol->readMessageBegin(name, type, id);
        error.read(wire.protocol.get());
        EXPECT_EQ(error.getType(), TApplicationException::UNKNOWN_METHOD);
        EXPECT_EQ(std::string(error.what()), std::string("Invalid method name: '") + unknown + "'");
    }

    // The method decides whether a reply is sent, not the message type: a two-way method called as
    // ONEWAY still answers, and the one-way method called as CALL below stays silent.
    const DispatchResult twoWayAsOneWay = dispatch(processor, "getDefaultName", T_ONEWAY, 9);
    EXPECT_EQ(twoWayAsOneWay.replyName, "getDefaultName");
    EXPECT_EQ(twoWayAsOneWay.replyType, T_REPLY);
    EXPECT_EQ(twoWayAsOneWay.replySequenceId, 9);

    const DispatchResult oneWayAsCall = dispatch(processor, "discardEditsAsync", T_CALL, 3);
    EXPECT_TRUE(oneWayAsCall.processed);
    EXPECT_TRUE(oneWayAsCall.replyBytes.empty());

    // Messages of these two types are not requests, so the dispatcher refuses them: it returns
    // false and writes nothing back.
    for (TMessageType type : {T_REPLY, T_EXCEPTION}) {
        const DispatchResult notACall = dispatch(processor, "getDefaultName", type, 1);
        EXPECT_FALSE(notACall.processed);
        EXPECT_TRUE(notACall.replyBytes.empty());
    }
    // FakeServer doesn't log getDefaultName, so the log can show just the one-way call; the
    // unknown names left no entry.
    EXPECT_THAT(server->calls, ElementsAre("discardEditsAsync"));
}

class CountingHandlerFactory : public rpc::ConfiguratorServerThriftIfFactory {
public:
    rpc::ConfiguratorServerThriftIf *getHandler(const apache::thrift::TConnectionInfo &) override
    {
        ++handed;
        // Each connection gets its own handler as a raw pointer. The factory hands it out and
        // expects it back through releaseHandler, where it is deleted.
        return new FakeServer;
    }
    void releaseHandler(rpc::ConfiguratorServerThriftIf *handler) override
    {
        ++released;
        delete handler;
    }
    int handed = 0;
    int released = 0;
};

TEST(ProtocolDispatcher, FactoryHandsTheHandlerBackWithTheProcessor)
{
    auto handlers = std::make_shared<CountingHandlerFactory>();
    rpc::ConfiguratorServerThriftProcessorFactory factory(handlers);
    // Asking for a processor is what creates the handler. The processor keeps it until it is
    // destroyed, hence one handed out and none released.
    auto processor = factory.getProcessor(apache::thrift::TConnectionInfo());
    EXPECT_EQ(handlers->handed, 1);
    EXPECT_EQ(handlers->released, 0);
    // Drops the last reference to the processor, whose destruction returns the handler to the
    // factory. If the count stayed at zero, each closed connection would leak a handler.
    processor.reset();
    EXPECT_EQ(handlers->released, 1);
}

} // namespace
