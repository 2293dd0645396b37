// Nothing here reads a document: names in comments (QXmlStreamReader,
// QDomDocument::setContent, loadFromData), in literals, in declarations and
// in look-alike calls.
#include <QLayout>
#include <QXmlStreamReader>

class QSvgRenderer;
class QDomDocument;
using varentek::lvx::lvxqueryapi::OutsideXmlReader;

const char *const help = "QXmlStreamReader reads; checkOutsideXml(doc) checks; readDataFile(device)";

// A constant reader cannot read on: it only reports where it stopped.
QString where(const QXmlStreamReader &reader, const lvxqueryapi::OutsideXmlReader *guarded)
{
    return reader.tokenType() == QXmlStreamReader::StartElement ? QString() : guarded->errorString();
}

void lay(QLayout *layout)
{
    layout->setContentsMargins(0, 0, 0, 0);
}

class Configuration
{
public:
    virtual void loadFromData(const QByteArray &data) = 0;
    void paste(const QByteArray &data) { loadFromData(data); }
};
