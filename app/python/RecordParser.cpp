#include "python/RecordParser.h"

#include <charconv>

namespace Orvane {

namespace {

// A field up to the next comma, as ASCII; false when there is no comma or a character is not
// ASCII.
bool AsciiField(const std::u16string& S, size_t& At, std::string& Field) {
    Field.clear();
    for (; At < S.size() && S[At] != u','; ++At) {
        if (S[At] > 0x7F) return false;
        Field.push_back(static_cast<char>(S[At]));
    }
    if (At >= S.size()) return false;
    ++At; // the comma
    return true;
}

bool NumberField(const std::u16string& S, size_t& At, double& Value) {
    std::string Field;
    if (!AsciiField(S, At, Field) || Field.empty()) return false;
    const auto R = std::from_chars(Field.data(), Field.data() + Field.size(), Value);
    return R.ec == std::errc() && R.ptr == Field.data() + Field.size();
}

// Whether a record starts at At: two numbers and a colour.
bool RecordStarts(const std::u16string& S, size_t At) {
    double X = 0, Y = 0;
    return NumberField(S, At, X) && NumberField(S, At, Y) && At < S.size() && S[At] == u'#';
}

// Where the text that starts at At ends: at a double quote followed by CR LF and then the end
// or the next record. A quote inside the text has a backslash before it, but a text may also
// end in a backslash, so the line break and what follows it decide.
size_t TextEnd(const std::u16string& S, size_t At) {
    for (size_t Q = S.find(u'"', At); Q != std::u16string::npos; Q = S.find(u'"', Q + 1)) {
        if (Q + 1 == S.size()) return Q;
        if (S.compare(Q + 1, 2, u"\r\n") == 0 && (Q + 3 == S.size() || RecordStarts(S, Q + 3)))
            return Q;
    }
    return std::u16string::npos;
}

} // namespace

std::vector<TTextRecord> ParseTextRecords(const std::u16string& S) {
    std::vector<TTextRecord> Records;
    size_t At = 0;
    while (At < S.size()) {
        TTextRecord R;
        size_t P = At;
        size_t Next = std::u16string::npos;
        if (NumberField(S, P, R.X) && NumberField(S, P, R.Y) && AsciiField(S, P, R.Color) &&
            NumberField(S, P, R.Size) && S.compare(P, 1, u"\"") == 0) {
            const size_t FontEnd = S.find(u"\",\"", P + 1);
            if (FontEnd != std::u16string::npos) {
                for (size_t I = P + 1; I < FontEnd; ++I)
                    R.Font.push_back(static_cast<char>(S[I] < 0x80 ? S[I] : u'?'));
                const size_t TextStart = FontEnd + 3;
                const size_t End = TextEnd(S, TextStart);
                if (End != std::u16string::npos) {
                    for (size_t I = TextStart; I < End; ++I) {
                        // A backslash before a quote only marks it, except the text's last one.
                        if (S[I] == u'\\' && I + 1 < End && S[I + 1] == u'"') continue;
                        R.Text.push_back(S[I]);
                    }
                    Records.push_back(std::move(R));
                    Next = End + 1;
                }
            }
        }
        if (Next == std::u16string::npos) {
            // Not a record: skip to the next line.
            Next = S.find(u"\r\n", At);
            if (Next == std::u16string::npos) break;
        }
        At = S.compare(Next, 2, u"\r\n") == 0 ? Next + 2 : Next;
    }
    return Records;
}

std::vector<TWordBox> ParseWordBoxes(const std::u16string& Lines) {
    std::vector<TWordBox> Boxes;
    size_t At = 0;
    while (At < Lines.size()) {
        size_t End = Lines.find(u"\r\n", At);
        if (End == std::u16string::npos) End = Lines.size();
        // Six numbers, each ended by a tab, then the text (which holds no tab).
        double Values[6];
        size_t P = At;
        bool Shaped = true;
        for (double& V : Values) {
            std::string Field;
            for (; P < End && Lines[P] != u'\t'; ++P) {
                if (Lines[P] > 0x7F) break;
                Field.push_back(static_cast<char>(Lines[P]));
            }
            const auto R = std::from_chars(Field.data(), Field.data() + Field.size(), V);
            if (P >= End || Lines[P] != u'\t' || Field.empty() || R.ec != std::errc() ||
                R.ptr != Field.data() + Field.size()) {
                Shaped = false;
                break;
            }
            ++P; // the tab
        }
        if (Shaped)
            Boxes.push_back({Values[1], Values[2], Values[3], Values[4], Values[5],
                             Lines.substr(P, End - P)});
        At = End + 2;
    }
    return Boxes;
}

} // namespace Orvane
