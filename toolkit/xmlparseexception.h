#pragma once

#include "toolkit/toolkitstatus.h"

#include <QString>

#include <exception>
#include <stdexcept>

class QFileDevice;
class QXmlStreamReader;

namespace varentek::lvx::lvxqueryapi {
class OutsideXmlReader;
}

namespace varentek::lvx::shared_toolkit::xml_utils {

// An XML reading error with its position; what() is the message in UTF-8.
class XmlParseException : public std::runtime_error
{
public:
    // "file(line,column): text"
    XmlParseException(const QString &file, int line, int column, const QString &text);
    // Position and device name from the reader; the text is combined with
    // the reader's own error, if any.
    XmlParseException(const QXmlStreamReader &reader, const QString &text);
    XmlParseException(const lvxqueryapi::OutsideXmlReader &reader, const QString &text);
    // "Could not open file: <name>. <error>" for a file that failed to open.
    explicit XmlParseException(const QFileDevice &file);
    // "Could not open file: <file>. <cause>".
    static XmlParseException unopened(const QString &file, const QString &cause);
    explicit XmlParseException(const QString &message);

    const QString &message() const { return m_message; }

private:
    QString m_message;
};

// A failure status (-1) carrying the exception's text.
ToolkitStatus statusFromException(const std::exception &exception);

} // namespace varentek::lvx::shared_toolkit::xml_utils
