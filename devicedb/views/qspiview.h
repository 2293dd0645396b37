#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace norda::config_toolkit::devicedb::viewqspi {

// The qspi folder of an external memory part. Its view.xml is located, never
// read, so the view holds nothing but its place in the chain.
class ZvQspiView
{
public:
    ZvQspiView(QString viewFolder, ZvQspiView *parent);
    ZvQspiView(const ZvQspiView &) = delete;
    ZvQspiView &operator=(const ZvQspiView &) = delete;

    const QString &viewFolder() const { return m_viewFolder; }
    ZvQspiView *parentView() const { return m_parent; }

private:
    QString m_viewFolder;
    ZvQspiView *m_parent;
};

// The part's qspi view (the newest "qspi" or "qspi_1.x" folder holding a
// view.xml), or null.
std::unique_ptr<ZvQspiView> makeQspiView(const QString &partFolder, ZvQspiView *parent);

// "<folder>/view.xml" when that entry is a regular file.
std::optional<QString> qspiViewXmlPath(const QString &viewFolder);

} // namespace norda::config_toolkit::devicedb::viewqspi
