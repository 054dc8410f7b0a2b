// The concrete virtual functions of the SDK classes (kvr_sdk.h).
#include "kvr_sdk.h"

namespace KVR
{

int32_t IQelBase::GetInterfaceVersion() const
{
    return KVR_SDK_INTERFACE_VERSION;
}

int32_t IQelPinCallback::OnPinData(IQelPin*, uint64_t)
{
    return KVR_OK;
}

int32_t CQelStateCallback::AddRef()
{
    return 1;
}

int32_t CQelStateCallback::Release()
{
    return 1;
}

int32_t CQelStateCallback::OnPinConnected(IQelPin*, QEL_MEDIA_TYPE)
{
    return KVR_OK;
}

int32_t CQelStateCallback::OnPinDisconnected(IQelPin*)
{
    return KVR_OK;
}

}  // namespace KVR
