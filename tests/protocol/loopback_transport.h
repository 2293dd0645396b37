#pragma once

// An in-memory connection for client and dispatcher tests. What the client
// writes collects in a request buffer; each flush hands the complete
// requests to the dispatcher (when one is attached), whose replies collect in
// a reply buffer that the client then reads. Without a dispatcher a test
// writes the replies itself.

#include <cstdint>
#include <memory>
#include <string>

#include <thrift/TProcessor.h>
#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>
#include <thrift/transport/TTransportException.h>
#include <thrift/transport/TVirtualTransport.h>

namespace lvx_protocol_test {

class LoopbackTransport
    : public apache::thrift::transport::TVirtualTransport<LoopbackTransport> {
public:
    using TMemoryBuffer = apache::thrift::transport::TMemoryBuffer;
    using TBinaryProtocol = apache::thrift::protocol::TBinaryProtocol;

    explicit LoopbackTransport(std::shared_ptr<apache::thrift::TProcessor> server = nullptr)
        : m_server(std::move(server))
    {
    }

    bool isOpen() const override { return true; }

    uint32_t read(uint8_t *buffer, uint32_t length) { return m_replies->read(buffer, length); }

    void write(const uint8_t *buffer, uint32_t length)
    {
        m_sent.append(reinterpret_cast<const char *>(buffer), length);
        m_requests->write(buffer, length);
    }

    void flush() override
    {
        ++m_flushes;
        if (m_failFlushes)
            throw apache::thrift::transport::TTransportException(
                apache::thrift::transport::TTransportException::UNKNOWN, "pipe broken");
        if (!m_server)
            return;
        while (m_requests->available_read() > 0)
            m_server->process(m_serverIn, m_serverOut, nullptr);
    }

    // Every byte the client has written, requests already served included.
    const std::string &sent() const { return m_sent; }
    void clearSent() { m_sent.clear(); }
    int flushes() const { return m_flushes; }
    // Every later flush throws, as a broken pipe does.
    void failFlushes() { m_failFlushes = true; }
    uint32_t pendingReplyBytes() const { return m_replies->available_read(); }

    // The side a test uses to put replies in place of a server.
    TBinaryProtocol &replyWriter() { return *m_serverOut; }

private:
    std::shared_ptr<apache::thrift::TProcessor> m_server;
    std::shared_ptr<TMemoryBuffer> m_requests = std::make_shared<TMemoryBuffer>();
    std::shared_ptr<TMemoryBuffer> m_replies = std::make_shared<TMemoryBuffer>();
    std::shared_ptr<TBinaryProtocol> m_serverIn = std::make_shared<TBinaryProtocol>(m_requests);
    std::shared_ptr<TBinaryProtocol> m_serverOut = std::make_shared<TBinaryProtocol>(m_replies);
    std::string m_sent;
    int m_flushes = 0;
    bool m_failFlushes = false;
};

} // namespace lvx_protocol_test
