#pragma once

// Devices over hand-written view chains: a family folder "fam" and device
// folders "fam/<name>", each possibly with studio and hobto views.

#include "devicedb/catalog/dcdevice.h"
#include "devicedb/views/hobtoview.h"
#include "devicedb/views/studioview.h"
#include "support/foundation/temptree.h"

#include <QByteArray>
#include <QDir>
#include <QString>

#include <map>
#include <memory>
#include <vector>

namespace devicedbtest {

class DeviceChain
{
public:
    // "<folder>/studio/view.xml" with the children.
    void studio(const QString &folder, const QByteArray &children) const
    {
        tree.writeFile(folder + QStringLiteral("/studio/view.xml"),
                       "<View xmlns=\"http://www.varentek.com/xsd/zvstudioview_v2\">" + children + "</View>");
    }
    // "<folder>/hobto/view.xml" with the children.
    void hobto(const QString &folder, const QByteArray &children) const
    {
        tree.writeFile(folder + QStringLiteral("/hobto/view.xml"),
                       "<View xmlns=\"http://www.varentek.com/xsd/zvhobtoview_v1\">" + children + "</View>");
    }
    // A file of a view folder ("<folder>/<kind>/<name>").
    QString file(const QString &relative, const QByteArray &content) const { return tree.writeFile(relative, content); }

    // The device "fam/<name>" over the views of its folder and of "fam"; the
    // family's views are made once and shared.
    norda::config_toolkit::devicedb::ZvDcDevice &device(const QString &name)
    {
        using namespace norda::config_toolkit::devicedb;
        auto *studioParent = studioView(QStringLiteral("fam"), nullptr);
        auto *hobtoParent = hobtoView(QStringLiteral("fam"), nullptr);
        const QString folder = QStringLiteral("fam/") + name;
        auto *studio = studioView(folder, studioParent);
        auto *hobto = hobtoView(folder, hobtoParent);
        m_devices.push_back(std::make_unique<ZvDcDevice>(name, QDir(tree.path(folder)), studio ? studio : studioParent,
                                                         hobto ? hobto : hobtoParent));
        return *m_devices.back();
    }

    lvx_test::TempTree tree;

private:
    template<typename View, typename Make>
    View *view(std::map<QString, std::unique_ptr<View>> &views, const QString &folder, Make make)
    {
        auto found = views.find(folder);
        if (found == views.end())
            found = views.emplace(folder, make()).first;
        return found->second.get();
    }
    norda::config_toolkit::devicedb::viewstudio::ZvStudioView *
    studioView(const QString &folder, norda::config_toolkit::devicedb::viewstudio::ZvStudioView *parent)
    {
        return view(m_studioViews, folder, [&] {
            return norda::config_toolkit::devicedb::viewstudio::makeStudioView(tree.path(folder), parent, tree.path(),
                                                                               false);
        });
    }
    norda::config_toolkit::devicedb::viewhobto::ZvHobtoView *
    hobtoView(const QString &folder, norda::config_toolkit::devicedb::viewhobto::ZvHobtoView *parent)
    {
        return view(m_hobtoViews, folder, [&] {
            return norda::config_toolkit::devicedb::viewhobto::makeHobtoView(tree.path(folder), parent, false);
        });
    }

    std::map<QString, std::unique_ptr<norda::config_toolkit::devicedb::viewstudio::ZvStudioView>> m_studioViews;
    std::map<QString, std::unique_ptr<norda::config_toolkit::devicedb::viewhobto::ZvHobtoView>> m_hobtoViews;
    // After the views, so that the devices go first.
    std::vector<std::unique_ptr<norda::config_toolkit::devicedb::ZvDcDevice>> m_devices;
};

} // namespace devicedbtest
