#pragma once

// Helpers of the record tests: a fix-up that only carries a text, and
// the field ids that an encoded protocol record puts on the wire.

#include "foundation/records/location.h"
#include "foundation/records/noticefixup.h"
#include "tests/protocol/wire_test_support.h"

#include <QString>

#include <memory>
#include <set>
#include <string>

#include <thrift/protocol/TProtocolTypes.h>

namespace lvxtest::records {

class TextFixup : public norda::config_toolkit::ZvNoticeFixup
{
public:
    explicit TextFixup(QString text) : m_text(std::move(text)) {}
    void apply(std::unique_ptr<norda::config_toolkit::ZvLocation> &&) override {}
    QString description() const override { return m_text; }
    bool isEqual(const ZvNoticeFixup &other) const override { return other.description() == m_text; }

private:
    QString m_text;
};

// Another class with the same behaviour: equal texts, yet never equal.
class OtherTextFixup : public TextFixup
{
public:
    using TextFixup::TextFixup;
};

inline std::shared_ptr<norda::config_toolkit::ZvNoticeFixup> textFixup(const QString &text)
{
    return std::make_shared<TextFixup>(text);
}

// The ids of the top-level fields that the record writes, in wire order.
template <class Record>
std::set<int> sentFields(const Record &record)
{
    using namespace apache::thrift::protocol;
    lvx_protocol_test::Wire wire;
    wire.load(lvx_protocol_test::encode(record));
    std::set<int> ids;
    std::string name;
    wire.protocol->readStructBegin(name);
    for (;;) {
        TType type;
        int16_t id;
        wire.protocol->readFieldBegin(name, type, id);
        if (type == T_STOP)
            break;
        ids.insert(id);
        wire.protocol->skip(type);
        wire.protocol->readFieldEnd();
    }
    return ids;
}

// The record as the other end reads it from the wire.
template <class Record>
Record overTheWire(const Record &record)
{
    return lvx_protocol_test::decode<Record>(lvx_protocol_test::encode(record));
}

} // namespace lvxtest::records
