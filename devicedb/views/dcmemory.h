#pragma once

#include "devicedb/catalog/dcpart.h"

#include <QString>

#include <optional>

namespace norda::config_toolkit::devicedb {

namespace viewqspi {
class ZvQspiView;
}

// An external memory part: a part folder with a qspi view. It has no
// parameters, so it is always offered.
class ZvDcMemory : public ZvDcPart
{
public:
    // The view belongs to the catalog and must outlive the part.
    ZvDcMemory(QString name, const QDir &dir, viewqspi::ZvQspiView *qspiView);

    viewqspi::ZvQspiView *qspiView() const { return m_qspiView; }

    bool isVisible() const override;
    bool isObsolete() const override;
    QString nextBestAlternativePart() const override;

    // The view.xml of the first view along the qspi chain that has one, or
    // empty; found once and kept.
    QString viewXmlPath();

private:
    viewqspi::ZvQspiView *m_qspiView;
    std::optional<QString> m_viewXmlPath;
};

} // namespace norda::config_toolkit::devicedb
