#include "designfixture.h"

#include <QFile>

namespace lvxtest::design {

using norda::config_toolkit::ZvDesignFileManager;

StandinDesignTest::StandinDesignTest()
{
    m_home.useSettingsFile();
    m_registries = std::make_unique<lvxtest::ScopedPackRegistryDirs>(m_home.filePath("user"), m_home.filePath("all"));
    m_standin = std::make_unique<lvxtest::server_client::StandinServerScope>(m_home.path().toStdString());
    m_library = m_home.filePath("libs/db/devicesupport.xml");
    lvxtest::writeTextFile(m_library, "<DeviceSupportLibrary displayName=\"Db\"/>");
    lvxtest::writeTextFile(m_home.filePath("libs/db/version.xml"), "<version>2.0</version>");
    m_binding = std::make_unique<ScopedDesignBinding>(
        QStringList{"prog", QString("@TEST_TOOLS_DIR=") + LVX_STANDIN_TOOLS_DIR, "--library", m_library});
    // A fault script inherited from the environment would make servers fail in tests that did not
    // ask for it.
    m_faults.unset("LVX_STANDIN_FAULTS");
}

std::unique_ptr<ZvDesignFileManager>
StandinDesignTest::makeManager(const std::optional<norda::config_toolkit::ZvExpectedDevices> &expected,
                               bool acquireEditPermission)
{
    prompts = new RecordingPrompts;
    return std::make_unique<ZvDesignFileManager>(expected, prompts, new QUndoStack, nullptr, acquireEditPermission);
}

void StandinDesignTest::writeDesign(const QString &path, const QStringList &partNumbers, int formatVersion) const
{
    QByteArray text = "<design formatVersion=\"" + QByteArray::number(formatVersion) + "\">\n  <devices>\n";
    // The first part number becomes the mcu and later ones coprocessors, so {"MCU-1", "CO-2"}
    // gives device0 and device1.
    for (int i = 0; i < partNumbers.size(); ++i) {
        text += "    <device id=\"device" + QByteArray::number(i) + "\" mpn=\"" + partNumbers[i].toUtf8()
                + "\" category=\"" + (i == 0 ? "mcu" : "coprocessor") + "\"/>\n";
    }
    text += "  </devices>\n  <personalities/>\n</design>\n";
    lvxtest::writeTextFile(path, text);
}

QString StandinDesignTest::readFile(const QString &path) const
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

} // namespace lvxtest::design
