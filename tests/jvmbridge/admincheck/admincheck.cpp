// Prints 1 when CheckTokenMembership finds the calling process in the
// built-in Administrators alias, 0 when not, -1 when the question fails.
#include <windows.h>
#include <cstdio>

int main()
{
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID admins = nullptr;
    if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS,
                                  0, 0, 0, 0, 0, 0, &admins)) {
        std::puts("-1");
        return 0;
    }
    BOOL member = FALSE;
    BOOL ok = CheckTokenMembership(nullptr, admins, &member);
    FreeSid(admins);
    std::puts(!ok ? "-1" : member ? "1" : "0");
    return 0;
}
