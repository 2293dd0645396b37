/*
 * Writes small XML description files into a temporary tree, so that a test can put together a
 * device-support library folder by folder. Each method adds one kind of file under the folder it
 * is given, and a device or module comes from several calls, or one combined call, on the same
 * folder. Names and values go into the XML as they are, without escaping, so characters such as &
 * or a double quote must be escaped by the caller.
 */
#pragma once

// Device-support library folders written by hand for the catalog tests.

#include "support/foundation/temptree.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace devicedbtest {

class CatalogTestLibrary
{
public:
    using Pairs = QList<std::pair<QString, QString>>;

    const lvx_test::TempTree &tree() const { return m_tree; }
    QString path(const QString &relative = QString()) const { return m_tree.path(relative); }

    // The flag is the literal text of the part element. family() passes false and partInfo()
    // passes true, and both write the same info.xml, so one folder takes one of them.
    void info(const QString &folder, const QByteArray &partFlag) const
    {
        m_tree.writeFile(folder + QStringLiteral("/info.xml"), "<info><part>" + partFlag + "</part></info>");
    }
    void family(const QString &folder) const { info(folder, "false"); }
    void partInfo(const QString &folder) const { info(folder, "true"); }

    void studio(const QString &folder, const Pairs &parameters = {}, const QByteArray &more = {}) const
    {
        // The Parameters element is left out when the list is empty. The extra text goes in
        // unchanged just before the closing tag, so it must be well-formed XML by itself.
        QByteArray text = "<View xmlns=\"http://www.varentek.com/xsd/zvstudioview_v2\">";
        if (!parameters.isEmpty()) {
            text += "<Parameters>";
            for (const auto &[name, value] : parameters)
                text += "<Param name=\"" + name.toUtf8() + "\" value=\"" + value.toUtf8() + "\"/>";
            text += "</Parameters>";
        }
        m_tree.writeFile(folder + QStringLiteral("/studio/view.xml"), text + more + "</View>");
    }
    void hobto(const QString &folder) const
    {
        m_tree.writeFile(folder + QStringLiteral("/hobto/view.xml"),
                         "<Files xmlns=\"http://www.varentek.com/xsd/zvhobtoviewdie_v2\" xml_version=\"2\"/>");
    }
    void qspi(const QString &folder) const
    {
        m_tree.writeFile(folder + QStringLiteral("/qspi/view.xml"), "<View/>");
    }
    // Components as (name, part number) pairs.
    void module(const QString &folder, const QString &name, const Pairs &components,
                const Pairs &parameters = {}) const
    {
        // Parameters come before the Module element and its components, and are left out when
        // there are none. Package, layout and grid size are fixed, so tests vary only names,
        // components and parameters.
        QByteArray text = "<View xmlns=\"http://www.varentek.com/xsd/zvmoduleview_v1\">";
        if (!parameters.isEmpty()) {
            text += "<Parameters>";
            for (const auto &[parameter, value] : parameters)
                text += "<Param name=\"" + parameter.toUtf8() + "\" value=\"" + value.toUtf8() + "\"/>";
            text += "</Parameters>";
        }
        text += "<Module name=\"" + name.toUtf8() + "\" package=\"P\" layout=\"GRID\" x=\"1\" y=\"1\">";
        for (const auto &[component, partNumber] : components)
            text += "<Component name=\"" + component.toUtf8() + "\" partNumber=\"" + partNumber.toUtf8() + "\"/>";
        m_tree.writeFile(folder + QStringLiteral("/module/view.xml"), text + "</Module></View>");
    }
    // A visible device: family info, part info, studio and hobto views.
    void device(const QString &folder, const Pairs &parameters = {{QStringLiteral("PartAvailability"),
                                                                    QStringLiteral("Production")}}) const
    {
        // Writes info.xml marked as a part, then the studio and hobto views in the same folder.
        // The info of the enclosing family folder takes a separate call to family(). Passing an
        // empty parameter list drops the default PartAvailability of Production.
        partInfo(folder);
        studio(folder, parameters);
        hobto(folder);
    }

private:
    lvx_test::TempTree m_tree;
};

} // namespace devicedbtest
