#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <memory>

class QIODevice;

namespace varentek::lvx::lvxqueryapi {

class DownloadBody;

// Turns the bytes of one response, as they arrive, into its body: as they
// are, or inflated as they come when the server sent them gzip or deflate
// encoded, so that a body held to a size never takes more than that size
// and one step of inflation.
class ContentDecoder
{
public:
    // What the request accepts, so that the network layer leaves the bytes
    // to this decoder instead of inflating whole reads of its own.
    static constexpr char acceptedEncodings[] = "gzip, deflate";
    // Text inflates a few to a few dozen times; far past that, the wire
    // bytes are made to inflate and nothing else.
    static constexpr qint64 maxInflationRatio = 100;
    // A body smaller than this costs little whatever its ratio.
    static constexpr qint64 ratioJudgedPastBytes = 1024 * 1024;

    enum class Failure {
        None,
        // A "Content-Encoding" other than the accepted ones.
        UnknownEncoding,
        // Bytes that are no stream of their encoding ("deflate" is taken
        // with zlib's header or bare, as servers send both).
        BadStream,
        // More than maxInflationRatio times the wire bytes taken.
        PastInflationRatio,
        // The response ended inside the encoded stream.
        CutShort,
    };

    // For a response of this "Content-Encoding" (empty: none).
    explicit ContentDecoder(const QByteArray &contentEncoding = {});
    ~ContentDecoder();
    ContentDecoder(const ContentDecoder &) = delete;
    ContentDecoder &operator=(const ContentDecoder &) = delete;

    // Adds to `body` what `device` holds now, at most `maxBytes` of body;
    // the wire bytes past that wait in the decoder or the device. False once
    // failed.
    bool readFrom(QIODevice &device, DownloadBody &body, qint64 maxBytes);
    // At the end of the response: false, failed, when an encoded stream was
    // cut short.
    bool finish();

    Failure failure() const { return m_failure; }
    QByteArray encoding() const { return m_encoding; }

private:
    struct Inflater;

    bool fail(Failure failure);

    QByteArray m_encoding;
    std::unique_ptr<Inflater> m_inflater;
    Failure m_failure = Failure::None;
};

} // namespace varentek::lvx::lvxqueryapi
