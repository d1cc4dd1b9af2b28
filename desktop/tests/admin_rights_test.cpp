// nativeProgramHasAdminRights asks about the calling thread's token: a token
// that holds Administrators only as a deny-only group (a standard user's
// view; Users stays) is no administrator.
#include <gtest/gtest.h>

#include <jni.h>
#include <windows.h>

#include "core/twin32.h"
#include "core/unique_win32.h"

extern "C" jboolean JNICALL Java_nuv_sys_registry_Registry_nativeProgramHasAdminRights(JNIEnv*, jclass);

namespace {

unique_sid builtin_alias(DWORD rid)
{
    SID_IDENTIFIER_AUTHORITY nt_authority = SECURITY_NT_AUTHORITY;
    unique_sid sid;
    if (!AllocateAndInitializeSid(&nt_authority, 2, SECURITY_BUILTIN_DOMAIN_RID, rid, 0, 0, 0, 0, 0, 0,
                                  sid.out()))
        return unique_sid();
    return sid;
}

// Whether the calling thread's token (impersonated or not) holds the alias.
int member_of(DWORD rid)
{
    unique_sid sid = builtin_alias(rid);
    BOOL member = FALSE;
    if (!sid || !CheckTokenMembership(nullptr, sid.get(), &member))
        return -1;
    return member ? 1 : 0;
}

bool native_answer()
{
    return Java_nuv_sys_registry_Registry_nativeProgramHasAdminRights(nullptr, nullptr) == JNI_TRUE;
}

// The process token with Administrators made deny-only, as an impersonation token.
thandle restricted_token()
{
    unique_sid admins = builtin_alias(DOMAIN_ALIAS_RID_ADMINS);
    HANDLE process_token = nullptr;
    if (!admins || !OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY, &process_token))
        return thandle();
    thandle own(process_token);
    SID_AND_ATTRIBUTES deny = {admins.get(), 0};
    HANDLE restricted = nullptr;
    if (!CreateRestrictedToken(own.get(), 0, 1, &deny, 0, nullptr, 0, nullptr, &restricted))
        return thandle();
    thandle primary(restricted);
    HANDLE impersonation = nullptr;
    if (!DuplicateTokenEx(primary.get(), TOKEN_IMPERSONATE | TOKEN_QUERY, nullptr, SecurityImpersonation,
                          TokenImpersonation, &impersonation))
        return thandle();
    return thandle(impersonation);
}

} // namespace

TEST(AdminRights, RestrictedTokenIsNoAdministrator)
{
    int admin = member_of(DOMAIN_ALIAS_RID_ADMINS);
    ASSERT_NE(-1, admin);
    EXPECT_EQ(admin == 1, native_answer());

    thandle token = restricted_token();
    ASSERT_TRUE(token.valid()) << "error " << GetLastError();
    ASSERT_TRUE(SetThreadToken(nullptr, token.get())) << "error " << GetLastError();
    int admin_restricted = member_of(DOMAIN_ALIAS_RID_ADMINS);
    int user_restricted = member_of(DOMAIN_ALIAS_RID_USERS);
    bool answer_restricted = native_answer();
    RevertToSelf();

    EXPECT_EQ(0, admin_restricted);
    EXPECT_EQ(1, user_restricted);  // the Users alias alone makes no administrator
    EXPECT_FALSE(answer_restricted);
    // Back on the process token: the unrestricted answer again.
    EXPECT_EQ(admin == 1, native_answer());
}
