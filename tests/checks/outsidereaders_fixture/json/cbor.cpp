// A board's property file read as CBOR, without the cost test.
#include <QCborValue>

QCborMap boardProperties(const QByteArray &bytes)
{
    QCborParserError error;
    return QCborValue::fromCbor(bytes, &error).toMap();
}
