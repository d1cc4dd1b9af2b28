// E-mail through Simple MAPI: MAPI32.DLL is loaded on first use, as a
// system library (load_system_library), and its MAPISendMail given the
// whole message in one call.
#pragma once
#include <windows.h>
#include <mapi.h>

#include <cstdint>
#include <memory>

#include "core/tbuffer.h"
#include "core/terror.h"
#include "core/text_view.h"

// Bits of the flags argument.
constexpr int32_t mail_show_dialog = 1;  // the mail client's compose window
constexpr int32_t mail_only_check = 2;   // make sure MAPI is there, send nothing

// Appends UTF-8 text converted to the ANSI code page (characters it lacks
// become the code page's default character); false when out of memory or
// when the system cannot convert.
bool append_ansi_of_utf8(tchar_buffer& out, text_view utf8);

// The Simple MAPI records of one message and the ANSI texts they point to.
// Recipients are taken in order; attachments are the pairs (path, name) at
// positions 2k and 2k+1 of their vector (which keeps the array's nulls in
// place), a pair without a path left out, an odd last element ignored. A
// null subject, body or attachment name stays null.
class mapi_message_records {
public:
    mapi_message_records() = default;
    mapi_message_records(const mapi_message_records&) = delete;
    mapi_message_records& operator=(const mapi_message_records&) = delete;

    // False when out of memory, a text cannot be converted or a text holds
    // U+0000 (which the mail client would see cut short).
    bool build(text_view subject, const tstring_vector& recipients,
               const tstring_vector& attachments, text_view body);

    MapiMessage message = {};

private:
    const char* text(text_view utf8);

    std::unique_ptr<MapiRecipDesc[]> recipients_;
    std::unique_ptr<MapiFileDesc[]> files_;
    std::unique_ptr<tchar_buffer[]> texts_;
    uint32_t text_count_ = 0;
    uint32_t text_capacity_ = 0;
    bool failed_ = false;
};

// Hands the message to MAPISendMail (flags: mail_show_dialog,
// mail_only_check). On failure returns false and, when error is given,
// stores there a new error with the reason's text.
bool mapiSend(text_view subject, const tstring_vector& recipients,
              const tstring_vector& attachments, text_view body, int32_t flags, terror** error);
