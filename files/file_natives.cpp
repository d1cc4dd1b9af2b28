// The natives of nuv.io.File: drives and volumes, Windows attributes as the
// framework's permission-and-flag bits, the Users grant, and the link and
// owner questions this platform answers in the negative. None throws.
#include <jni.h>

#include "bridge/java_strings.h"
#include "bridge/native_frame.h"
#include "files/file_info.h"
#include "files/tfile.h"

namespace {

// The String for a UTF-8 result; null when there is none.
jstring string_result(object_access& frame, bool ok, const tutf_buffer& text)
{
    if (!ok)
        return nullptr;
    return new_java_string(frame, text_view(text.text(), static_cast<int32_t>(text.length())));
}

} // namespace

extern "C" {

JNIEXPORT jstring JNICALL Java_nuv_io_File_getVolumes(JNIEnv* env, jobject self)
{
    instance_frame frame(env, self);
    // The volumes do not depend on a path, so the file object gets an empty one.
    tfile file(text_view(""));
    tutf_buffer roots;
    // The buffer goes in by reference, so string_result sees what listRoots wrote, in whatever
    // order the arguments are evaluated. The other natives that return text rely on the same.
    return string_result(frame, file.listRoots(roots), roots);
}

JNIEXPORT jstring JNICALL Java_nuv_io_File_getVolumeProperties(JNIEnv* env, jobject self, jstring path)
{
    instance_frame frame(env, self);
    java_string_text text(frame, path);
    // A failed conversion ends the call before a file object is made from the text. Each native
    // here that takes a path does this and answers null, 0 or false.
    if (text.failed)
        return nullptr;
    tfile file(text.view());
    tutf_buffer properties;
    return string_result(frame, file.getVolumeProperties(properties), properties);
}

JNIEXPORT jint JNICALL Java_nuv_io_File_getVolumeFlags(JNIEnv* env, jobject self, jstring path)
{
    instance_frame frame(env, self);
    java_string_text text(frame, path);
    // The 0 returned here looks the same to the caller as a volume without flags.
    if (text.failed)
        return 0;
    tfile file(text.view());
    return file.getVolumeFlags();
}

JNIEXPORT jint JNICALL Java_nuv_io_File_getSupportedPermissionsAndFlags(JNIEnv* env, jobject self)
{
    instance_frame frame(env, self);
    tfile file(text_view(""));
    // Asks with all 32 bits set, so that the request itself masks out no supported bit.
    return static_cast<jint>(file.getSetPermissionsAndFlags(permissions_supported, 0xFFFFFFFFu, 0));
}

JNIEXPORT jboolean JNICALL Java_nuv_io_File_isSymbolicLink(JNIEnv* env, jobject self, jstring path)
{
    instance_frame frame(env, self);
    java_string_text text(frame, path);
    if (text.failed)
        return JNI_FALSE;
    tfile file(text.view());
    // info_flags_of does not set info_symbolic_link, so attributes passed through it alone always
    // answer false here.
    return (file.getInfo() & info_symbolic_link) ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jint JNICALL Java_nuv_io_File_getSetPermissionsAndFlags(JNIEnv* env, jobject self, jstring path,
                                                                  jboolean get, jint flags, jint clearFlags)
{
    instance_frame frame(env, self);
    java_string_text text(frame, path);
    if (text.failed)
        return 0;
    tfile file(text.view());
    // The casts keep the bit patterns: Java has no unsigned int, so a value with the top bit set
    // arrives negative and turns back into the same 32 bits. The result goes back the same way.
    return static_cast<jint>(file.getSetPermissionsAndFlags(get ? permissions_read : permissions_set,
                                                            static_cast<uint32_t>(flags),
                                                            static_cast<uint32_t>(clearFlags)));
}

JNIEXPORT jstring JNICALL Java_nuv_io_File_getLinkTarget(JNIEnv* env, jobject self, jstring path)
{
    instance_frame frame(env, self);
    java_string_text text(frame, path);
    if (text.failed)
        return nullptr;
    tfile file(text.view());
    tutf_buffer link;
    return string_result(frame, file.getLinkTarget(link), link);
}

JNIEXPORT jstring JNICALL Java_nuv_io_File_getOwnerOrGroup(JNIEnv* env, jobject self, jstring path,
                                                           jboolean group)
{
    instance_frame frame(env, self);
    java_string_text text(frame, path);
    if (text.failed)
        return nullptr;
    tfile file(text.view());
    tutf_buffer name;
    // Any nonzero jboolean asks for the group, zero for the owner.
    return string_result(frame, file.getOwnerOrGroup(name, group != JNI_FALSE), name);
}

// Converts path, owner and group in turn and stops at the first that fails, so chown is reached
// only with all three texts. The text objects stay in scope until it has returned, because it is
// given views of them.
JNIEXPORT jboolean JNICALL Java_nuv_io_File_chown(JNIEnv* env, jobject self, jstring path, jstring owner,
                                                  jstring group)
{
    instance_frame frame(env, self);
    java_string_text text(frame, path);
    if (text.failed)
        return JNI_FALSE;
    java_string_text owner_text(frame, owner);
    if (owner_text.failed)
        return JNI_FALSE;
    java_string_text group_text(frame, group);
    if (group_text.failed)
        return JNI_FALSE;
    tfile file(text.view());
    return file.chown(owner_text.view(), group_text.view()) ? JNI_TRUE : JNI_FALSE;
}

// The file object stands for path, the link to be made, and target is only handed on as text.
// Swapping the two would ask for a link in the other direction. Both conversions must succeed
// before anything is tried.
JNIEXPORT jboolean JNICALL Java_nuv_io_File_createSymbolicLink(JNIEnv* env, jobject self, jstring path,
                                                               jstring target)
{
    instance_frame frame(env, self);
    java_string_text text(frame, path);
    if (text.failed)
        return JNI_FALSE;
    java_string_text target_text(frame, target);
    if (target_text.failed)
        return JNI_FALSE;
    tfile file(text.view());
    return file.createSymbolicLink(target_text.view()) ? JNI_TRUE : JNI_FALSE;
}

}
