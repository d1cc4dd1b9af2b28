// Platform queries: is the library usable, which Windows family runs us,
// and does the process hold administrator rights.
#include <windows.h>
#include <jni.h>

extern "C" {

JNIEXPORT jint JNICALL Java_nuv_sys_Vm_testDll(JNIEnv*, jclass)
{
    return 139;
}

JNIEXPORT jint JNICALL Java_nuv_sys_registry_Registry_initializeNative(JNIEnv*, jclass)
{
    return 1;
}

JNIEXPORT jint JNICALL Java_nuv_sys_registry_Registry_nativeGetPlatform(JNIEnv*, jclass)
{
    OSVERSIONINFOA info = {};
    // The size field must be set before the call, or GetVersionExA refuses the structure. 148 is
    // five 4-byte fields plus the 128-character service pack text.
    info.dwOSVersionInfoSize = 148;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (!GetVersionExA(&info))
        return -1;
#pragma GCC diagnostic pop
    return static_cast<jint>(info.dwPlatformId);
}

JNIEXPORT jboolean JNICALL Java_nuv_sys_registry_Registry_nativeProgramHasAdminRights(JNIEnv*, jclass)
{
    SID_IDENTIFIER_AUTHORITY nt_authority = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    if (!AllocateAndInitializeSid(&nt_authority, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                  DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &administrators))
        return JNI_FALSE;
    BOOL member = FALSE;
    // A null token means the calling thread's own: its impersonation token if it has one,
    // otherwise one made from the process token. Administrators present only as deny-only does not
    // count as membership. A failed check is answered as no.
    if (!CheckTokenMembership(nullptr, administrators, &member))
        member = FALSE;
    // The SID was allocated by the system call above, so it is given back here, once the check no
    // longer needs it.
    FreeSid(administrators);
    return member == 1 ? JNI_TRUE : JNI_FALSE;
}

}
