// Text across the boundary: Java strings to modified UTF-8 and back.
#ifndef NUV_BRIDGE_JAVA_STRINGS_H
#define NUV_BRIDGE_JAVA_STRINGS_H

#include "bridge/object_access.h"
#include "core/tbuffer.h"
#include "core/text_view.h"

// The text of a Java string; a null string gives the empty text and is_null.
// failed: the string could not be read (out of memory, an exception may be
// pending); the text is then empty and must not be used as the string's.
class java_string_text {
public:
    java_string_text(object_access& access, jstring string);
    const char* text() const { return buffer.text(); }
    uint32_t length() const { return buffer.length(); }
    text_view view() const { return text_view(buffer.text(), static_cast<int32_t>(buffer.length())); }

    tutf_buffer buffer;
    bool is_null;
    bool failed = false;
};

// Appends the string's text (nothing for null or empty) in front of the
// buffer's terminator; false when the string could not be read (an
// exception is pending) or the buffer could not take its text.
bool append_java_string(tutf_buffer& buffer, object_access& access, jstring string);

// Appends what the object's toString gives (nothing for a null object or
// a null result); false when out of memory.
bool append_object_text(object_access& access, jobject object, tutf_buffer& buffer);

// A new Java string of modified UTF-8 text; null for no text or when the
// string cannot be made.
jstring new_java_string(object_access& access, text_view utf8);

#endif
