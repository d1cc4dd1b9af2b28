// The stock fonts Windows draws its own text with, as the framework's Font.
#pragma once
#include <windows.h>

#include <cstdint>

// Font style bits: 1 bold, 2 italic, 4 underlined, 8 struck out.
int32_t font_style_bits(const TEXTMETRICA& metrics);

// The stock object of a font request (1 system, 2 default GUI, 3 fixed
// ANSI); -1 for any other request.
int stock_font_object(int32_t which);
