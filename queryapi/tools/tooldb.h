#pragma once

#include "queryapi/tools/itooldb.h"

namespace varentek::lvx::lvxqueryapi {

// The tool database that one tools load fills; at most one tool per id.
class ToolDb : public IToolDb
{
public:
    int toolCount() const override;
    std::shared_ptr<Tool> findToolById(const QString &id) const override;
    std::shared_ptr<Tool> findToolByName(const QString &name) const override;
    QList<std::shared_ptr<Program>> allPrograms() const override;
    QList<std::shared_ptr<Program>> launchablePrograms() const override;
    std::shared_ptr<Program> findProgram(const QString &shortName) const override;
    QList<std::shared_ptr<Program>> programsForExtension(const QString &extension,
                                                         bool &priorityMatch) const override;
    const QList<std::shared_ptr<Tool>> &tools() const override;
    QList<DocumentationEntry> documentation() const override;

    // Accepts a tool unless one of its id is kept: a newer version of the same
    // kind replaces it, and a tool from an early-access pack replaces any
    // other. A replacing tool moves to the end.
    void addTool(const std::shared_ptr<Tool> &tool);

private:
    QList<std::shared_ptr<Tool>> m_tools;
};

} // namespace varentek::lvx::lvxqueryapi
