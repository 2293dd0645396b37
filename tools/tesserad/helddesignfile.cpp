#include "tools/tesserad/helddesignfile.h"

#include "tools/tesserad/designxml.h"

namespace lvx::standin {

Result<DesignModel> HeldDesignFile::read()
{
    return hold(DesignFileStamp::takeNow(m_path));
}

std::optional<Result<DesignModel>> HeldDesignFile::readIfChanged()
{
    const DesignFileReading reading = DesignFileStamp::takeNow(m_path);
    if (reading.outcome == DesignFileReading::Outcome::Read && reading.stamp == m_held)
        return std::nullopt;
    return hold(reading);
}

Result<DesignModel> HeldDesignFile::readWithoutHolding() const
{
    return parse(DesignFileStamp::takeNow(m_path));
}

Result<DesignModel> HeldDesignFile::hold(const DesignFileReading& reading)
{
    m_held.reset();
    Result<DesignModel> design = parse(reading);
    if (design.ok())
        m_held = reading.stamp;
    return design;
}

Result<DesignModel> HeldDesignFile::parse(const DesignFileReading& reading) const
{
    if (reading.outcome != DesignFileReading::Outcome::Read)
        return Result<DesignModel>::failure(design_xml::unreadableText(m_path, reading.cause));
    return design_xml::parseFile(m_path, reading.bytes);
}

QString HeldDesignFile::changeOnDisk() const
{
    const DesignFileReading now = DesignFileStamp::takeNow(m_path);
    if (now.outcome == DesignFileReading::Outcome::Missing)
        return QStringLiteral("'%1' was deleted since it was read").arg(m_path);
    if (now.outcome != DesignFileReading::Outcome::Read || !m_held || !now.stamp.sameBytesAs(*m_held))
        return QStringLiteral("'%1' changed on disk since it was read").arg(m_path);
    return {};
}

QString HeldDesignFile::write(const DesignModel& model, const std::function<void()>& beforeCommit)
{
    const QByteArray text = design_xml::serialize(model);
    const QString error = design_xml::writeSerialized(m_path, text, beforeCommit);
    if (!error.isEmpty())
        return error;
    // Stamped with what was written: should another file take the path
    // before the look at its status, the hash still tells them apart.
    m_held = DesignFileStamp::of(m_path, text);
    return {};
}

} // namespace lvx::standin
