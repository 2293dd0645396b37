#pragma once

#include <QObject>

namespace norda::config_toolkit::parameters {

// The parameter objects by kind. The parameter view works on the service's
// parameter records; these classes give the meta-objects, the isModified
// signal and the casts that code addressing parameters as objects relies on.
class ZvParam : public QObject
{
    Q_OBJECT

public:
    explicit ZvParam(QObject* parent);
    ~ZvParam() override;

signals:
    void isModified();
};

class ZvParamBool : public ZvParam
{
    Q_OBJECT

public:
    explicit ZvParamBool(QObject* parent);
    ~ZvParamBool() override;
};

class ZvParamChoice : public ZvParam
{
    Q_OBJECT

public:
    explicit ZvParamChoice(QObject* parent);
    ~ZvParamChoice() override;
};

class ZvParamCustom : public ZvParam
{
    Q_OBJECT

public:
    explicit ZvParamCustom(QObject* parent);
    ~ZvParamCustom() override;
};

class ZvParamDoc : public ZvParam
{
    Q_OBJECT

public:
    explicit ZvParamDoc(QObject* parent);
    ~ZvParamDoc() override;
};

class ZvParamImage : public ZvParam
{
    Q_OBJECT

public:
    explicit ZvParamImage(QObject* parent);
    ~ZvParamImage() override;
};

class ZvParamRange : public ZvParam
{
    Q_OBJECT

public:
    explicit ZvParamRange(QObject* parent);
    ~ZvParamRange() override;
};

class ZvParamString : public ZvParam
{
    Q_OBJECT

public:
    explicit ZvParamString(QObject* parent);
    ~ZvParamString() override;
};

} // namespace norda::config_toolkit::parameters
