// Takes down the launcher's splash window from the application's process:
// the two meet only through the window class name.
#include <windows.h>
#include <jni.h>

extern "C" JNIEXPORT jboolean JNICALL Java_nuv_fx_gui_NativeWindowSurface_clearSplashScreen(JNIEnv*,
                                                                                          jclass)
{
    HWND splash = FindWindowW(L"NUV_SPLASH", nullptr);
    if (!splash) {
        DWORD code = GetLastError();
        if (code == ERROR_CALL_NOT_IMPLEMENTED)
            splash = FindWindowA("NUV_SPLASH", nullptr);
        else
            SetLastError(code);
    }
    if (!splash)
        return JNI_FALSE;
    // The splash thread leaves its message loop and destroys the window.
    return PostMessageA(splash, WM_QUIT, 0, 0) ? JNI_TRUE : JNI_FALSE;
}
