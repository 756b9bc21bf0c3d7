// The letters the Arabic ligatures of U+FC00-U+FDFF stand for, in reading order (generated
// from Unicode's data by make_arabic_ligatures.py).
#pragma once

#include <string_view>

namespace Orvane {

// The letters (and vowel signs) of the ligature Code; empty when Code is no such ligature.
std::u16string_view ArabicLigatureLetters(char16_t Code);

} // namespace Orvane
