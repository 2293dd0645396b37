#pragma once

#include <QString>

namespace lvx::standin {

// Tells the server when the design's name changes in its folder (the file
// deleted, renamed away or replaced), so that a server without clients gives
// up a design whose file is gone at once instead of after its idle time: a
// new design may be created at that path meanwhile.
class DesignFileWatch
{
public:
    explicit DesignFileWatch(const QString& designPath);
    ~DesignFileWatch();
    DesignFileWatch(const DesignFileWatch&) = delete;
    DesignFileWatch& operator=(const DesignFileWatch&) = delete;

    // Readable after a change in the design's folder; -1 when the folder
    // cannot be watched (the server then ends after its idle time as before).
    int fd() const { return m_fd; }
    // Reads the pending changes, so that the descriptor waits for new ones.
    void drain() const;
    // Whether nothing is at the design's path any more.
    bool designGone() const;

private:
    QByteArray m_designPath;
    int m_fd = -1;
};

} // namespace lvx::standin
