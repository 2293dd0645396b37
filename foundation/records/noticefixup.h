#pragma once

#include <QString>

#include <memory>

namespace norda::config_toolkit {

class ZvLocation;

// A repair that a notice offers. The design-file manager implements it.
class ZvNoticeFixup
{
public:
    // Carries the fix-up out on the open design for the notice's location, as
    // one undoable step; a failure is reported to the user by the fix-up
    // itself. It may take the location over.
    virtual void apply(std::unique_ptr<ZvLocation> &&location) = 0;
    // The one-line text of the fix-up.
    virtual QString description() const = 0;
    virtual ~ZvNoticeFixup() = default;
    // Given a fix-up of the same class: true when it carries the same fix.
    virtual bool isEqual(const ZvNoticeFixup &other) const = 0;

protected:
    ZvNoticeFixup() = default;
    ZvNoticeFixup(const ZvNoticeFixup &) = default;
    ZvNoticeFixup &operator=(const ZvNoticeFixup &) = default;
};

// Equal when both are of the same most-derived class and the left one says
// it carries the same fix as the right one.
bool operator==(const ZvNoticeFixup &left, const ZvNoticeFixup &right);

} // namespace norda::config_toolkit
