/*
 * Each conversion asks Windows for the length first, allocates exactly that, then converts into
 * the buffer; no state is kept between calls.
 */
#include "text_codes.h"

#include <windows.h>

std::wstring ansi_to_wide(const std::string& text)
{
    // The Windows call treats a length of 0 as an error, so empty text is answered here.
    if (text.empty())
        return std::wstring();
    int count = MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring out(size_t(count), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), &out[0], count);
    return out;
}

std::string wide_to_utf8(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    // An explicit length in means no terminating zero is counted: U+20AC alone gives 3.
    int count = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(count), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), &out[0], count, nullptr, nullptr);
    return out;
}

std::wstring utf8_to_wide(const std::string& text)
{
    if (text.empty())
        return std::wstring();
    int count = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring out(size_t(count), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), &out[0], count);
    return out;
}
