#pragma once

#include "queryapi/tools/documentationentry.h"

#include <QList>
#include <QString>

#include <memory>

namespace varentek::lvx::lvxqueryapi {

class Program;
class Tool;

// The tools of one tools load, read-only. Lookups walk the tools in the order
// they were accepted (and each tool's programs in order); the first exact,
// case-sensitive match wins, and nothing found gives an empty result.
class IToolDb
{
public:
    virtual ~IToolDb();

    virtual int toolCount() const = 0;
    virtual std::shared_ptr<Tool> findToolById(const QString &id) const = 0;
    virtual std::shared_ptr<Tool> findToolByName(const QString &name) const = 0;
    virtual QList<std::shared_ptr<Program>> allPrograms() const = 0;
    // The programs with an icon.
    virtual QList<std::shared_ptr<Program>> launchablePrograms() const = 0;
    virtual std::shared_ptr<Program> findProgram(const QString &shortName) const = 0;
    // Programs with an icon that open files of `extension` (one leading dot
    // ignored): the priority matches first, then the plain ones.
    // `priorityMatch` tells whether there were priority matches.
    virtual QList<std::shared_ptr<Program>> programsForExtension(const QString &extension,
                                                                 bool &priorityMatch) const = 0;
    virtual const QList<std::shared_ptr<Tool>> &tools() const = 0;
    virtual QList<DocumentationEntry> documentation() const = 0;
};

} // namespace varentek::lvx::lvxqueryapi
