// A rapi.dll that lacks most entries: the library must refuse it as a whole.
#include <windows.h>

extern "C" {

__declspec(dllexport) HRESULT WINAPI CeRapiInit(void)
{
    return S_OK;
}

__declspec(dllexport) HRESULT WINAPI CeRapiUninit(void)
{
    return S_OK;
}

}
