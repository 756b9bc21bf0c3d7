/*
 * Turns an image XObject or inline image into 8-bit gray pixels, 0 black and 255 white.
 * PDFDecodeImage reads the size and the last filter and lets the matching codec (JPEG, JPEG 2000,
 * JBIG2, fax), or the raw or run-length samples, fill a TPDFRawImage. It then hands that image to
 * PDFImageToGray. That function resolves the colour space to a TColorSpace, maps each sample
 * through its Decode range and GrayOf to a lightness, and leaves white any rows the samples do not
 * cover. Unusable input raises EPDFError with ecBadStream.
 */
#include "images/ImageDecoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "filters/Filters.h"
#include "images/DCTDecoder.h"
#include "images/FaxDecoder.h"
#include "images/JBIG2Decoder.h"
#include "images/JPXDecoder.h"
#include "syntax/Errors.h"
#include "syntax/Limits.h"
#include "syntax/Objects.h"

namespace Orvane {

namespace {

// Every failure in this file goes through here, as ecBadStream with no position.
[[noreturn]] void Fail(const std::string& Message) {
    throw EPDFError(TPDFErrorCode::ecBadStream, Message);
}

// Non-numbers and nullptr give Default; nothing is resolved here, so callers pass objects that are
// already resolved.
double NumberOf(TPDFObject* Obj, double Default) {
    if (auto* N = PDFCast<TPDFNumeric>(Obj)) return N->AsDouble();
    return Default;
}

TPDFObject* Resolve(TPDFObject* Obj) {
    // A reference resolves through its owner's lookup, as FindValueByKeyName follows it.
    for (int I = 0; I < cMaxIndirectionChain; ++I) {
        auto* Ref = PDFCast<TPDFIndRef>(Obj);
        if (!Ref) return Obj;
        Obj = Ref->Obj();
    }
    // A chain longer than cMaxIndirectionChain, such as a reference loop, gives nullptr, which the
    // callers treat as absent.
    return nullptr;
}

std::string NameOf(TPDFObject* Obj) {
    if (auto* N = PDFCast<TPDFName>(Resolve(Obj))) return N->Value();
    return {};
}

// The colour spaces of scans, each reduced to one lightness per pixel.
struct TColorSpace {
    // ckTint covers Separation and DeviceN inks; ckNone is a Separation named None, which marks
    // nothing.
    enum TKind { ckGray, ckRGB, ckCMYK, ckLab, ckIndexed, ckTint, ckNone } Kind = ckGray;
    int N = 1; // components per sample
    // Indexed: the base space, the highest index and the lightness of every entry.
    int HiVal = 0;
    // Lightness 0..1 of each entry from index 0 to HiVal; entries the lookup data does not reach
    // stay 1.0 (white).
    std::vector<double> Palette;
};

// C holds N component values already mapped through the Decode range; the result runs from 0
// (black) to 1 (white).
double GrayOf(const TColorSpace& CS, const double* C) {
    switch (CS.Kind) {
    case TColorSpace::ckGray: return C[0];
    // The usual luma weights: pure red gives 0.299.
    case TColorSpace::ckRGB: return 0.299 * C[0] + 0.587 * C[1] + 0.114 * C[2];
    case TColorSpace::ckCMYK:
        // Ink adds up and saturates: C=M=Y=0 with K=0.5 gives 0.5, and any weighted sum of 1 or
        // more gives black.
        return 1.0 - std::min(1.0, 0.3 * C[0] + 0.59 * C[1] + 0.11 * C[2] + C[3]);
    // L* runs from 0 to 100; a and b do not change the lightness.
    case TColorSpace::ckLab: return C[0] / 100.0;
    case TColorSpace::ckTint: {
        // A separation or set of inks shows as dark as its strongest ink.
        double Max = 0;
        for (int I = 0; I < CS.N; ++I) Max = std::max(Max, C[I]);
        return 1.0 - std::min(1.0, Max);
    }
    case TColorSpace::ckIndexed: {
        const long I = std::lround(C[0]);
        // Indexes are rounded; a negative one takes entry 0 and one above HiVal the last entry,
        // e.g. 7.6 with HiVal 5 gives entry 5.
        if (I < 0 || CS.Palette.empty()) return CS.Palette.empty() ? 1.0 : CS.Palette[0];
        return CS.Palette[static_cast<size_t>(std::min<long>(I, CS.HiVal))];
    }
    case TColorSpace::ckNone: return 1.0;
    }
    return 1.0;
}

TColorSpace ByComponents(int N) {
    TColorSpace CS;
    CS.N = N;
    // 1, 3 and 4 components give gray, RGB and CMYK; any other count becomes that many inks, e.g.
    // 2 gives a two-ink tint.
    CS.Kind = N == 3 ? TColorSpace::ckRGB : N == 4 ? TColorSpace::ckCMYK : TColorSpace::ckGray;
    if (N != 1 && N != 3 && N != 4) CS.Kind = TColorSpace::ckTint;
    return CS;
}

// Declared ahead because ReadIndexed and ReadColorSpace call each other; Depth grows by one per
// nesting.
TColorSpace ReadColorSpace(TPDFObject* Obj, const TPDFImageStreamReader& ReadStream, int Depth);

TColorSpace ReadIndexed(TPDFArray* A, const TPDFImageStreamReader& ReadStream, int Depth) {
    TColorSpace CS;
    CS.Kind = TColorSpace::ckIndexed;
    CS.N = 1;
    // The array is [/Indexed base hival lookup]; the base is read one level deeper, so the depth
    // limit also bounds this recursion.
    const TColorSpace Base = ReadColorSpace(A->GetItem(1), ReadStream, Depth + 1);
    if (Base.Kind == TColorSpace::ckIndexed) Fail("indexed colour space on an indexed base");
    // A non-number gives 0 and the value is clamped to 0..255, so the palette has 1 to 256
    // entries.
    CS.HiVal = std::clamp(static_cast<int>(NumberOf(Resolve(A->GetItem(2)), 0)), 0, 255);
    std::string Lookup;
    TPDFObject* L = Resolve(A->GetItem(3));
    // The lookup comes from a string or, when ReadStream is given, from a stream's data; otherwise
    // it stays empty and every entry is white.
    if (auto* S = PDFCast<TPDFString>(L))
        Lookup = S->AsString();
    else if (auto* Stream = PDFCast<TPDFStream>(L); Stream && ReadStream)
        Lookup = ReadStream(Stream);
    CS.Palette.resize(static_cast<size_t>(CS.HiVal) + 1, 1.0);
    std::array<double, 32> C{};
    // Components per entry are capped at the 32 slots of C.
    const size_t N = static_cast<size_t>(std::min(Base.N, 32));
    for (size_t I = 0; I < CS.Palette.size(); ++I) {
        // The entry the lookup is too short for, and every entry after it, keeps 1.0.
        if ((I + 1) * N > Lookup.size()) break;
        // Lookup bytes map to 0..1, except Lab's L, which maps to 0..100: over an RGB base the
        // bytes FF 00 00 give lightness 0.299.
        for (size_t K = 0; K < N; ++K)
            C[K] = static_cast<uint8_t>(Lookup[I * N + K]) / 255.0 *
                   (Base.Kind == TColorSpace::ckLab && K == 0 ? 100.0 : 1.0);
        CS.Palette[I] = GrayOf(Base, C.data());
    }
    return CS;
}

TColorSpace ReadColorSpace(TPDFObject* Obj, const TPDFImageStreamReader& ReadStream, int Depth) {
    // Bounds the Alternate and Indexed base recursion at five levels.
    if (Depth > 4) Fail("colour spaces nested too deeply");
    Obj = Resolve(Obj);
    std::string Family;
    auto* A = PDFCast<TPDFArray>(Obj);
    if (A)
        Family = NameOf(A->GetItem(0));
    else
        Family = NameOf(Obj);
    TColorSpace CS;
    // Calibrated spaces count as their device spaces; their calibration is not used.
    if (Family == "DeviceGray" || Family == "G" || Family == "CalGray") return ByComponents(1);
    if (Family == "DeviceRGB" || Family == "RGB" || Family == "CalRGB") return ByComponents(3);
    if (Family == "DeviceCMYK" || Family == "CMYK") return ByComponents(4);
    if (Family == "Lab") {
        CS.Kind = TColorSpace::ckLab;
        CS.N = 3;
        return CS;
    }
    if (Family == "ICCBased" && A) {
        // The profile is not applied: its component count says which device space it
        // stands for, which is as near as lightness needs.
        auto* Stream = PDFCast<TPDFStream>(Resolve(A->GetItem(1)));
        // A missing or non-numeric N reads as 0, which leads to the Alternate.
        const int N = Stream ? Stream->Dictionary()->IntValue("N", 0) : 0;
        if (N == 1 || N == 3 || N == 4) return ByComponents(N);
        if (Stream)
            if (TPDFObject* Alt = Stream->Dictionary()->FindValueByKeyName("Alternate"))
                return ReadColorSpace(Alt, ReadStream, Depth + 1);
        Fail("ICC profile without a usable component count");
    }
    // An Indexed array needs all four items; a shorter one falls through to the unsupported-family
    // error.
    if ((Family == "Indexed" || Family == "I") && A && A->Count() >= 4)
        return ReadIndexed(A, ReadStream, Depth);
    if (Family == "Separation") {
        // A Separation given as a bare name, without its array, has no colourant name and counts
        // as a tint.
        CS.Kind = NameOf(A ? A->GetItem(1) : nullptr) == "None" ? TColorSpace::ckNone
                                                                : TColorSpace::ckTint;
        CS.N = 1;
        return CS;
    }
    if (Family == "DeviceN" && A) {
        auto* Names = PDFCast<TPDFArray>(Resolve(A->GetItem(1)));
        // 1 to 32 colourants; their count becomes the number of samples per pixel.
        if (!Names || Names->Count() < 1 || Names->Count() > 32)
            Fail("DeviceN colour space without its colourant names");
        CS.Kind = TColorSpace::ckTint;
        CS.N = Names->Count();
        return CS;
    }
    // Pattern and any other family end here, as does an object that is neither a name nor an
    // array.
    if (Family.empty()) Fail("image without a colour space");
    Fail("unsupported colour space " + Family);
}

// One 255 byte per pixel; callers check W and H first, so the product stays within
// cMaxImagePixels.
std::vector<uint8_t> WhitePixels(int32_t W, int32_t H) {
    return std::vector<uint8_t>(static_cast<size_t>(W) * static_cast<size_t>(H), 255);
}

// Clamps to 0..1 first, then rounds: 0.5 gives 128, since 127.5 rounds up.
uint8_t ToByte(double V) {
    return static_cast<uint8_t>(std::lround(std::clamp(V, 0.0, 1.0) * 255.0));
}

} // namespace

// Short is the inline-image key and is tried only when Key is absent; the value comes back
// resolved.
TPDFObject* PDFImageValue(TPDFDictionary* Dict, const char* Key, const char* Short) {
    if (!Dict) return nullptr;
    TPDFObject* V = Dict->FindValueByKeyName(Key);
    if (!V && Short) V = Dict->FindValueByKeyName(Short);
    return Resolve(V);
}

std::string PDFImageFilter(TPDFDictionary* Dict) {
    TPDFObject* F = PDFImageValue(Dict, "Filter", "F");
    std::string Last;
    // With a filter array only its last name decides which codec reads the data; an empty array
    // gives no filter.
    if (auto* A = PDFCast<TPDFArray>(F)) {
        if (A->Count() > 0) Last = NameOf(A->GetItem(A->Count() - 1));
    } else {
        Last = NameOf(F);
    }
    if (Last == "DCTDecode" || Last == "DCT") return "DCTDecode";
    if (Last == "CCITTFaxDecode" || Last == "CCF") return "CCITTFaxDecode";
    if (Last == "JBIG2Decode") return "JBIG2Decode";
    if (Last == "JPXDecode") return "JPXDecode";
    if (Last == "RunLengthDecode" || Last == "RL") return "RunLengthDecode";
    // Any other name, or none, gives empty, and PDFDecodeImage then takes the data as raw samples.
    return {};
}

std::string RunLengthDecode(const std::string& Data, int64_t MaxSize) {
    std::string Out;
    size_t I = 0;
    // The output never grows past MaxSize; a negative MaxSize gives empty output.
    const auto Max = static_cast<size_t>(std::max<int64_t>(MaxSize, 0));
    while (I < Data.size() && Out.size() < Max) {
        const auto L = static_cast<uint8_t>(Data[I++]);
        // Length 128 marks the end of the data.
        if (L == 128) break;
        if (L < 128) {
            const size_t N = std::min<size_t>({size_t(L) + 1, Data.size() - I, Max - Out.size()});
            Out.append(Data, I, N);
            I += size_t(L) + 1;
        } else {
            // A repeat length with no byte after it ends decoding.
            if (I >= Data.size()) break;
            // A length L above 128 repeats the next byte 257 - L times: FE 41 gives 41 41 41.
            Out.append(std::min<size_t>(257 - size_t(L), Max - Out.size()), Data[I++]);
        }
    }
    return Out;
}

TPDFGrayImage PDFImageToGray(TPDFDictionary* Dict, const TPDFRawImage& Raw,
                             const TPDFImageStreamReader& ReadStream) {
    TPDFGrayImage Img;
    Img.Width = Raw.Width;
    Img.Height = Raw.Height;
    // Checked again because a codec's size can differ from the dictionary's.
    if (Raw.Width <= 0 || Raw.Height <= 0 || Raw.Width > cMaxImageSide ||
        Raw.Height > cMaxImageSide || int64_t(Raw.Width) * int64_t(Raw.Height) > cMaxImagePixels)
        Fail("image size out of range");
    // ImageMask true forces one 1-bit component, and any colour space is ignored.
    const TPDFBoolean* MaskFlag = PDFCast<TPDFBoolean>(PDFImageValue(Dict, "ImageMask", "IM"));
    Img.Mask = MaskFlag && MaskFlag->AsBoolean();

    TColorSpace CS;
    if (Img.Mask) {
        CS = ByComponents(1);
    } else {
        TPDFObject* CSObj = PDFImageValue(Dict, "ColorSpace", "CS");
        // A codec that knows its own colour (JPEG 2000, a JPEG reduced to gray) is read by
        // its component count when the dictionary names none or one of another size.
        if (CSObj) CS = ReadColorSpace(CSObj, ReadStream, 0);
        // DeviceRGB over a one-component codec result becomes gray; without a codec,
        // Raw.Components came from this same colour space, so the two agree.
        if (!CSObj || CS.N != Raw.Components) CS = ByComponents(Raw.Components);
    }
    const int N = CS.N;
    const int Bits = Raw.Bits;
    // Can still fail for a mask, whose single component a codec's result may not match.
    if (N != Raw.Components) Fail("image samples and colour space disagree");
    if (Bits != 1 && Bits != 2 && Bits != 4 && Bits != 8 && Bits != 16)
        Fail("unsupported bits per component");

    // The decode range of every component: sample 0 maps to Lo, the largest to Hi.
    std::vector<double> Lo(static_cast<size_t>(N), 0.0), Hi(static_cast<size_t>(N), 1.0);
    // Largest sample value: 255 for 8 bits, 1 for 1 bit.
    const double MaxSample = std::ldexp(1.0, Bits) - 1.0;
    // Indexed defaults to [0 2^Bits-1], so the decoded value is the palette index itself; Lab's L
    // defaults to 0..100, every other component to 0..1.
    if (CS.Kind == TColorSpace::ckIndexed) Hi[0] = MaxSample;
    if (CS.Kind == TColorSpace::ckLab) Hi[0] = 100.0;
    auto* Decode = PDFCast<TPDFArray>(PDFImageValue(Dict, "Decode", "D"));
    bool Inverted = Raw.InvertedCMYK;
    // A Decode array with fewer than two numbers per component is ignored entirely; a non-numeric
    // item keeps its default.
    if (Decode && Decode->Count() >= 2 * N) {
        for (int K = 0; K < N; ++K) {
            Lo[size_t(K)] = NumberOf(Resolve(Decode->GetItem(2 * K)), Lo[size_t(K)]);
            Hi[size_t(K)] = NumberOf(Resolve(Decode->GetItem(2 * K + 1)), Hi[size_t(K)]);
        }
    }
    // Swapping after Decode is read undoes the inverted storage, so sample 255 decodes to no ink.
    if (Inverted)
        for (int K = 0; K < N; ++K) std::swap(Lo[size_t(K)], Hi[size_t(K)]);

    const size_t W = static_cast<size_t>(Raw.Width), H = static_cast<size_t>(Raw.Height);
    // Rows are byte-padded: width 10 with one 1-bit component gives 2 bytes per row, three 8-bit
    // components give 30.
    const size_t RowBytes = (W * size_t(N) * size_t(Bits) + 7) / 8;
    Img.Pixels = WhitePixels(Raw.Width, Raw.Height);
    // Only whole rows that the samples hold are converted; the rest stay white, so short data
    // still yields the rows before the cut.
    const size_t Rows = std::min(H, RowBytes ? Raw.Samples.size() / RowBytes : 0);
    const auto* Src = reinterpret_cast<const uint8_t*>(Raw.Samples.data());

    if (Img.Mask) {
        // Sample 0 paints unless /Decode is [1 0].
        const bool OnePaints = Lo[0] > Hi[0];
        for (size_t Y = 0; Y < Rows; ++Y) {
            const uint8_t* Row = Src + Y * RowBytes;
            uint8_t* Out = Img.Pixels.data() + Y * W;
            for (size_t X = 0; X < W; ++X) {
                // Bits run from the high bit of each byte: pixel 0 is bit 7 of byte 0.
                const bool Bit = (Row[X >> 3] >> (7 - (X & 7))) & 1;
                // Painted pixels become black, the others white.
                Out[X] = Bit == OnePaints ? 0 : 255;
            }
        }
        return Img;
    }

    // Samples up to 8 bits go through a table per component; a gray 8-bit scan, the
    // commonest, through one table per byte.
    std::vector<std::vector<double>> Table;
    if (Bits <= 8) {
        Table.resize(static_cast<size_t>(N));
        for (size_t K = 0; K < size_t(N); ++K) {
            // Each entry is the decoded value of one sample: 4 bits with Decode [0 1] map sample 5
            // to 0.333 and sample 15 to 1.
            Table[K].resize(size_t(1) << Bits);
            for (size_t S = 0; S < Table[K].size(); ++S)
                Table[K][S] = Lo[K] + double(S) * (Hi[K] - Lo[K]) / MaxSample;
        }
    }
    // Also serves one-component Indexed and Separation images, since GrayOf is folded into the
    // byte table.
    if (N == 1 && Bits <= 8) {
        std::array<uint8_t, 256> Gray{};
        for (size_t S = 0; S < Table[0].size(); ++S) {
            const double V = Table[0][S];
            Gray[S] = ToByte(GrayOf(CS, &V));
        }
        // For 1, 2 or 4 bits several samples share a byte, the first in the highest bits.
        const unsigned PerByte = 8u / unsigned(Bits);
        const unsigned Mask = (1u << Bits) - 1u;
        for (size_t Y = 0; Y < Rows; ++Y) {
            const uint8_t* Row = Src + Y * RowBytes;
            uint8_t* Out = Img.Pixels.data() + Y * W;
            if (Bits == 8) {
                for (size_t X = 0; X < W; ++X) Out[X] = Gray[Row[X]];
                continue;
            }
            for (size_t X = 0; X < W; ++X) {
                // For 2 bits and pixel 1: PerByte is 4 and Shift is 2 × (4 - 1 - 1) = 4, so the
                // sample is bits 5..4 of byte 0.
                const unsigned Shift = unsigned(Bits) * (PerByte - 1u - unsigned(X % PerByte));
                Out[X] = Gray[(Row[X / PerByte] >> Shift) & Mask];
            }
        }
        return Img;
    }

    std::vector<double> C(static_cast<size_t>(N));
    for (size_t Y = 0; Y < Rows; ++Y) {
        const uint8_t* Row = Src + Y * RowBytes;
        uint8_t* Out = Img.Pixels.data() + Y * W;
        // Restarts at 0 on each row, since every row begins on a byte; the components of a pixel
        // follow each other.
        size_t BitPos = 0;
        for (size_t X = 0; X < W; ++X) {
            for (size_t K = 0; K < size_t(N); ++K) {
                // 16-bit samples are big-endian and skip the table, which would need 65536 entries
                // per component.
                if (Bits == 16) {
                    const size_t B = BitPos / 8;
                    const unsigned S = unsigned(Row[B]) << 8 | Row[B + 1];
                    C[K] = Lo[K] + double(S) * (Hi[K] - Lo[K]) / MaxSample;
                } else if (Bits == 8) {
                    C[K] = Table[K][Row[BitPos / 8]];
                } else {
                    // A sample never crosses a byte boundary, since the depths here divide 8.
                    const unsigned Shift = 8u - unsigned(BitPos % 8) - unsigned(Bits);
                    C[K] = Table[K][(Row[BitPos / 8] >> Shift) & ((1u << Bits) - 1u)];
                }
                BitPos += size_t(Bits);
            }
            Out[X] = ToByte(GrayOf(CS, C.data()));
        }
    }
    return Img;
}

TPDFGrayImage PDFDecodeImage(TPDFDictionary* Dict, const std::string& Data,
                             const TPDFImageStreamReader& ReadStream) {
    // The dictionary's Width and Height are checked even when a codec supplies its own, so a bad
    // dictionary fails before any decoding.
    if (!Dict) Fail("image without a dictionary");
    const int32_t W = static_cast<int32_t>(NumberOf(PDFImageValue(Dict, "Width", "W"), 0));
    const int32_t H = static_cast<int32_t>(NumberOf(PDFImageValue(Dict, "Height", "H"), 0));
    if (W <= 0 || H <= 0 || W > cMaxImageSide || H > cMaxImageSide ||
        int64_t(W) * int64_t(H) > cMaxImagePixels)
        Fail("image size out of range");
    const std::string Filter = PDFImageFilter(Dict);

    // The parameters of the image filter: the last entry of an array of them.
    TPDFDictionary* Parms = nullptr;
    // DecodeParms follow the rule of Filter: with an array, only its last entry, which belongs to
    // the last filter, is used.
    TPDFObject* P = PDFImageValue(Dict, "DecodeParms", "DP");
    if (auto* A = PDFCast<TPDFArray>(P))
        Parms =
            A->Count() > 0 ? PDFCast<TPDFDictionary>(Resolve(A->GetItem(A->Count() - 1))) : nullptr;
    else
        Parms = PDFCast<TPDFDictionary>(P);

    TPDFRawImage Raw;
    if (Filter == "DCTDecode") {
        Raw = PDFDCTDecode(Data);
    } else if (Filter == "JPXDecode") {
        Raw = PDFJPXDecode(Data);
    } else if (Filter == "JBIG2Decode" || Filter == "CCITTFaxDecode") {
        if (Filter == "JBIG2Decode") {
            std::string Globals;
            if (Parms)
                if (auto* G =
                        PDFCast<TPDFStream>(Resolve(Parms->FindValueByKeyName("JBIG2Globals")));
                    G && ReadStream)
                    Globals = ReadStream(G);
            Raw = PDFJBIG2Decode(Data, Globals);
        } else {
            // Defaults: K 0 (Group 3 one-dimensional), 1728 columns and Rows 0, which then takes
            // the image's Height.
            TPDFFaxParms F;
            if (Parms) {
                F.K = Parms->IntValue("K", 0);
                F.Columns = Parms->IntValue("Columns", 1728);
                F.Rows = Parms->IntValue("Rows", 0);
                F.EncodedByteAlign = false;
                if (auto* B = PDFCast<TPDFBoolean>(
                        Resolve(Parms->FindValueByKeyName("EncodedByteAlign"))))
                    F.EncodedByteAlign = B->AsBoolean();
            }
            if (F.Rows <= 0) F.Rows = H;
            Raw = PDFFaxDecode(Data, F);
        }
        // Both codecs give one bit per pixel with 1 for black; the image's samples have 0 for
        // black unless /BlackIs1 says otherwise (JBIG2 never says so).
        bool BlackIs1 = false;
        if (Filter == "CCITTFaxDecode" && Parms)
            if (auto* B = PDFCast<TPDFBoolean>(Resolve(Parms->FindValueByKeyName("BlackIs1"))))
                BlackIs1 = B->AsBoolean();
        // Inverting turns the codecs' 1-for-black into 0-for-black, so the default Decode [0 1] of
        // a gray or mask image reads 0 as black; padding bits flip too but are never read.
        if (!BlackIs1)
            for (char& Ch : Raw.Samples) Ch = static_cast<char>(~static_cast<uint8_t>(Ch));
    } else {
        Raw.Width = W;
        Raw.Height = H;
        // Raw samples are taken as they are; run-length data is expanded, capped at
        // cMaxDecodedStreamSize.
        Raw.Samples =
            Filter == "RunLengthDecode" ? RunLengthDecode(Data, cMaxDecodedStreamSize) : Data;
        const TPDFBoolean* MaskFlag = PDFCast<TPDFBoolean>(PDFImageValue(Dict, "ImageMask", "IM"));
        // A mask is always one 1-bit component, whatever BitsPerComponent says.
        if (MaskFlag && MaskFlag->AsBoolean()) {
            Raw.Components = 1;
            Raw.Bits = 1;
        } else {
            TPDFObject* CSObj = PDFImageValue(Dict, "ColorSpace", "CS");
            if (!CSObj) Fail("image without a colour space");
            // Samples per pixel come from the colour space, e.g. 3 for DeviceRGB or the colourant
            // count of DeviceN.
            Raw.Components = ReadColorSpace(CSObj, ReadStream, 0).N;
            // Defaults to 8 when missing; PDFImageToGray accepts only 1, 2, 4, 8 and 16.
            Raw.Bits =
                static_cast<int32_t>(NumberOf(PDFImageValue(Dict, "BitsPerComponent", "BPC"), 8));
        }
    }
    // A codec's own size wins; the dictionary's is what the page expects, and an image of
    // another size is still drawn into the same place.
    if (Raw.Width <= 0 || Raw.Height <= 0) Fail("image data unreadable");
    // Dict is passed on, so ImageMask, ColorSpace and Decode also apply to a codec's samples.
    return PDFImageToGray(Dict, Raw, ReadStream);
}

} // namespace Orvane
