// Version information: any bytes are read or refused; strings taken from the
// input (KEY=VALUE lines, UTF-16 from byte pairs) make a resource that reads
// back exactly, with fixed versions from FileVersion and ProductVersion.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "version_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string bytes(reinterpret_cast<const char*>(data), size);
    version_contents read;
    (void)read_version_resource(bytes, read);

    // The second reading: the input as strings to build from.
    std::vector<version_string> strings;
    std::wstring line;
    auto end_line = [&] {
        size_t eq = line.find(L'=');
        if (eq != std::wstring::npos && eq > 0)
            strings.push_back({line.substr(0, eq), line.substr(eq + 1)});
        line.clear();
    };
    for (size_t i = 0; i + 1 < size; i += 2) {
        wchar_t c = wchar_t(data[i] | data[i + 1] << 8);
        if (c == L'\n')
            end_line();
        else if (c)  // the resource's strings end at a NUL
            line += c;
    }
    end_line();
    std::string resource = version_resource(strings);
    // A length field is 16 bits: strings that do not fit are another check's matter.
    if (resource.empty() || resource.size() > 0xffff)
        return 0;
    version_contents back;
    fuzz_check(read_version_resource(resource, back), "a resource made is not read back");
    fuzz_check(back.strings.size() == strings.size(), "a resource made reads back with other strings");
    for (size_t i = 0; i < strings.size(); ++i)
        fuzz_check(back.strings[i].key == strings[i].key && back.strings[i].value == strings[i].value,
                   "a string reads back otherwise");
    // The last FileVersion sets the fixed file version; one that is no version clears it.
    for (auto s = strings.rbegin(); s != strings.rend(); ++s) {
        if (s->key != L"FileVersion")
            continue;
        uint32_t ms = 0, ls = 0, ms2 = 0, ls2 = 0;
        bool fixed = fixed_version(s->value, ms, ls);
        fuzz_check(back.file_ms == (fixed ? ms : 0) && back.file_ls == (fixed ? ls : 0),
                   "the fixed file version is not the string's");
        std::string text = fixed_version_text(back.file_ms, back.file_ls);
        fuzz_check(fixed_version(std::wstring(text.begin(), text.end()), ms2, ls2) && ms2 == back.file_ms &&
                       ls2 == back.file_ls,
                   "a fixed version's text reads otherwise");
        break;
    }
    return 0;
}
