#include "toolkit/xmlparseexception.h"

#include "queryapi/outsidexmlreader.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDevice>
#include <QXmlStreamReader>

namespace varentek::lvx::shared_toolkit::xml_utils {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("shared_toolkit", text);
}

QString positionMessage(const QString &file, qint64 line, qint64 column, const QString &text)
{
    // One pass, so that a file name or text holding "%2" stays as it is.
    return tr("%1(%2,%3): %4").arg(file, QString::number(line), QString::number(column), text);
}

QString deviceName(const QIODevice *device)
{
    if (!device)
        return {};
    if (const auto *file = qobject_cast<const QFileDevice *>(device))
        return file->fileName();
    return device->objectName();
}

QString readerText(const QXmlStreamReader &reader, const QString &text)
{
    if (!reader.hasError())
        return text;
    if (text.isEmpty())
        return reader.errorString();
    return QStringLiteral("%1 %2").arg(text, reader.errorString());
}

} // namespace

XmlParseException::XmlParseException(const QString &message)
    : std::runtime_error(message.toUtf8().toStdString()), m_message(message)
{
}

XmlParseException::XmlParseException(const QString &file, int line, int column, const QString &text)
    : XmlParseException(positionMessage(file, line, column, text))
{
}

XmlParseException::XmlParseException(const QXmlStreamReader &reader, const QString &text)
    : XmlParseException(positionMessage(deviceName(reader.device()), reader.lineNumber(), reader.columnNumber(),
                                        readerText(reader, text)))
{
}

XmlParseException::XmlParseException(const lvxqueryapi::OutsideXmlReader &reader, const QString &text)
    : XmlParseException(positionMessage(deviceName(reader.device()), reader.lineNumber(), reader.columnNumber(),
                                        readerText(reader.stream(), text)))
{
}

XmlParseException::XmlParseException(const QFileDevice &file)
    : XmlParseException(unopened(file.fileName(), file.errorString()))
{
}

XmlParseException XmlParseException::unopened(const QString &file, const QString &cause)
{
    return XmlParseException(tr("Could not open file: %1. %2").arg(file, cause));
}

ToolkitStatus statusFromException(const std::exception &exception)
{
    return ToolkitStatus::failure(QString::fromUtf8(exception.what()));
}

} // namespace varentek::lvx::shared_toolkit::xml_utils
