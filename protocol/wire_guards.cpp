/*
 * Keeps a Thrift protocol's nesting counters balanced and reads past or decodes values from its
 * input. Each guard holds one nesting level for its own lifetime. skipValue takes such a level on
 * every call and calls itself for the contents of structs, maps, sets and lists, so the protocol's
 * limit bounds its recursion. readApplicationException decodes the two fields it knows and hands
 * the others to skipValue. Both readers return the sum of the counts reported by the protocol's
 * read calls.
 */
#include "protocol/wire_guards.h"

#include <string>

namespace norda::config_hw::rpcapi::detail {

using apache::thrift::TApplicationException;
using apache::thrift::protocol::TProtocol;
using apache::thrift::protocol::TProtocolException;
using apache::thrift::protocol::TType;

InputDepthGuard::InputDepthGuard(TProtocol &protocol)
    : m_protocol(protocol)
{
    // An exception leaving a constructor means the destructor will not run, so the raise is undone
    // here. With a limit of 64, the 65th nested guard raises the counter to 65, throws, and leaves
    // it at 64.
    try {
        m_protocol.incrementInputRecursionDepth();
    } catch (...) {
        m_protocol.decrementInputRecursionDepth();
        throw;
    }
}

InputDepthGuard::~InputDepthGuard()
{
    m_protocol.decrementInputRecursionDepth();
}

OutputDepthGuard::OutputDepthGuard(TProtocol &protocol)
    : m_protocol(protocol)
{
    // Same pairing as for input, on the separate output counter.
    try {
        m_protocol.incrementOutputRecursionDepth();
    } catch (...) {
        m_protocol.decrementOutputRecursionDepth();
        throw;
    }
}

OutputDepthGuard::~OutputDepthGuard()
{
    m_protocol.decrementOutputRecursionDepth();
}

uint32_t skipValue(TProtocol &protocol, TType type)
{
    using namespace apache::thrift::protocol;
    // Scalars take a level too: skipping a list of integers needs two, one for the list and one
    // for the element being read.
    InputDepthGuard guard(protocol);

    switch (type) {
    case T_BOOL: {
        bool value;
        return protocol.readBool(value);
    }
    case T_BYTE: {
        int8_t value = 0;
        return protocol.readByte(value);
    }
    case T_I16: {
        int16_t value;
        return protocol.readI16(value);
    }
    case T_I32: {
        int32_t value;
        return protocol.readI32(value);
    }
    case T_I64: {
        int64_t value;
        return protocol.readI64(value);
    }
    case T_DOUBLE: {
        double value;
        return protocol.readDouble(value);
    }
    case T_STRING: {
        std::string value;
        return protocol.readBinary(value);
    }
    case T_STRUCT: {
        uint32_t result = 0;
        std::string name;
        int16_t fieldId;
        TType fieldType;
        result += protocol.readStructBegin(name);
        while (true) {
            result += protocol.readFieldBegin(name, fieldType, fieldId);
            // The stop marker has no field end, so the loop leaves before readFieldEnd.
            if (fieldType == T_STOP)
                break;
            result += skipValue(protocol, fieldType);
            result += protocol.readFieldEnd();
        }
        result += protocol.readStructEnd();
        return result;
    }
    case T_MAP: {
        uint32_t result = 0;
        TType keyType;
        TType valueType;
        uint32_t size;
        result += protocol.readMapBegin(keyType, valueType, size);
        // The type codes are looked at only when an entry is read, so an empty map passes whatever
        // they hold.
        for (uint32_t i = 0; i < size; ++i) {
            result += skipValue(protocol, keyType);
            result += skipValue(protocol, valueType);
        }
        result += protocol.readMapEnd();
        return result;
    }
    case T_SET: {
        uint32_t result = 0;
        TType elementType;
        uint32_t size;
        result += protocol.readSetBegin(elementType, size);
        for (uint32_t i = 0; i < size; ++i)
            result += skipValue(protocol, elementType);
        result += protocol.readSetEnd();
        return result;
    }
    case T_LIST: {
        uint32_t result = 0;
        TType elementType;
        uint32_t size;
        result += protocol.readListBegin(elementType, size);
        for (uint32_t i = 0; i < size; ++i)
            result += skipValue(protocol, elementType);
        result += protocol.readListEnd();
        return result;
    }
    default:
        break;
    }
    // T_STOP and T_VOID also end here when given as a value's type.
    throw TProtocolException(TProtocolException::INVALID_DATA, "invalid TType");
}

uint32_t readApplicationException(TProtocol &protocol, TApplicationException &error)
{
    using namespace apache::thrift::protocol;
    // The enumeration's members fit in four bits, so it holds 0 to 15; any
    // other number would be undefined behaviour once cast.
    constexpr int32_t kLargestHeldType = 15;

    uint32_t result = 0;
    std::string name;
    TType fieldType;
    int16_t fieldId;
    std::string message;
    int32_t type = TApplicationException::UNKNOWN;
    result += protocol.readStructBegin(name);
    while (true) {
        result += protocol.readFieldBegin(name, fieldType, fieldId);
        if (fieldType == T_STOP)
            break;
        // Both id and type must match. Field 1 sent as an integer is skipped by its wire type,
        // which keeps the reader aligned with the next field.
        if (fieldId == 1 && fieldType == T_STRING)
            result += protocol.readString(message);
        else if (fieldId == 2 && fieldType == T_I32)
            result += protocol.readI32(type);
        else
            result += skipValue(protocol, fieldType);
        result += protocol.readFieldEnd();
    }
    result += protocol.readStructEnd();

    // 15 is kept, while -1 and 16 become UNKNOWN.
    if (type < 0 || type > kLargestHeldType)
        type = TApplicationException::UNKNOWN;
    // Assigned only after the whole struct is read, so a read that throws leaves the caller's
    // object as it was.
    error = TApplicationException(static_cast<TApplicationException::TApplicationExceptionType>(type),
                                  message);
    return result;
}

} // namespace norda::config_hw::rpcapi::detail
