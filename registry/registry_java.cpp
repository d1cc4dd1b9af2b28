/*
 * Translates between Java objects and the native registry model in both directions. One way, the
 * fields of a key object are read and handed to the local or the remote key factory; the other
 * way, a value already read is written into an object's name field and then into the field that
 * suits its kind. Fields are addressed by a descriptor of name and type, and local references made
 * on the way are dropped as soon as they have been used.
 */
#include "registry/registry_java.h"

#include <memory>

#include "bridge/java_exceptions.h"
#include "bridge/java_field_method.h"
#include "bridge/java_strings.h"

namespace {

// The view borrows the buffer's characters, so the buffer must outlive it and stay unchanged
// meanwhile.
text_view view_of(const tutf_buffer& buffer)
{
    return text_view(buffer.text(), static_cast<int32_t>(buffer.length()));
}

bool read_flag(java_object& access, const char* descriptor)
{
    java_field_method field(access, descriptor);
    return field.read().as_bool();
}

// A Java object made here and stored in a field: its local reference is
// dropped at once, so a caller in a loop keeps few of them.
void store_and_drop(java_object& target, const char* descriptor, java_object& maker, jobject made)
{
    java_field_method field(target, descriptor);
    field.write(made);
    maker.delete_local_ref(made);
}

} // namespace

// The caller owns the key returned and deletes it.
tregistry_key* registry_key_from_java(java_object& access)
{
    java_field_method path_field(access, "path:$");
    auto path = static_cast<jstring>(path_field.read().as_object());
    java_field_method root_field(access, "root:I");
    int32_t root = root_field.read().as_int();
    bool full_access = read_flag(access, "fullAccess:Z");
    bool create = read_flag(access, "createIfDoesntExist:Z");
    bool remote = read_flag(access, "isRemote:Z");
    java_string_text text(access, path);
    // Dropped only now, after text has been built from it; the factories below work from text
    // alone.
    access.delete_local_ref(path);
    // A path that could not be read is not the root's empty path.
    if (text.failed || exception_pending(access))
        return nullptr;
    return remote ? create_remote_key(root, text.view(), full_access, create)
                  : create_local_key(root, text.view(), full_access, create);
}

bool registry_value_to_java(java_object& access, jobject target, jstring name,
                            const registry_value& value)
{
    if (!target)
        return false;
    std::unique_ptr<java_object> object(access.wrap_object(target));
    if (!object)
        return false;
    // A name given by the caller is stored but its reference is left alone, as it is the caller's.
    // Only a string made here is dropped.
    if (name) {
        java_field_method field(*object, "name:$");
        field.write(static_cast<jobject>(name));
    } else {
        jstring made = new_java_string(access, view_of(value.name));
        if (!made)
            return false;
        store_and_drop(*object, "name:$", access, made);
    }
    // Tested before the value is touched, because most JNI calls are not allowed while an
    // exception is pending. A false from here on can leave the name stored without a value.
    if (exception_pending(access))
        return false;
    switch (value.kind) {
    case registry_value::string:
    case registry_value::expanding_string: {
        jstring text = new_java_string(access, view_of(value.text));
        if (!text)
            return false;
        // Plain and expandable strings go to different fields, so the Java side can tell them
        // apart.
        store_and_drop(*object, value.kind == registry_value::string ? "value:#" : "expanding:$",
                       access, text);
        break;
    }
    case registry_value::binary: {
        auto n = static_cast<jint>(value.data.count);
        jarray bytes = access.new_array("B", n);
        if (!bytes)
            return false;
        if (n > 0)
            access.set_byte_array_region(bytes, 0, n, reinterpret_cast<const jbyte*>(value.data.bytes()));
        // store_and_drop is not reached on this path, so the array's reference is dropped here.
        if (exception_pending(access)) {
            access.delete_local_ref(bytes);
            return false;
        }
        store_and_drop(*object, "value:#", access, bytes);
        break;
    }
    case registry_value::integer: {
        java_field_method field(*object, "intValue:I");
        field.write(value.intValue);
        break;
    }
    // A value of a type that read_value does not read, such as REG_MULTI_SZ, arrives here with its
    // name already stored.
    default:
        return false;
    }
    return !exception_pending(access);
}
