/*
 * Builds and destroys the parameter objects: each constructor only passes its parent up to
 * QObject, and each destructor is defaulted. A parent deletes the object along with itself; with a
 * null parent that stays the creator's duty. The destructors are virtual, so any kind can be
 * deleted through a ZvParam pointer.
 */
#include "gui/paramview/parameters.h"

namespace norda::config_toolkit::parameters {

ZvParam::ZvParam(QObject* parent)
    : QObject(parent)
{}

ZvParam::~ZvParam() = default;

ZvParamBool::ZvParamBool(QObject* parent)
    : ZvParam(parent)
{}

ZvParamBool::~ZvParamBool() = default;

ZvParamChoice::ZvParamChoice(QObject* parent)
    : ZvParam(parent)
{}

ZvParamChoice::~ZvParamChoice() = default;

ZvParamCustom::ZvParamCustom(QObject* parent)
    : ZvParam(parent)
{}

ZvParamCustom::~ZvParamCustom() = default;

ZvParamDoc::ZvParamDoc(QObject* parent)
    : ZvParam(parent)
{}

ZvParamDoc::~ZvParamDoc() = default;

ZvParamImage::ZvParamImage(QObject* parent)
    : ZvParam(parent)
{}

ZvParamImage::~ZvParamImage() = default;

ZvParamRange::ZvParamRange(QObject* parent)
    : ZvParam(parent)
{}

ZvParamRange::~ZvParamRange() = default;

ZvParamString::ZvParamString(QObject* parent)
    : ZvParam(parent)
{}

ZvParamString::~ZvParamString() = default;

} // namespace norda::config_toolkit::parameters
