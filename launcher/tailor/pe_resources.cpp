/*
 * Walks a PE file's resources through the Windows resource API and turns system error codes into
 * text. read_resources maps the file as data and starts a nested enumeration: on_type goes through
 * the names of a type, on_name through the languages of a name, and on_language copies the
 * contents into the caller's vector. The vector travels through the callbacks as a pointer cast to
 * LONG_PTR.
 */
#include "pe_resources.h"

#include <windows.h>

namespace {

std::string id_text(LPCSTR id)
{
    // Windows passes a small integer in place of a string pointer for numeric ids, so 24 must
    // become "#24" here and not be read as an address.
    if (IS_INTRESOURCE(id))
        return "#" + std::to_string(reinterpret_cast<ULONG_PTR>(id));
    return id;
}

struct enum_context {
    HMODULE module;
    std::vector<resource_item>* out;
};

BOOL CALLBACK on_language(HMODULE module, LPCSTR type, LPCSTR name, WORD language, LONG_PTR param)
{
    auto* ctx = reinterpret_cast<enum_context*>(param);
    resource_item item;
    item.type = id_text(type);
    item.name = id_text(name);
    item.language = language;
    HRSRC found = FindResourceExA(module, type, name, language);
    if (found) {
        DWORD size = SizeofResource(module, found);
        HGLOBAL loaded = LoadResource(module, found);
        const void* data = loaded ? LockResource(loaded) : nullptr;
        // The bytes are copied because the locked pointer is valid only while the module stays
        // loaded, and read_resources frees it after the enumeration.
        if (data)
            item.bytes.assign(static_cast<const char*>(data), size);
    }
    ctx->out->push_back(std::move(item));
    return TRUE;
}

BOOL CALLBACK on_name(HMODULE module, LPCSTR type, LPSTR name, LONG_PTR param)
{
    EnumResourceLanguagesA(module, type, name, on_language, param);
    // TRUE keeps the enumeration going, even when the languages of this name could not be listed.
    return TRUE;
}

BOOL CALLBACK on_type(HMODULE module, LPSTR type, LONG_PTR param)
{
    EnumResourceNamesA(module, type, on_name, param);
    return TRUE;
}

} // namespace

std::string system_error_text(unsigned long code)
{
    char* text = nullptr;
    DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
    // FormatMessageA returns 0 when it has no text for the code, which then reads like "error
    // 1234". Otherwise it has allocated the buffer itself, and LocalFree must release it.
    std::string result = n ? std::string(text, n) : "error " + std::to_string(code);
    if (text)
        LocalFree(text);
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == ' '))
        result.pop_back();
    return result;
}

bool read_resources(const std::string& path, std::vector<resource_item>& out, std::string& error)
{
    out.clear();
    HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) {
        error = path + ": " + system_error_text(GetLastError());
        return false;
    }
    enum_context ctx{module, &out};
    // A file without resources is no error: it simply holds none.
    EnumResourceTypesA(module, on_type, reinterpret_cast<LONG_PTR>(&ctx));
    FreeLibrary(module);
    return true;
}
