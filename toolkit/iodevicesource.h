#pragma once

#include <QString>

#include <string>

#include <xercesc/sax/InputSource.hpp>
#include <xercesc/util/BinInputStream.hpp>

class QFile;
class QIODevice;

namespace varentek::lvx::shared_toolkit::xml_utils {

// Text conversions between Qt and the XML library (both UTF-16).
QString fromXmlText(const XMLCh *text);
std::u16string toXmlText(const QString &text);

// Lets the XML library read from a Qt device.
class IoDeviceStream : public xercesc::BinInputStream
{
public:
    explicit IoDeviceStream(QIODevice &device) : m_device(device) {}
    IoDeviceStream(const IoDeviceStream &) = delete;
    IoDeviceStream &operator=(const IoDeviceStream &) = delete;

    XMLFilePos curPos() const override;
    XMLSize_t readBytes(XMLByte *toFill, XMLSize_t maxToRead) override;
    const XMLCh *getContentType() const override { return nullptr; }
    const XMLCh *getEncoding() const override { return nullptr; }

private:
    QIODevice &m_device;
};

// An input source over a Qt device; with ownership, the device is deleted
// with the source.
class IoDeviceSource : public xercesc::InputSource
{
public:
    IoDeviceSource(QIODevice *device, const QString &systemId, bool ownsDevice);
    // Named after the file; the file stays the caller's.
    explicit IoDeviceSource(QFile &file);
    ~IoDeviceSource() override;
    IoDeviceSource(const IoDeviceSource &) = delete;
    IoDeviceSource &operator=(const IoDeviceSource &) = delete;

    xercesc::BinInputStream *makeStream() const override;

private:
    QIODevice *m_device;
    bool m_ownsDevice;
};

} // namespace varentek::lvx::shared_toolkit::xml_utils
