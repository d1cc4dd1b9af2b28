// Java exceptions made and thrown by the natives. Classes are named in
// descriptor form ("Ljava/io/IOException;"). A step that fails (a missing
// class or constructor, an object that cannot be made) ends the procedure
// quietly; an exception already pending is never thrown over.
#ifndef NUV_BRIDGE_JAVA_EXCEPTIONS_H
#define NUV_BRIDGE_JAVA_EXCEPTIONS_H

#include <cstdint>

#include "bridge/object_access.h"
#include "core/terror.h"
#include "core/text_view.h"

// Whether an exception is pending now.
bool exception_pending(object_access& access);

// A new throwable, not thrown: built with the (String) constructor when a
// message is given (a null view gives none), else with the () constructor.
jthrowable new_java_exception(object_access& access, const char* class_descriptor, text_view message);

// Throws a new exception made with the () constructor.
void throw_java_exception(object_access& access, const char* class_descriptor);

// Throws with the error's text as message (empty when there is none). The
// error stays with the caller.
void throw_terror(object_access& access, const char* class_descriptor, const terror* error);

// Throws an IOException: the error's text, else the fallback; without an
// error the fallback or "Unknown error.". Takes over the caller's reference
// to the error.
void throw_io_error(object_access& access, terror* error, const char* fallback);

// Throws an IndexOutOfBoundsException whose message is the index in decimal.
void throw_index_error(object_access& access, int32_t index);

#endif
