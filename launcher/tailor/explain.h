// nuv-tailor explain: what a launcher copy would do on this machine, told by
// the launcher's own decision code run against the real system, read-only.
#pragma once

#include <string>
#include <vector>

#include "launch.h"

// Texts are UTF-8.
struct explain_fact {
    std::string topic;
    std::string text;
};

struct explanation {
    std::vector<explain_fact> facts;
    std::string kind;          // "GUI" or "console": the launcher the copy is made of
    bool would_start = false;  // else a message box ends the run
    std::string program, command_line;
    std::string message_title, message_text;
    bool java_found = false;  // the Java runtime the search took, if it ran and found one
    java_runtime java;
    std::vector<java_candidate> candidates;  // every program the Java search found, in order
    std::string jar;        // of a ready Java route
    std::string native_vm;  // the native VM chosen, if the run came to it
    // The options file of the VM's command line, when the run came to one.
    bool vm_options_told = false;
    vm_options_outcome vm_options;
    // The splash on this screen: entry chosen ("640x480;SMALL"), its bitmap,
    // and the title when shown or why not.
    std::string splash_entry, splash_bitmap, splash_title, splash_reason;
    bool splash_shown = false;
    bool has_config = false;
    std::vector<std::pair<std::string, std::string>> config;  // key, value
    std::vector<std::string> unknown_keys;

    // "java", "native" or "message_box".
    std::string route() const;
    bool has_warning() const;
    // explain's own exit code: 0 a VM would start and nothing is amiss, 3 it
    // would start but a file it needs is missing or a warning applies, 2 a
    // message box.
    int tool_exit_code() const;
};

// copy: the launcher copy; user_text: what the copy would find after its own
// name on its command line. False, with the reason in error, when the copy
// cannot be read.
bool explain_copy(const std::wstring& copy, const wchar_t* user_text, explanation& out, std::string& error);

// One fact a line ("topic: text"), or a JSON object of named fields (the
// README lists them) with the same facts.
std::string explanation_text(const explanation& e);
std::string explanation_json(const explanation& e);

// Past one argument of a command line as the C runtime splits it, and the
// blanks after it.
const wchar_t* skip_argument(const wchar_t* text);
