/*
 * Turns failures into counted terror objects that travel by handing over one reference:
 * os_error_text makes the string, terror takes it, set_error stores the error, and take_error or
 * ~terrorable ends the object's hold on it.
 */
#include "core/terror.h"

#include "core/tbuffer.h"

terror::terror(text_view t) : text(t.is_null() ? nullptr : new tconstant_string(t)) {}

terror::~terror()
{
    release(text);
}

terrorable::~terrorable()
{
    release_and_clear(lastError);
}

uint32_t trimmed_text_length(const char* text, uint32_t n)
{
    // Without the cast, a byte such as 0xA0 would be negative where char is signed and would be
    // cut as a control.
    while (n > 0 && static_cast<unsigned char>(text[n - 1]) <= 0x20)
        --n;
    return n;
}

tconstant_string* os_error_text(DWORD code, text_view fallback)
{
    tutf_buffer message;
    message.reserve_at_end(257);
    const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
                        FORMAT_MESSAGE_ALLOCATE_BUFFER;
    const DWORD language = LANG_USER_DEFAULT;
    bool found = false;
    wchar_t* wide = nullptr;
    DWORD n = FormatMessageW(flags, nullptr, code, language, reinterpret_cast<LPWSTR>(&wide), 0,
                             nullptr);
    if (n && wide) {
        found = message.append_utf16(wide, n);
        // FORMAT_MESSAGE_ALLOCATE_BUFFER made the system allocate this text; message has its own
        // copy by now.
        LocalFree(wide);
    } else if (GetLastError() == ERROR_CALL_NOT_IMPLEMENTED) {
        char* narrow = nullptr;
        n = FormatMessageA(flags, nullptr, code, language, reinterpret_cast<LPSTR>(&narrow), 0,
                           nullptr);
        if (n && narrow) {
            found = message.append_text(text_view(narrow, static_cast<int32_t>(n)));
            LocalFree(narrow);
        }
    }
    if (!found && fallback.size() > 0)
        message.append_text(fallback);
    uint32_t length = trimmed_text_length(message.text(), message.length());
    return new tconstant_string(text_view(message.text(), static_cast<int32_t>(length)));
}

void set_error(terrorable* object, terror* error)
{
    // Storing the same error again works too: with the object's reference and the caller's it has
    // 2, and the release leaves 1.
    terror* old = object->lastError;
    object->lastError = error;
    release(old);
}

void set_os_error(terrorable* object, DWORD code, text_view fallback)
{
    set_error(object, new terror(os_error_text(code, fallback)));
}

terror* take_error(terrorable* object)
{
    terror* error = object->lastError;
    object->lastError = nullptr;
    return error;
}
