/*
 * Holds one location and, by value, the subtree below it, so copying a record copies its whole
 * tree. Records come from the constructor or fromRpc and are then only read or assigned as a
 * whole.
 */
#pragma once

#include "foundation/records/protocolrecords.h"

#include <QString>

#include <vector>

namespace norda::config_toolkit {

// A location of a device as the editors see it: a tree node without the
// device id.
class ZvLocationRecord
{
public:
    // 0 when the server gave none, 1 static, 2 dynamic.
    enum DisplayMode { NoDisplayMode = 0, StaticDisplay = 1, DynamicDisplay = 2 };

    ZvLocationRecord() = default;
    ZvLocationRecord(QString id, QString displayName, std::vector<ZvLocationRecord> children, QString displayPath,
                     int idx, int maxIdx, QString type, QString categoryName, int displayMode);

    static ZvLocationRecord fromRpc(const ::norda::config_hw::rpcapi::LocationInfo &location);

    // The text accessors return references into the record, which must outlive their use.
    const QString &id() const { return m_id; }
    const QString &displayName() const { return m_displayName; }
    // Returns a copy of the whole subtree on each call. Keep it in a variable: begin() and end()
    // taken from two calls would belong to different vectors.
    std::vector<ZvLocationRecord> children() const { return m_children; }
    const QString &displayPath() const { return m_displayPath; }
    const QString &categoryName() const { return m_categoryName; }
    int displayMode() const { return m_displayMode; }
    int idx() const { return m_idx; }
    int maxIdx() const { return m_maxIdx; }
    const QString &type() const { return m_type; }

    // Compares every field, and the children recursively and in order.
    friend bool operator==(const ZvLocationRecord &, const ZvLocationRecord &) = default;

private:
    QString m_id;
    QString m_displayName;
    std::vector<ZvLocationRecord> m_children;
    QString m_displayPath;
    QString m_categoryName;
    int m_displayMode = NoDisplayMode;
    int m_idx = 0;
    int m_maxIdx = 0;
    QString m_type;
};

} // namespace norda::config_toolkit
