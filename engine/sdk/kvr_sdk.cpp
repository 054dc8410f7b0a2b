// The SDK classes' constructors, assignment operator and destructors, which
// carry their virtual tables. Compiled into the host program (which exports
// them); their concrete virtual functions are the engine library's.
#include "kvr_sdk.h"

namespace KVR
{

IQelBase::IQelBase() = default;
IQelBase::IQelBase(const IQelBase&) = default;

IQelBase& IQelBase::operator=(const IQelBase&)
{
    return *this;
}

IQelBase::~IQelBase() = default;

IQelPinCallback::IQelPinCallback() = default;
IQelPinCallback::IQelPinCallback(const IQelPinCallback&) = default;
IQelPinCallback::~IQelPinCallback() = default;

CQelStateCallback::CQelStateCallback() = default;
CQelStateCallback::CQelStateCallback(const CQelStateCallback&) = default;
CQelStateCallback::~CQelStateCallback() = default;

}  // namespace KVR
