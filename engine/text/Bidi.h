// Right-to-left text (Arabic, Hebrew and the other scripts written that way) as a reader
// types it.
//
// A page shows its glyphs in visual order: left to right as they stand on the page. Files
// draw right-to-left text that way too, so a line assembled from its glyphs' positions holds
// every Arabic or Hebrew word backwards, often spelt in presentation forms (the joined shapes
// a font draws, which nobody types or searches for). ReorderLine turns one such line into
// logical order with Unicode's bidirectional algorithm, run inversely: right-to-left runs are
// turned round, numbers and embedded left-to-right words keep their order, brackets inside
// right-to-left runs are mirrored back, and presentation forms become the letters they shape
// (a lam-alef ligature becomes lam, then alef).
//
// Input order: the line's characters from the leftmost glyph on the page to the rightmost,
// each glyph's own text as its font maps it. A line in logical order already (one assembled in
// drawing order from a file that draws right to left) must not be handed in: it would be turned
// round. A line without any right-to-left character comes back unchanged, after one fast scan.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Orvane {

// Whether Text holds a character of a right-to-left script or presentation form (Hebrew,
// Arabic, Syriac, Thaana, N'Ko and their neighbours, the right-to-left blocks beyond the
// BMP). Explicit direction marks do not count.
bool HasRightToLeft(std::u16string_view Text);

// Adds the strong characters of Text to Left (left-to-right letters) and Right (right-to-left
// ones); digits, punctuation and marks are neither.
void CountStrong(std::u16string_view Text, size_t& Left, size_t& Right);

// One line (no line breaks in it) as the page shows it, left to right, in logical order. The
// line is read as right-to-left when it holds more right-to-left letters than left-to-right
// ones. Never fails: should ICU refuse, the line comes back as it was.
std::u16string ReorderLine(std::u16string Line);

// The text one glyph maps to, when it is more than one character (a ligature's letters, a
// word a font draws as one glyph), is logical already. Put into a visual line as it is, it
// would be turned round with the rest: this puts it into the visual order a left-to-right
// line shows it in (its right-to-left runs reversed, anything else kept in place), so that
// ReorderLine restores it. Text without right-to-left characters is left alone.
void GlyphTextToVisual(std::u16string& Text);

// Whether Text is not empty and all of it nonspacing marks (points, vowel signs, accents drawn
// over or under the letter before them).
bool IsMarkText(std::u16string_view Text);

// Every line of Text (lines end at CR LF or a lone LF, which stay where they are) put into
// logical order by ReorderLine. Text without right-to-left characters is left untouched.
void ReorderLines(std::u16string& Text);

} // namespace Orvane
