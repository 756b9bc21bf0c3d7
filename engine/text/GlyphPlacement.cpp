/*
 * Keeps the last eight short runs in a ring, so that a run drawn again at nearly the same place,
 * in the same font, em and bytes, is recognised by MatchesMark after MarkRun stored it.
 */
#include "text/GlyphPlacement.h"

#include <cstring>

namespace Orvane {

bool TPDFGlyphPlacement::MatchesMark(const void* Font, std::string_view Bytes, double X, double Y,
                                     double FirstWidth) const {
    // A 10-unit first glyph gives a radius of 2: a run 1.8 away matches, one 2 away does not.
    const double Limit = cOverprintShift * FirstWidth;
    for (size_t I = 0; I < FMarkCount; ++I) {
        const TRunMark& M = FMarks[I];
        // The cheap tests come first (font, length, an em within 1%), and the bytes are compared
        // last.
        if (M.Font != Font || M.Text.size() != Bytes.size() || std::fabs(M.Em - FEm) > 0.01 * FEm)
            continue;
        const double DX = X - M.X, DY = Y - M.Y;
        if (DX * DX + DY * DY >= Limit * Limit) continue;
        if (M.Text == Bytes) return true;
    }
    return false;
}

void TPDFGlyphPlacement::MarkRun(const void* Font, std::string_view Bytes, double X, double Y,
                                 std::string_view Stable) {
    // Longer runs are not stored, and IsOverprint rejects them before searching.
    if (Bytes.size() > cOverprintBytes) return;
    TRunMark& M = FMarks[FMarkNext];
    M.Font = Font;
    M.Em = FEm;
    M.X = X;
    M.Y = Y;
    // Bytes that lie in the content stay there for the whole page; only decoded ones
    // (escapes, hexadecimal strings) are copied.
    const char* const Begin = Stable.data();
    if (Bytes.data() >= Begin && Bytes.data() + Bytes.size() <= Begin + Stable.size()) {
        M.Text = Bytes;
    } else {
        // The earlier length check keeps this copy within the 32-byte buffer.
        std::memcpy(M.Bytes.data(), Bytes.data(), Bytes.size());
        M.Text = std::string_view(M.Bytes.data(), Bytes.size());
    }
    // Once all eight slots are full, the oldest mark is overwritten, and FMarkCount stays at
    // eight.
    FMarkNext = (FMarkNext + 1) % FMarks.size();
    FMarkCount = std::min(FMarkCount + 1, FMarks.size());
}

} // namespace Orvane
