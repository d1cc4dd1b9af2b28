// Texts of Windows locales (month and day names, formats, language and
// country names) for a language and country code.
#pragma once
#include <windows.h>

#include <cstdint>

#include "core/tbuffer.h"
#include "core/text_view.h"

// A request code's Windows item. Codes 3 and 4 count the day from the
// locale's first day of the week, first_day (0 Monday ... 6 Sunday); other
// codes ignore it. Returns false for codes without an item (0, 14, 15, 19,
// above 23) and for days out of 1-7 with codes 3 and 4.
bool locale_request_item(int32_t code, int32_t value, int first_day, LCTYPE& item);
// Whether the request needs the locale's first day of the week.
inline bool locale_request_needs_first_day(int32_t code)
{
    return code == 3 || code == 4;
}

// A locale identifier from its enumerated text: hexadecimal digits up to the
// first other character; false when there is no digit.
bool parse_locale_id(const wchar_t* text, LCID& id);

// Appends the locale's item as modified UTF-8, exactly as many characters
// as the system reports (the terminator, when there is one, left out). The
// language name and its abbreviation get small ASCII letters. False when
// the system has no such item.
bool append_locale_item(tutf_buffer& out, LCID locale, LCTYPE item);

// The identifiers of the system's supported locales in enumeration order,
// made once for the process; null with count 0 when there are none.
const LCID* locale_list(uint32_t& count);

// The first locale of the list whose language, and when country is not null
// whose three-letter country abbreviation, match. The language is looked
// for first as the first two letters of each locale's abbreviation, then,
// when no locale matched so, as its ISO 639 code. 0 when none matches.
LCID find_locale(text_view language, text_view country);

// The text of a request for a locale into out; false when there is none.
bool locale_request_text(LCID locale, int32_t code, int32_t value, tutf_buffer& out);
