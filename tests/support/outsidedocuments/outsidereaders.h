#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QDir;

namespace lvxtest {

// What kind of document from outside a reader takes, which decides how it
// comes packed.
enum class OutsideDocumentKind {
    // A device-library file that may come in the packed data-file form
    // (toolkit/datafilereader.h).
    DataFile,
    // Plain XML of a library, an asset or a design: views, markers, version
    // and description files.
    DataXml,
    // A manifest downloaded from the web.
    Manifest,
    // A picture of a parameter (SVG).
    Picture,
    // A JSON description from a cloned or downloaded tree: a props.json of a
    // library, board, tool or asset, a pack's registry file, a manifest.
    Json,
    // A board template's description (JSON), which names file lists beside
    // it: the entry's read puts its list "files.list" of 250 lines there,
    // and the sample names it. A document that is no JSON object is taken
    // for that list instead, read through the sample.
    TemplateJson,
    // Rich text of a description or a tool tip (HTML).
    RichText,
    // A raster picture of a parameter (PNG, JPEG, GIF or BMP): a file of its
    // own or embedded in an SVG, as each reader takes it.
    RasterPicture,
    // A text file read whole: a tool's help page, a license header.
    Text,
};

// How a read ended: the document admitted and read, or refused or failed,
// with what the reader said.
struct OutsideReadResult
{
    bool admitted = false;
    QString error;
};

// One production reader of documents from outside.
struct OutsideReader
{
    // Letters, digits and underscores: it names test cases.
    QString name;
    // The production sources (from the repository's root) whose reading this
    // entry runs; the source check tests/checks/outsidereaders.py reads them
    // from this registry's source.
    QStringList sources;
    OutsideDocumentKind kind;
    // A small document the reader admits, in the shape of the reader's own
    // files: generated shapes are built around it.
    QByteArray sample;
    // The largest file the reader takes, when it caps its files: a larger
    // one is refused for its size by design. 0: no cap of its own.
    qint64 sizeCap = 0;
    // Writes the document where the reader looks for it (below folder, named
    // as the reader needs) and reads it through the production entry point.
    std::function<OutsideReadResult(const QDir &folder, const QByteArray &document)> read;
};

// Every production reader of documents from outside, graphical ones
// included (they need a QApplication).
const std::vector<OutsideReader> &outsideReaders();

} // namespace lvxtest
