// Text handed into constructors without a copy.
#pragma once
#include <cstdint>
#include <cstring>

// 8-bit or UTF-8 text with a length; a negative length means up to the
// terminating NUL, a null pointer means no text.
struct text_view {
    const char* text = nullptr;
    int32_t length = -1;

    text_view() = default;
    text_view(const char* z) : text(z), length(-1) {}
    text_view(const char* t, int32_t n) : text(t), length(n) {}

    bool is_null() const { return text == nullptr; }
    // Bytes of the text: 0 without text.
    uint32_t size() const
    {
        if (!text)
            return 0;
        return length < 0 ? static_cast<uint32_t>(std::strlen(text)) : static_cast<uint32_t>(length);
    }
};
