#include "protocol/checkedprotocol.h"

#include <thrift/protocol/TProtocolException.h>
#include <thrift/transport/TTransportException.h>
#include <thrift/transport/TVirtualTransport.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace norda::config_hw::rpcapi {

using apache::thrift::protocol::TBinaryProtocol;
using apache::thrift::protocol::TMessageType;
using apache::thrift::protocol::TProtocol;
using apache::thrift::protocol::TProtocolException;
using apache::thrift::protocol::TType;
using apache::thrift::transport::TTransport;

// Passes everything on to the transport below, except that the protocol can
// have bytes read ahead and held until it reads them. Only a container's
// least size or a string's length is read ahead, which a well-formed message
// always holds, so nothing of the next message is ever taken early.
class ReadAheadTransport : public apache::thrift::transport::TVirtualTransport<ReadAheadTransport> {
public:
    explicit ReadAheadTransport(std::shared_ptr<TTransport> below)
        : TVirtualTransport(below->getConfiguration()), m_below(std::move(below))
    {
    }

    // True once `count` bytes have arrived, false when the input ends first.
    // Bytes that the layer below can already lend have arrived and stay
    // where they are; only the rest is copied here.
    bool holdAtLeast(uint64_t count)
    {
        if (held() >= count)
            return true;
        if (held() == 0 && count <= UINT32_MAX) {
            auto available = static_cast<uint32_t>(count);
            if (m_below->borrow(nullptr, &available))
                return true;
        }
        constexpr uint64_t chunk = 64 * 1024;
        while (held() < count) {
            const auto want = static_cast<uint32_t>(std::min(count - held(), chunk));
            const std::size_t end = m_ahead.size();
            m_ahead.resize(end + want);
            const uint32_t got = m_below->read(m_ahead.data() + end, want);
            m_ahead.resize(end + got);
            if (got == 0)
                return false;
        }
        return true;
    }

    // Bytes the protocol has taken since the message began.
    uint64_t takenInMessage() const { return m_taken; }
    void startMessage() { m_taken = 0; }

    uint32_t read(uint8_t* buffer, uint32_t length)
    {
        if (held() == 0) {
            const uint32_t got = m_below->read(buffer, length);
            m_taken += got;
            return got;
        }
        const auto give = static_cast<uint32_t>(std::min<uint64_t>(length, held()));
        std::copy_n(m_ahead.begin() + static_cast<std::ptrdiff_t>(m_next), give, buffer);
        take(give);
        return give;
    }

    uint32_t readAll(uint8_t* buffer, uint32_t length)
    {
        if (held() == 0) {
            const uint32_t got = m_below->readAll(buffer, length);
            m_taken += got;
            return got;
        }
        return apache::thrift::transport::readAll(*this, buffer, length); // counted by read()
    }

    // Lends held bytes, so that a string read ahead is copied once more,
    // straight into its field. Nothing is lent from the layer below: its
    // consume counts against a message size budget that a buffered
    // transport never resets.
    const uint8_t* borrow(uint8_t*, uint32_t* length)
    {
        if (held() == 0 || held() < *length)
            return nullptr;
        *length = static_cast<uint32_t>(std::min<uint64_t>(held(), UINT32_MAX));
        return m_ahead.data() + m_next;
    }

    void consume(uint32_t length)
    {
        if (length > held())
            throw apache::thrift::transport::TTransportException(
                apache::thrift::transport::TTransportException::BAD_ARGS, "consume did not follow a borrow.");
        take(length);
    }

    void write(const uint8_t* buffer, uint32_t length) { m_below->write(buffer, length); }

    bool isOpen() const override { return m_below->isOpen(); }
    bool peek() override { return held() > 0 || m_below->peek(); }
    void open() override { m_below->open(); }
    void close() override { m_below->close(); }
    void flush() override { m_below->flush(); }
    uint32_t readEnd() override { return m_below->readEnd(); }
    uint32_t writeEnd() override { return m_below->writeEnd(); }
    const std::string getOrigin() const override { return m_below->getOrigin(); }

private:
    uint64_t held() const { return m_ahead.size() - m_next; }

    void take(uint32_t length)
    {
        m_next += length;
        m_taken += length;
        if (m_next == m_ahead.size()) {
            // A string of up to the message limit may have been held here:
            // its room goes with it rather than staying with the connection.
            if (m_ahead.capacity() > keptRoom)
                std::vector<uint8_t>().swap(m_ahead);
            else
                m_ahead.clear();
            m_next = 0;
        }
    }

    // Room kept for the next message: what counts and short strings take.
    static constexpr std::size_t keptRoom = 64 * 1024;

    std::shared_ptr<TTransport> m_below;
    std::vector<uint8_t> m_ahead;
    std::size_t m_next = 0;
    uint64_t m_taken = 0;
};

namespace {

bool isMessageType(int32_t code)
{
    using namespace apache::thrift::protocol;
    return code == T_CALL || code == T_REPLY || code == T_EXCEPTION || code == T_ONEWAY;
}

bool isWireType(int8_t code)
{
    using namespace apache::thrift::protocol;
    switch (code) {
    case T_STOP:
    case T_BOOL:
    case T_BYTE:
    case T_DOUBLE:
    case T_I16:
    case T_I32:
    case T_I64:
    case T_STRING:
    case T_STRUCT:
    case T_MAP:
    case T_SET:
    case T_LIST:
        return true;
    default:
        return false;
    }
}

[[noreturn]] void throwInvalidData(const char* what = "")
{
    throw TProtocolException(TProtocolException::INVALID_DATA, what);
}

} // namespace

CheckedBinaryProtocol::CheckedBinaryProtocol(std::shared_ptr<TTransport> transport)
    : CheckedBinaryProtocol(std::make_shared<ReadAheadTransport>(std::move(transport)))
{
}

CheckedBinaryProtocol::CheckedBinaryProtocol(std::shared_ptr<ReadAheadTransport> input)
    : TBinaryProtocol(input), m_input(std::move(input))
{
    setStringSizeLimit(m_input->getConfiguration()->getMaxMessageSize());
}

uint32_t CheckedBinaryProtocol::readMessageBegin_virt(std::string& name, TMessageType& messageType,
                                                      int32_t& sequenceId)
{
    m_input->startMessage();
    m_elements = 0;
    m_messageSubject = "The message";
    int32_t header = 0;
    uint32_t result = TBinaryProtocol::readI32(header);
    if (header < 0) {
        if ((header & VERSION_MASK) != VERSION_1)
            throw TProtocolException(TProtocolException::BAD_VERSION, "Bad version identifier");
        if (!isMessageType(header & 0xff))
            throwInvalidData("invalid message type");
        messageType = static_cast<TMessageType>(header & 0xff);
        result += readCheckedString(name);
    } else {
        // The form without a version: the name's length came first.
        if (strict_read_)
            throw TProtocolException(TProtocolException::BAD_VERSION,
                                     "No version identifier... old protocol client in strict mode?");
        result += readCheckedStringBody(name, header);
        int8_t code = 0;
        result += TBinaryProtocol::readByte(code);
        if (!isMessageType(code))
            throwInvalidData("invalid message type");
        messageType = static_cast<TMessageType>(code);
    }
    result += TBinaryProtocol::readI32(sequenceId);
    m_messageSubject = (messageType == apache::thrift::protocol::T_REPLY
                                || messageType == apache::thrift::protocol::T_EXCEPTION
                            ? "The reply to "
                            : "The call of ")
        + name;
    return result;
}

uint32_t CheckedBinaryProtocol::readFieldBegin_virt(std::string& name, TType& fieldType, int16_t& fieldId)
{
    name.clear();
    // Fixed-width fields are sized by no count or length: each is charged as
    // it begins, or a record repeating them would stream past the budget.
    chargeBytes(1);
    uint32_t result = readType(fieldType);
    if (fieldType == apache::thrift::protocol::T_STOP) {
        fieldId = 0;
        return result;
    }
    return result + TBinaryProtocol::readI16(fieldId);
}

uint32_t CheckedBinaryProtocol::readMapBegin_virt(TType& keyType, TType& valueType, uint32_t& size)
{
    uint32_t result = readType(keyType);
    result += readType(valueType);
    int32_t count = 0;
    result += TBinaryProtocol::readI32(count);
    size = checkedCount(count, 2);
    return result;
}

uint32_t CheckedBinaryProtocol::readListBegin_virt(TType& elementType, uint32_t& size)
{
    uint32_t result = readType(elementType);
    int32_t count = 0;
    result += TBinaryProtocol::readI32(count);
    size = checkedCount(count, 1);
    return result;
}

uint32_t CheckedBinaryProtocol::readSetBegin_virt(TType& elementType, uint32_t& size)
{
    return readListBegin_virt(elementType, size);
}

uint32_t CheckedBinaryProtocol::readString_virt(std::string& str)
{
    return readCheckedString(str);
}

uint32_t CheckedBinaryProtocol::readBinary_virt(std::string& str)
{
    return readCheckedString(str);
}

uint32_t CheckedBinaryProtocol::readCheckedString(std::string& str)
{
    int32_t size = 0;
    const uint32_t result = TBinaryProtocol::readI32(size);
    return result + readCheckedStringBody(str, size);
}

// A negative length and one past the size limit are the library's to refuse;
// any other must have arrived before the string is sized to it.
uint32_t CheckedBinaryProtocol::readCheckedStringBody(std::string& str, int32_t size)
{
    const bool withinLimit = string_limit_ <= 0 || size <= string_limit_;
    if (size > 0 && withinLimit) {
        chargeBytes(static_cast<uint64_t>(size));
        if (!m_input->holdAtLeast(static_cast<uint64_t>(size)))
            throwInvalidData("string longer than the message");
    }
    return readStringBody(str, size);
}

uint32_t CheckedBinaryProtocol::readType(TType& type)
{
    int8_t code = 0;
    const uint32_t result = TBinaryProtocol::readByte(code);
    if (!isWireType(code))
        throwInvalidData("invalid TType");
    type = static_cast<TType>(code);
    return result;
}

// Elements are read as the record declares them, whatever type the header
// names, so the least size of any element is what a count is held to.
uint32_t CheckedBinaryProtocol::checkedCount(int32_t count, uint32_t leastBytesEach)
{
    if (count < 0)
        throw TProtocolException(TProtocolException::NEGATIVE_SIZE);
    const uint64_t leastBytes = static_cast<uint64_t>(count) * leastBytesEach;
    const auto maxMessageSize = static_cast<uint64_t>(m_input->getConfiguration()->getMaxMessageSize());
    if (leastBytes > maxMessageSize)
        throwInvalidData();
    chargeElements(static_cast<uint64_t>(count));
    chargeBytes(leastBytes);
    if (!m_input->holdAtLeast(leastBytes))
        throwInvalidData();
    return static_cast<uint32_t>(count);
}

void CheckedBinaryProtocol::chargeBytes(uint64_t bytes) const
{
    const auto maxMessageSize = static_cast<uint64_t>(m_input->getConfiguration()->getMaxMessageSize());
    if (m_input->takenInMessage() + bytes > maxMessageSize)
        throwOverBudget("is larger than " + std::to_string(maxMessageSize) + " bytes");
}

void CheckedBinaryProtocol::chargeElements(uint64_t elements)
{
    m_elements += elements;
    if (m_elements > messageElementBudget)
        throwOverBudget("holds more than " + std::to_string(messageElementBudget)
                        + " list, set and map elements in all");
}

void CheckedBinaryProtocol::throwOverBudget(const std::string& what) const
{
    throw TProtocolException(TProtocolException::SIZE_LIMIT,
                             m_messageSubject + " " + what + ", the most one message may hold.");
}

std::shared_ptr<TProtocol> CheckedBinaryProtocolFactory::getProtocol(std::shared_ptr<TTransport> transport)
{
    return std::make_shared<CheckedBinaryProtocol>(std::move(transport));
}

} // namespace norda::config_hw::rpcapi
