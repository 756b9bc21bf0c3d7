// Builds small PDF files in memory for the tests. Object bodies, tables and trailers are
// written as readable text; the builder only keeps track of where each object landed so that
// tables, cross-reference streams and "startxref" can name true offsets.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "syntax/ListsAndStreams.h"

namespace PDFBuilder {

// One line of a classic table, at the standard columns.
inline std::string Entry(int64_t Offset, int Gen, char Type, const std::string& Eol = " \n") {
    char Buf[32];
    std::snprintf(Buf, sizeof Buf, "%010lld %05d %c", static_cast<long long>(Offset), Gen, Type);
    return Buf + Eol;
}

// A cross-reference stream entry: type and the two further fields. Any integer type converts,
// so that offsets (signed) and field values beyond 2^63 can be written alike.
struct TStreamEntry {
    template <typename A, typename B, typename C>
    TStreamEntry(A AType, B AF2, C AF3)
        : Type(static_cast<uint64_t>(AType)), F2(static_cast<uint64_t>(AF2)),
          F3(static_cast<uint64_t>(AF3)) {}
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

    // Records the current position as object Num's, for an object written with Raw.
    TBuilder& Mark(int Num) {
        FOffsets[Num] = Pos();
        return *this;
    }

    // "Num Gen obj" Body "endobj"; returns the object's offset.
    int64_t Obj(int Num, const std::string& Body, int Gen = 0) {
        const int64_t At = Pos();
        FOffsets[Num] = At;
        FData += std::to_string(Num) + " " + std::to_string(Gen) + " obj\n" + Body + "\nendobj\n";
        return At;
    }

    // A stream object; /Length is added to DictOpen (written without its closing ">>"): the
    // content's true length, or Length as given (a reference, a wrong number).
    int64_t Stream(int Num, const std::string& DictOpen, const std::string& Content,
                   std::string Length = "") {
        if (Length.empty()) Length = std::to_string(Content.size());
        return Obj(Num,
                   DictOpen + " /Length " + Length + " >>\nstream\n" + Content + "\nendstream");
    }

    // An object stream holding Objects (number, text) in order.
    int64_t ObjStm(int Num, const std::vector<std::pair<int, std::string>>& Objects,
                   const std::string& Length = "") {
        std::string Head, Bodies;
        for (const auto& [N, Text] : Objects) {
            Head += std::to_string(N) + " " + std::to_string(Bodies.size()) + " ";
            Bodies += Text + " ";
        }
        return Stream(Num,
                      "<< /Type /ObjStm /N " + std::to_string(Objects.size()) + " /First " +
                          std::to_string(Head.size()),
                      Head + Bodies, Length);
    }

    // A classic table over objects 0..Size-1 from the recorded offsets (unknown numbers free),
    // its trailer (with /Size) and the tail. Returns the offset of "xref".
    int64_t Table(int Size, const std::string& TrailerBody, const std::string& Eol = " \n") {
        const int64_t At = Pos();
        FData += "xref\n0 " + std::to_string(Size) + "\n";
        for (int I = 0; I < Size; ++I) FData += EntryOf(I, Eol);
        FData += "trailer\n<< /Size " + std::to_string(Size) + " " + TrailerBody + " >>\n";
        return At;
    }

    // A section of an incremental update: entries for the given numbers only, and a trailer
    // of exactly TrailerEntries.
    int64_t Update(const std::vector<int>& Numbers, const std::string& TrailerEntries) {
        const int64_t At = Pos();
        FData += "xref\n0 1\n" + EntryOf(0);
        for (const int N : Numbers) FData += std::to_string(N) + " 1\n" + EntryOf(N);
        FData += "trailer\n<< " + TrailerEntries + " >>\n";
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
    // Object Num's table line: in use at its recorded offset, or free (the list's head for 0).
    std::string EntryOf(int Num, const std::string& Eol = " \n") const {
        const auto It = FOffsets.find(Num);
        if (Num == 0) return Entry(0, 65535, 'f', Eol);
        if (It == FOffsets.end()) return Entry(0, 0, 'f', Eol);
        return Entry(It->second, 0, 'n', Eol);
    }

    std::string FData;
    std::map<int, int64_t> FOffsets;
};

} // namespace PDFBuilder
