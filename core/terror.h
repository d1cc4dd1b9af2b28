// Error records. Operations that can fail return false, 0, -1 or null and
// leave the reason in their object's lastError; only the exported functions
// turn it into a Java exception.
#pragma once
#include <cstdint>
#include <windows.h>

#include "core/tconstant_string.h"
#include "core/text_view.h"
#include "core/tref_object.h"

// An immutable error with an optional text.
class terror : public tref_object {
public:
    // A null view gives an error without text.
    explicit terror(text_view text);
    // Takes over the reference to text (may be null).
    explicit terror(tconstant_string* text) : text(text) {}
    ~terror() override;

    tconstant_string* const text = nullptr;
};

// Mix-in of objects that keep their most recent error.
class terrorable {
public:
    terrorable() = default;
    terrorable(const terrorable&) = delete;
    terrorable& operator=(const terrorable&) = delete;
    ~terrorable();

    terror* lastError = nullptr;
};

// Length of text without its trailing bytes of value 0x20 or less (spaces,
// line ends, control bytes); bytes of 0x80 and above are text and stay.
uint32_t trimmed_text_length(const char* text, uint32_t n);

// The system's text for a Windows error code, trimmed, or the fallback when
// the system has none (a null or empty fallback gives the empty text). The
// caller owns the one reference.
tconstant_string* os_error_text(DWORD code, text_view fallback);

// Stores error (taking over the caller's reference), releasing the previous one.
void set_error(terrorable* object, terror* error);
// set_error of a new error with the text os_error_text(code, fallback).
void set_os_error(terrorable* object, DWORD code, text_view fallback);
// Hands lastError, with its reference, to the caller and leaves the object
// without one; null when there is none.
terror* take_error(terrorable* object);
