#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <thrift/protocol/TBinaryProtocol.h>

namespace norda::config_hw::rpcapi {

class ReadAheadTransport;

// The most list, set and map elements one message may hold, all its
// containers together. A reply holds a record or a string for each thing it
// reports of a design or a device (devices, locations, parameters and their
// choices, notices and their fix-its), and the documents the server reads
// those from are held to some hundred thousand elements each: this leaves
// twice that, while a reply at the budget decodes to some 200 MB at most (a
// parameter, the largest record, takes under 800 bytes).
inline constexpr uint64_t messageElementBudget = 256 * 1024;

// The binary protocol with the checks on incoming data that the library
// leaves out; the client and the server build their protocols with it.
//
// The library casts every type byte into its type enumerations, undefined
// for a byte that names no type, and sizes a list to the count the peer
// announces before one element has arrived. Here a type byte that names no
// wire type, a message type other than the four there are, and a container
// count larger than the rest of the message can hold (every element takes at
// least one byte) or a string length (message names and binary included)
// larger than the rest of the message are refused with TProtocolException
// INVALID_DATA. Whether the message holds that many bytes is found out by
// reading them ahead, up to the transport's maximum message size, so neither
// a list nor a string is ever sized past what has really arrived. A string
// longer than the maximum message size is refused with SIZE_LIMIT.
//
// One message is held to one budget as a whole, however its bytes are split
// among strings, containers and fields of fixed width: its bytes to the
// transport's maximum message size, and the elements of all its lists, sets
// and maps together to messageElementBudget. A message past either is
// refused with SIZE_LIMIT naming the call, before the container or string
// that would pass it is sized.
class CheckedBinaryProtocol : public apache::thrift::protocol::TBinaryProtocol {
public:
    explicit CheckedBinaryProtocol(std::shared_ptr<apache::thrift::transport::TTransport> transport);

    uint32_t readMessageBegin_virt(std::string& name, apache::thrift::protocol::TMessageType& messageType,
                                   int32_t& sequenceId) override;
    uint32_t readFieldBegin_virt(std::string& name, apache::thrift::protocol::TType& fieldType,
                                 int16_t& fieldId) override;
    uint32_t readMapBegin_virt(apache::thrift::protocol::TType& keyType, apache::thrift::protocol::TType& valueType,
                               uint32_t& size) override;
    uint32_t readListBegin_virt(apache::thrift::protocol::TType& elementType, uint32_t& size) override;
    uint32_t readSetBegin_virt(apache::thrift::protocol::TType& elementType, uint32_t& size) override;
    uint32_t readString_virt(std::string& str) override;
    uint32_t readBinary_virt(std::string& str) override;

private:
    explicit CheckedBinaryProtocol(std::shared_ptr<ReadAheadTransport> input);

    uint32_t readType(apache::thrift::protocol::TType& type);
    uint32_t checkedCount(int32_t count, uint32_t leastBytesEach);
    // Charges bytes about to be read, or elements about to be sized, to the
    // message's budget.
    void chargeBytes(uint64_t bytes) const;
    void chargeElements(uint64_t elements);
    [[noreturn]] void throwOverBudget(const std::string& what) const;
    // The length's bytes read ahead before the string is sized to them.
    uint32_t readCheckedString(std::string& str);
    uint32_t readCheckedStringBody(std::string& str, int32_t size);

    std::shared_ptr<ReadAheadTransport> m_input;
    // What a refusal of the message being read names ("The reply to
    // getNotices").
    std::string m_messageSubject = "The message";
    uint64_t m_elements = 0;
};

// Hands out CheckedBinaryProtocol, for servers built on a protocol factory.
class CheckedBinaryProtocolFactory : public apache::thrift::protocol::TProtocolFactory {
public:
    using apache::thrift::protocol::TProtocolFactory::getProtocol;
    std::shared_ptr<apache::thrift::protocol::TProtocol> getProtocol(
        std::shared_ptr<apache::thrift::transport::TTransport> transport) override;
};

} // namespace norda::config_hw::rpcapi
