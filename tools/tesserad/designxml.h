#pragma once

#include "tools/tesserad/designmodel.h"
#include "tools/tesserad/result.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace lvx::standin {

// The design file format of the stand-in server:
//
//   <design formatVersion="2" device_library_hint_path="../libs">
//     <devices>
//       <device id="device0" mpn="PART" category="mcu"/>
//     </devices>
//     <personalities>
//       <personality device="device0" location="uart[0]" template="uart-1.0">
//         <param id="baud" value="115200"/>
//       </personality>
//     </personalities>
//   </design>
//
// Reading is strict: anything the server would not write back (unknown
// elements or attributes, a DTD) is an error, so that a save never drops
// content silently.
namespace design_xml {

Result<DesignModel> parse(const QByteArray& text);
QByteArray serialize(const DesignModel& model);
// Empty while `parse` admits `text` by size (bytes, elements, attributes,
// one tag); otherwise the reader's refusal, which names the limit. Writers
// ask before they replace a file, so nothing is written that the server
// could not read back.
QString refusalByReader(const QByteArray& text);
// "The design file "<path>" was not saved: ... <refusal>"
QString tooLargeToSaveText(const QString& path, const QString& refusal);

Result<DesignModel> readFile(const QString& path);
// The design that `bytes`, read from the file at `path`, hold; an error
// names the file.
Result<DesignModel> parseFile(const QString& path, const QByteArray& bytes);
// Why the design file at `path` could not be read at all (`cause`: why,
// without the path).
QString unreadableText(const QString& path, const QString& cause);

// Writes the whole file or nothing. `beforeCommit` runs once the complete new
// content sits in the temporary file, just before it replaces the design.
// Returns an empty text on success, otherwise what went wrong.
QString writeFile(const QString& path, const DesignModel& model,
                  const std::function<void()>& beforeCommit = {});
// The same with the model already serialized.
QString writeSerialized(const QString& path, const QByteArray& text,
                        const std::function<void()>& beforeCommit = {});
// Why the design file at `path` could not be written (`cause`: why).
QString unwritableText(const QString& path, const QString& cause);

} // namespace design_xml
} // namespace lvx::standin
