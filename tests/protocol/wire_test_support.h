#pragma once

// Small helpers for the protocol tests: encode and decode with the binary
// protocol over a memory buffer, and write bytes as the hexadecimal text used
// in the tables ("0B 00 01 ...").

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>

namespace lvx_protocol_test {

using apache::thrift::protocol::TBinaryProtocol;
using apache::thrift::transport::TMemoryBuffer;

// A memory buffer with a binary protocol on it, as the client builds one on
// its pipe.
struct Wire {
    std::shared_ptr<TMemoryBuffer> buffer = std::make_shared<TMemoryBuffer>();
    std::shared_ptr<TBinaryProtocol> protocol = std::make_shared<TBinaryProtocol>(buffer);

    std::string bytes() const { return buffer->getBufferAsString(); }
    void load(const std::string &bytes)
    {
        buffer->resetBuffer(reinterpret_cast<uint8_t *>(const_cast<char *>(bytes.data())),
                            static_cast<uint32_t>(bytes.size()), TMemoryBuffer::COPY);
    }
};

inline std::string hex(const std::string &bytes)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned char byte : bytes) {
        if (!text.empty())
            text += ' ';
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

// Reads "0B 00 01" (blanks ignored) back into bytes.
inline std::string fromHex(std::string_view text)
{
    std::string bytes;
    int high = -1;
    for (char c : text) {
        int value;
        if (c >= '0' && c <= '9')
            value = c - '0';
        else if (c >= 'A' && c <= 'F')
            value = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            value = c - 'a' + 10;
        else
            continue;
        if (high < 0) {
            high = value;
        } else {
            bytes += static_cast<char>(high * 16 + value);
            high = -1;
        }
    }
    return bytes;
}

// Encodes anything with a const write(TProtocol*); the count that write
// returned goes to *count when asked for.
template <class T>
std::string encode(const T &value, uint32_t *count = nullptr)
{
    Wire wire;
    const uint32_t written = value.write(wire.protocol.get());
    if (count)
        *count = written;
    return wire.bytes();
}

template <class T>
uint32_t decodeInto(T &value, const std::string &bytes)
{
    Wire wire;
    wire.load(bytes);
    return value.read(wire.protocol.get());
}

template <class T>
T decode(const std::string &bytes)
{
    T value;
    decodeInto(value, bytes);
    return value;
}

} // namespace lvx_protocol_test
