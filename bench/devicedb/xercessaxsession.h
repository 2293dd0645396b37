/*
 * Ties the start and stop of the XML platform to one object's lifetime and parses local files
 * through the reader it holds, with a default handler that drops the content, so a run costs
 * little beyond the parsing itself.
 */
#pragma once

// Bare parsing by the XML library, as the benchmarks' yardstick: SAX2, no
// validation, one reader reused for every file.

#include <xercesc/framework/LocalFileInputSource.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLString.hpp>

#include <memory>
#include <string>

namespace lvxbench {

class XercesSession
{
public:
    XercesSession()
    {
        xercesc::XMLPlatformUtils::Initialize();
        m_reader.reset(xercesc::XMLReaderFactory::createXMLReader());
        m_reader->setFeature(xercesc::XMLUni::fgSAX2CoreNameSpaces, true);
        m_reader->setFeature(xercesc::XMLUni::fgSAX2CoreValidation, false);
        m_reader->setFeature(xercesc::XMLUni::fgXercesSchema, false);
        m_reader->setContentHandler(&m_handler);
        // The default handler ignores warnings and recoverable errors but throws on a fatal one,
        // so malformed XML leaves parse() as an exception.
        m_reader->setErrorHandler(&m_handler);
    }
    ~XercesSession()
    {
        // The reader must go before Terminate(), which takes down the platform its destructor
        // still needs; left to the member's own destruction, it would go after.
        m_reader.reset();
        xercesc::XMLPlatformUtils::Terminate();
    }
    XercesSession(const XercesSession &) = delete;
    XercesSession &operator=(const XercesSession &) = delete;

    void parse(const std::u16string &path)
    {
        const xercesc::LocalFileInputSource source(reinterpret_cast<const XMLCh *>(path.c_str()));
        m_reader->parse(source);
    }

private:
    xercesc::DefaultHandler m_handler;
    std::unique_ptr<xercesc::SAX2XMLReader> m_reader;
};

} // namespace lvxbench
