#include "java_need.h"

#include <utility>

namespace {

const char* const need_keys[] = {"JavaRuntimeDir", "JavaVMBits", "JavaMinVersion", "JavaMaxVersion",
                                 "JavaDownloadUrl"};

std::wstring wide_ascii(const std::string& text) { return std::wstring(text.begin(), text.end()); }

bool config_version(const config_table* config, const char* key, java_version* v)
{
    const char* text = config_value(config, key, nullptr);
    return text && parse_config_version(text, v);
}

}  // namespace

bool copy_states_java_needs(const config_table* config)
{
    for (const char* key : need_keys)
        if (config_value(config, key, nullptr))
            return true;
    return false;
}

java_need java_need_of(const config_table* config, int bits)
{
    java_need need;
    need.bits = bits;
    java_version min, max;
    if (config_version(config, "JavaMinVersion", &min))
        need.range.min = min;
    if (config_version(config, "JavaMaxVersion", &max))
        need.range.max = max;
    if (need.range.min.known() && need.range.max.known() && range_verdict(min, need.range) != "") {
        // A minimum above the maximum admits nothing: neither bound is trusted.
        need.range = {};
    }
    const char* url = config_value(config, "JavaDownloadUrl", nullptr);
    if (url && is_download_url(url))
        need.download_url = url;
    return need;
}

bool is_download_url(const std::string& url)
{
    for (const char* scheme : {"https://", "http://"}) {
        std::string s = scheme;
        if (url.size() > s.size() && url.compare(0, s.size(), s) == 0)
            return url.find_first_of(" \t\r\n\"") == std::string::npos;
    }
    return false;
}

std::string java_config_fault(const config_table& config)
{
    java_version min, max;
    for (auto [key, v] : {std::pair<const char*, java_version*>{"JavaMinVersion", &min}, {"JavaMaxVersion", &max}}) {
        const char* text = config_value(&config, key, nullptr);
        if (text && !parse_config_version(text, v))
            return std::string(key) + " \"" + text +
                   "\" is no version: give numbers joined by dots, such as 17, 17.0.2, 1.8 or 1.8.0_292";
    }
    if (min.known() && max.known()) {
        java_range range{min, max};
        if (!range_verdict(min, range).empty())
            return "JavaMinVersion " + min.text + " is above JavaMaxVersion " + max.text +
                   ": no version would qualify";
    }
    const char* url = config_value(&config, "JavaDownloadUrl", nullptr);
    if (url && !is_download_url(url))
        return std::string("JavaDownloadUrl \"") + url +
               "\" is no web page: give an address starting with https:// or http://, without spaces or quotes";
    return "";
}

std::wstring need_text(const std::wstring& name, const java_need& need)
{
    std::wstring text = name + L" needs a " + (need.bits ? std::to_wstring(need.bits) + L"-bit " : L"") +
                        L"Java runtime";
    const java_range& r = need.range;
    if (r.min.known() && r.max.known())
        text += r.min.text == r.max.text ? L", version " + wide_ascii(r.min.text)
                                         : L", version " + wide_ascii(r.min.text) + L" to " + wide_ascii(r.max.text);
    else if (r.min.known())
        text += L", version " + wide_ascii(r.min.text) + L" or later";
    else if (r.max.known())
        text += L", version " + wide_ascii(r.max.text) + L" or earlier";
    return text + L". None was found on this computer.";
}

std::wstring need_box_text(const std::wstring& text, const std::wstring& download_url)
{
    return download_url.empty() ? text : text + L"\n\nOpen the download page?";
}

std::wstring need_console_text(const std::wstring& text, const std::wstring& download_url)
{
    return download_url.empty() ? text : text + L"\r\nDownload page: " + download_url;
}

std::wstring need_title(const std::wstring& product_name, const std::wstring& base_name)
{
    return product_name.empty() || product_name == L"nuv" ? base_name : product_name;
}
