// Builds small PDF files in memory for the direct-access reader's tests. Object bodies,
// tables and trailers are written as readable text; the builder only keeps track of where
// each object landed so that tables, streams and "startxref" can name true offsets.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "syntax/ListsAndStreams.h"

namespace PDFFixture {

// One line of a classic table, at the standard columns.
inline std::string Entry(int64_t Offset, int Gen, char Type, const std::string& Eol = " \n") {
    char Buf[32];
    std::snprintf(Buf, sizeof Buf, "%010lld %05d %c", static_cast<long long>(Offset), Gen, Type);
    return Buf + Eol;
}

// A cross-reference stream entry: type and the two further fields.
struct TStreamEntry {
    uint64_t Type, F2, F3;
};

class TBuilder {
public:
    explicit TBuilder(std::string Header = "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n")
        : FData(std::move(Header)) {}

    int64_t Pos() const { return static_cast<int64_t>(FData.size()); }
    const std::string& Data() const { return FData; }
    int64_t Offset(int Num) const { return FOffsets.at(Num); }

    TBuilder& Raw(const std::string& Text) {
        FData += Text;
        return *this;
    }

    // "Num Gen obj" Body "endobj"; returns the object's offset.
    int64_t Obj(int Num, const std::string& Body, int Gen = 0) {
        const int64_t At = Pos();
        FOffsets[Num] = At;
        FData += std::to_string(Num) + " " + std::to_string(Gen) + " obj\n" + Body + "\nendobj\n";
        return At;
    }

    // A stream object; /Length is added to Dict (written without its closing ">>").
    int64_t Stream(int Num, const std::string& DictOpen, const std::string& Content) {
        return Obj(Num, DictOpen + " /Length " + std::to_string(Content.size()) + " >>\nstream\n" +
                            Content + "\nendstream");
    }

    // A classic table over objects 0..Size-1 from the recorded offsets (unknown numbers free),
    // its trailer and the tail. Returns the offset of "xref".
    int64_t Table(int Size, const std::string& TrailerBody, const std::string& Eol = " \n") {
        const int64_t At = Pos();
        FData += "xref\n0 " + std::to_string(Size) + "\n";
        for (int I = 0; I < Size; ++I) {
            auto It = FOffsets.find(I);
            if (I == 0)
                FData += Entry(0, 65535, 'f', Eol);
            else if (It == FOffsets.end())
                FData += Entry(0, 0, 'f', Eol);
            else
                FData += Entry(It->second, 0, 'n', Eol);
        }
        FData += "trailer\n<< /Size " + std::to_string(Size) + " " + TrailerBody + " >>\n";
        return At;
    }

    // A cross-reference stream object with uncompressed data; Dict holds further keys
    // (/Size, /Index, /Prev, ...). Each field takes as many bytes as its width says, none for
    // a width outside 1 to 8. Without widths, the rows are written with 1 2 1 and the
    // dictionary gets no /W. Returns the object's offset.
    int64_t XRefStream(int Num, const std::vector<int>& W, const std::vector<TStreamEntry>& Rows,
                       const std::string& Dict) {
        const std::vector<int> Widths = W.size() == 3 ? W : std::vector<int>{1, 2, 1};
        std::string Bin;
        for (const TStreamEntry& R : Rows) {
            const uint64_t F[3] = {R.Type, R.F2, R.F3};
            for (int K = 0; K < 3; ++K) {
                const int Width = Widths[static_cast<size_t>(K)];
                if (Width < 1 || Width > 8) continue;
                for (int B = Width - 1; B >= 0; --B)
                    Bin += static_cast<char>((F[K] >> (8 * B)) & 0xFF);
            }
        }
        const std::string WKey = W.size() == 3
                                     ? "/W [" + std::to_string(W[0]) + " " + std::to_string(W[1]) +
                                           " " + std::to_string(W[2]) + "] "
                                     : std::string();
        return Stream(Num, "<< /Type /XRef " + WKey + Dict, Bin);
    }

    TBuilder& Tail(int64_t XRefPos) {
        FData += "startxref\n" + std::to_string(XRefPos) + "\n%%EOF\n";
        return *this;
    }

    Orvane::TBVDMemoryStream Open() const { return Orvane::TBVDMemoryStream(FData); }

private:
    std::string FData;
    std::map<int, int64_t> FOffsets;
};

} // namespace PDFFixture
