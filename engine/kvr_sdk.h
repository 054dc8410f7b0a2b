// SDK base classes of the Kelvanor engine for code that implements engine
// callbacks in C++. They hold no data: constructors only install the
// virtual table. Host programs export their constructors, assignment
// operator and virtual tables (sdk/kvr_sdk.cpp, compiled into the program);
// their concrete virtual functions live in the engine library and their
// abstract ones resolve to the pure-call handler.
#ifndef KELVANOR_ENGINE_KVR_SDK_H
#define KELVANOR_ENGINE_KVR_SDK_H

#include "kvr.h"

namespace KVR
{

// Version of this SDK interface, as IQelBase::GetInterfaceVersion reports it.
enum : int32_t
{
    KVR_SDK_INTERFACE_VERSION = 0x00010002
};

class IQelBase
{
public:
    IQelBase();
    IQelBase(const IQelBase& other);
    // The one assignment operator of the three classes: they hold no data,
    // so assigning any of them is this one; it returns the object.
    IQelBase& operator=(const IQelBase& other);
    virtual ~IQelBase();

    virtual int32_t AddRef() = 0;
    virtual int32_t Release() = 0;
    virtual int32_t GetInterfaceVersion() const;
};

class IQelPinCallback : public IQelBase
{
public:
    IQelPinCallback();
    IQelPinCallback(const IQelPinCallback& other);
    // Assigns through IQelBase::operator=, the one that does the work.
    IQelPinCallback& operator=(const IQelPinCallback& other) = default;
    ~IQelPinCallback() override;

    virtual int32_t OnPinConnected(IQelPin* pin, QEL_MEDIA_TYPE type) = 0;
    virtual int32_t OnPinDisconnected(IQelPin* pin) = 0;
    // Bytes that passed the pin since the last call; the default ignores them.
    virtual int32_t OnPinData(IQelPin* pin, uint64_t bytes);
};

class CQelStateCallback : public IQelPinCallback
{
public:
    CQelStateCallback();
    CQelStateCallback(const CQelStateCallback& other);
    CQelStateCallback& operator=(const CQelStateCallback& other) = default;
    ~CQelStateCallback() override;

    // Objects of this class are not counted: both report one reference.
    int32_t AddRef() override;
    int32_t Release() override;
    int32_t OnPinConnected(IQelPin* pin, QEL_MEDIA_TYPE type) override;
    int32_t OnPinDisconnected(IQelPin* pin) override;
    virtual int32_t OnStateChanged(QEL_HANDLE unit, int32_t state) = 0;
};

}  // namespace KVR

#endif
