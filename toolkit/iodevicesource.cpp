/*
 * Adapts Qt devices to the XML library's input interfaces. A source hands out streams that read
 * straight from its one device, so they all share that device's position.
 */
#include "toolkit/iodevicesource.h"

#include <QFile>
#include <QIODevice>

namespace varentek::lvx::shared_toolkit::xml_utils {

QString fromXmlText(const XMLCh *text)
{
    return text ? QString::fromUtf16(text) : QString();
}

std::u16string toXmlText(const QString &text)
{
    return std::u16string(reinterpret_cast<const char16_t *>(text.utf16()), size_t(text.size()));
}

XMLFilePos IoDeviceStream::curPos() const
{
    return XMLFilePos(m_device.pos());
}

XMLSize_t IoDeviceStream::readBytes(XMLByte *toFill, XMLSize_t maxToRead)
{
    const qint64 count = m_device.read(reinterpret_cast<char *>(toFill), qint64(maxToRead));
    // A negative count is a read error; it becomes zero bytes, which the library takes as the end
    // of input.
    return count < 0 ? 0 : XMLSize_t(count);
}

IoDeviceSource::IoDeviceSource(QIODevice *device, const QString &systemId, bool ownsDevice)
    : m_device(device), m_ownsDevice(ownsDevice)
{
    setSystemId(toXmlText(systemId).c_str());
}

IoDeviceSource::IoDeviceSource(QFile &file) : IoDeviceSource(&file, file.fileName(), false) {}

IoDeviceSource::~IoDeviceSource()
{
    if (m_ownsDevice)
        delete m_device;
}

xercesc::BinInputStream *IoDeviceSource::makeStream() const
{
    // The caller owns the new stream, which only refers to the device: the device must outlive it.
    return new IoDeviceStream(*m_device);
}

} // namespace varentek::lvx::shared_toolkit::xml_utils
