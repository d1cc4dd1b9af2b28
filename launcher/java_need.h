// What a copy asks of its Java runtime (kind and version range) and what it
// tells the user when none qualifies. Pure.
#pragma once

#include <string>

#include "config.h"
#include "java_version.h"

struct java_need {
    int bits = 0;  // 32 or 64; 0: any kind
    java_range range;
    std::string download_url;  // empty: none
};

// The CONFIG keys that make the launcher say what it needs instead of the
// older messages.
bool copy_states_java_needs(const config_table* config);

// A copy's JavaMinVersion, JavaMaxVersion and JavaDownloadUrl; a value
// nuv-tailor would refuse counts as not set.
java_need java_need_of(const config_table* config, int bits);

// Empty when the copy's Java keys are sound, else why they are refused.
std::string java_config_fault(const config_table& config);

// An http:// or https:// address with something after the scheme.
bool is_download_url(const std::string& url);

// "Acme needs a 64-bit Java runtime, version 17 or later. None was found on
// this computer."
std::wstring need_text(const std::wstring& name, const java_need& need);

// The box's text: with a download page, the question whose Yes opens it.
std::wstring need_box_text(const std::wstring& text, const std::wstring& download_url);

// What a console launcher writes instead: the page's address, no question.
std::wstring need_console_text(const std::wstring& text, const std::wstring& download_url);

// The box's title: the copy's ProductName when it has its own (not the
// launcher's "nuv"), else its file base name.
std::wstring need_title(const std::wstring& product_name, const std::wstring& base_name);
