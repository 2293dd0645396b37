#include "queryapi/outsidexmlreader.h"

#include <QCoreApplication>

namespace varentek::lvx::lvxqueryapi {

OutsideXmlReader::OutsideXmlReader(QIODevice *device) : QXmlStreamReader(device) {}

OutsideXmlReader::OutsideXmlReader(const QByteArray &data) : QXmlStreamReader(data) {}

OutsideXmlReader::OutsideXmlReader(const QString &data) : QXmlStreamReader(data) {}

OutsideXmlReader::OutsideXmlReader(const char *data) : QXmlStreamReader(data) {}

void OutsideXmlReader::reset(const QByteArray &data)
{
    clear();
    addData(data);
    m_guard = OutsideXmlGuard();
    m_refused = false;
}

QXmlStreamReader::TokenType OutsideXmlReader::readNext()
{
    const TokenType token = QXmlStreamReader::readNext();
    if (!m_guard.admit(*this)) {
        m_refused = true;
        return Invalid;
    }
    return token;
}

bool OutsideXmlReader::readNextStartElement()
{
    // As the stream reader's own: past the end of the document it reads on
    // into a premature end.
    while (readNext() != Invalid) {
        if (isEndElement())
            return false;
        if (isStartElement())
            return true;
    }
    return false;
}

void OutsideXmlReader::skipCurrentElement()
{
    int depth = 1;
    while (depth && readNext() != Invalid) {
        if (isEndElement())
            --depth;
        else if (isStartElement())
            ++depth;
    }
}

QString OutsideXmlReader::readElementText(ReadElementTextBehaviour behaviour)
{
    if (!isStartElement())
        return {};
    QString result;
    for (;;) {
        switch (readNext()) {
        case Characters:
        case EntityReference:
            result += text();
            break;
        case EndElement:
            return result;
        case ProcessingInstruction:
        case Comment:
            break;
        case StartElement:
            if (behaviour == SkipChildElements) {
                skipCurrentElement();
                break;
            }
            if (behaviour == IncludeChildElements) {
                result += readElementText(behaviour);
                break;
            }
            Q_FALLTHROUGH();
        default:
            if (hasError() || behaviour == ErrorOnUnexpectedElement) {
                // The stream reader's own text for it.
                if (!hasError())
                    raiseError(QCoreApplication::translate("QXmlStream", "Expected character data."));
                return result;
            }
        }
    }
}

} // namespace varentek::lvx::lvxqueryapi
