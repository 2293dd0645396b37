#pragma once

#include <QString>
#include <QStringList>

namespace varentek::lvx::lvxqueryapi {

class QueryAPIErrorList;

// Device database and device-support libraries named directly, by the
// command line ("--library"/"-l"), by LVX_DEVICE_LIBRARY_PATHS or by a
// design's library hints, instead of being searched for. Each entry is the
// path of a marker file inside one library.
class DevicePathsOverrider
{
public:
    // What a marker file makes of its library.
    enum FileKind : int {
        InvalidFile = 0,       // missing, unreadable or of a wrong type
        OtherPropsFile = 1,    // a props.json that marks nothing
        DeviceSupportFile = 2, // devicesupport.xml: device database and library
        DeviceDbProps = 3,     // props.json with "devicedb": true
        LibraryProps = 4,      // props.json with "configurator_support" on
    };

    enum State : int {
        NotProcessed = 0,
        Processed = 1,
        ProcessedWithError = 2,
    };

    // Reads the library option from `args` (the program name included), or
    // the variable without it; may run once only (std::logic_error after).
    bool processArgs(const QStringList &args, QueryAPIErrorList &errors);
    // Reads the library hints of a design, unless the libraries are already
    // overridden or the design was read last.
    bool processDesign(const QString &designPath, QueryAPIErrorList &errors);
    // The same for the design after "--design"/"-d". Not for a command line
    // where "-d" means something else.
    bool processDesignArgs(const QStringList &args, QueryAPIErrorList &errors);

    bool isOverridden() const { return m_librariesOverridden || m_designHintsFound; }
    QString deviceDbDir() const { return m_deviceDbDir; }
    QStringList libraryDirs() const { return m_libraryDirs; }
    bool librariesOverridden() const { return m_librariesOverridden; }
    bool designHintsFound() const { return m_designHintsFound; }
    QString lastDesignPath() const { return m_lastDesignPath; }
    int state() const { return m_state; }

    // The kind of one entry (absolute, or relative to the current folder);
    // problems are listed in `errors`, naming the entry as written.
    static FileKind classifyLibraryFile(const QString &entry, QueryAPIErrorList &errors);
    // The design's "device_library_hint_path" entries, each made absolute
    // against the design's folder; empty when anything fails.
    static QStringList readDesignLibraryHints(const QString &designPath);

private:
    bool classifyLibraries(const QStringList &entries, QueryAPIErrorList &errors);
    bool applyDesignHints(const QString &designPath, QueryAPIErrorList &errors);

    QString m_deviceDbDir;
    QStringList m_libraryDirs;
    bool m_librariesOverridden = false;
    bool m_designHintsFound = false;
    QString m_lastDesignPath;
    int m_state = NotProcessed;
};

} // namespace varentek::lvx::lvxqueryapi
