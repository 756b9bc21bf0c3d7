/*
 * Builds a gray page raster for OCR from the page's images alone. TImageWalker scans the content
 * stream and any nested forms, following only q, Q, cm, Do and inline images, and records where
 * each image lands in page space. ComposePageCanvas then measures how much of the crop box the
 * images cover. It goes on only when coverage reaches MinCoverage, and then sizes the canvas from
 * the largest image's own resolution and maps the page with its /Rotate. Each placement is decoded
 * through PDFDecodeImage and painted in content order, with later images over earlier ones. An
 * image that fails to decode adds its reason to Problems instead of stopping the page.
 */
#include "ocr/PageCanvas.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string_view>

#include "direct/DirectDocument.h"
#include "images/ImageDecoder.h"
#include "security/SecurityHandler.h"
#include "syntax/Errors.h"
#include "syntax/Limits.h"
#include "syntax/Objects.h"

namespace Orvane {

// Row-vector matrices as PDF writes them, so the result is L×R: a point goes through L, then R.
// For example, L scaling by 2 and R translating by (10, 0) send (1, 0) to (12, 0).
TPDFAffine PDFAffineConcat(const TPDFAffine& L, const TPDFAffine& R) {
    // L first, then R.
    return {L[0] * R[0] + L[1] * R[2],        L[0] * R[1] + L[1] * R[3],
            L[2] * R[0] + L[3] * R[2],        L[2] * R[1] + L[3] * R[3],
            L[4] * R[0] + L[5] * R[2] + R[4], L[4] * R[1] + L[5] * R[3] + R[5]};
}

// A singular or non-finite matrix gives the identity instead of dividing by a vanishing
// determinant.
TPDFAffine PDFAffineInvert(const TPDFAffine& M) {
    const double Det = M[0] * M[3] - M[1] * M[2];
    if (!std::isfinite(Det) || std::fabs(Det) < 1e-12) return {1, 0, 0, 1, 0, 0};
    const double A = M[3] / Det, B = -M[1] / Det, C = -M[2] / Det, D = M[0] / Det;
    return {A, B, C, D, -(M[4] * A + M[5] * C), -(M[4] * B + M[5] * D)};
}

namespace {

// One image as the page draws it: the unit square through Matrix into page space.
struct TPlacement {
    // Maps the image's unit square to page space, i.e. the CTM at the time the image is drawn.
    TPDFAffine Matrix;
    // The image's declared size in samples. It sets the resolution choice and must be positive for
    // a placement to be kept.
    int32_t Width = 0, Height = 0;
    // An XObject by reference, or an inline image (dictionary and data kept here).
    TPDFIndRef* Ref = nullptr;
    TPDFDictionary* InlineDict = nullptr;
    std::string InlineData;
};

// PDF white space, NUL included.
bool IsWhite(char C) {
    return C == ' ' || C == '\n' || C == '\r' || C == '\t' || C == '\f' || C == '\0';
}
bool IsDelimiter(char C) {
    return C == '(' || C == ')' || C == '<' || C == '>' || C == '[' || C == ']' || C == '{' ||
           C == '}' || C == '/' || C == '%';
}

// Inline-image abbreviations and their full names, for the decoding pipeline, which knows the
// full ones only.
const char* FullKey(std::string_view K) {
    // Only dictionary keys; "I" here means Interpolate, while the colour-space abbreviation "I" is
    // mapped separately in NormaliseInline.
    static const std::pair<const char*, const char*> cKeys[] = {
        {"BPC", "BitsPerComponent"}, {"CS", "ColorSpace"}, {"D", "Decode"},
        {"DP", "DecodeParms"},       {"F", "Filter"},      {"H", "Height"},
        {"IM", "ImageMask"},         {"I", "Interpolate"}, {"W", "Width"}};
    for (const auto& [Short, Full] : cKeys)
        if (K == Short) return Full;
    return nullptr;
}
const char* FullFilter(std::string_view F) {
    static const std::pair<const char*, const char*> cFilters[] = {
        {"AHx", "ASCIIHexDecode"}, {"A85", "ASCII85Decode"},  {"LZW", "LZWDecode"},
        {"Fl", "FlateDecode"},     {"RL", "RunLengthDecode"}, {"CCF", "CCITTFaxDecode"},
        {"DCT", "DCTDecode"}};
    for (const auto& [Short, Full] : cFilters)
        if (F == Short) return Full;
    return nullptr;
}

// A minimal content-stream scanner: it keeps an operand list of numbers, the last name seen and a
// q/Q stack of CTMs, and appends to Placements as images are drawn.
class TImageWalker {
public:
    TImageWalker(TVedadIVIDocument& ADoc, TPDFStructure& ATemp) : Doc(ADoc), Temp(ATemp) {}

    std::vector<TPlacement> Placements;

    void Walk(std::string_view Content, TPDFDictionary* Resources, const TPDFAffine& Base,
              int Depth) {
        // Each Walk call keeps its own stack, so a form's unbalanced q or Q cannot change its
        // caller's state.
        std::vector<TPDFAffine> Stack;
        TPDFAffine CTM = Base;
        // Numbers since the last operator. Strings, dictionaries and hex strings clear it, because
        // their operators take no matrix.
        std::vector<double> Numbers;
        // Never cleared by operators, so Do uses whichever name came last before it.
        std::string LastName;
        size_t P = 0;
        const size_t N = Content.size();
        while (P < N) {
            const char C = Content[P];
            if (IsWhite(C)) {
                ++P;
                continue;
            }
            if (C == '%') {
                while (P < N && Content[P] != '\n' && Content[P] != '\r') ++P;
                continue;
            }
            // Level counts nesting; the opening parenthesis raises it to 1, and a backslash skips
            // the escaped byte so "\)" does not close.
            if (C == '(') {
                // A string, with its escapes and balanced parentheses.
                int Level = 0;
                for (; P < N; ++P) {
                    if (Content[P] == '\\') {
                        ++P;
                    } else if (Content[P] == '(') {
                        ++Level;
                    } else if (Content[P] == ')' && --Level == 0) {
                        ++P;
                        break;
                    }
                }
                Numbers.clear();
                continue;
            }
            // Only the opening is consumed. The closing ">>" is skipped one byte at a time by the
            // single-delimiter case below.
            if (C == '<' && P + 1 < N && Content[P + 1] == '<') {
                P += 2;
                Numbers.clear();
                continue;
            }
            if (C == '<') {
                while (P < N && Content[P] != '>') ++P;
                ++P;
                Numbers.clear();
                continue;
            }
            if (C == '>' || C == '[' || C == ']' || C == '{' || C == '}' || C == ')') {
                ++P;
                continue;
            }
            if (C == '/') {
                size_t E = P + 1;
                while (E < N && !IsWhite(Content[E]) && !IsDelimiter(Content[E])) ++E;
                LastName.assign(Content.substr(P + 1, E - P - 1));
                P = E;
                continue;
            }
            // A regular token: a number, or an operator keyword.
            size_t E = P;
            while (E < N && !IsWhite(Content[E]) && !IsDelimiter(Content[E])) ++E;
            if (E == P) E = P + 1;
            const std::string_view Token = Content.substr(P, E - P);
            P = E;
            // Numbers start with a digit, sign or point, e.g. "-.5". Any other token is treated as
            // an operator.
            if (std::isdigit(static_cast<unsigned char>(Token[0])) || Token[0] == '-' ||
                Token[0] == '+' || Token[0] == '.') {
                Numbers.push_back(DecimalStrToFloat(Token));
                continue;
            }
            if (Token == "q") {
                // Pushes past cMaxGraphicsStateDepth are dropped. A later Q then restores an outer
                // state.
                if (Stack.size() < size_t(cMaxGraphicsStateDepth)) Stack.push_back(CTM);
            } else if (Token == "Q") {
                if (!Stack.empty()) {
                    CTM = Stack.back();
                    Stack.pop_back();
                }
            } else if (Token == "cm" && Numbers.size() >= 6) {
                // Takes the last six numbers, so extra operands before them are ignored.
                const size_t B = Numbers.size() - 6;
                const TPDFAffine M{Numbers[B],     Numbers[B + 1], Numbers[B + 2],
                                   Numbers[B + 3], Numbers[B + 4], Numbers[B + 5]};
                // The new matrix applies before the current CTM, as cm requires. A matrix with any
                // non-finite entry is dropped.
                if (std::all_of(M.begin(), M.end(), [](double V) { return std::isfinite(V); }))
                    CTM = PDFAffineConcat(M, CTM);
            } else if (Token == "Do" && !LastName.empty()) {
                DrawXObject(LastName, Resources, CTM, Depth);
            } else if (Token == "BI") {
                // The inline image's data may hold any bytes, so the scan resumes after its EI
                // rather than tokenising the data.
                P = InlineImage(Content, P, Resources, CTM);
            }
            Numbers.clear();
            // Checked after every operator, so a page never yields more than cMaxOCRImagesPerPage
            // placements.
            if (Placements.size() >= size_t(cMaxOCRImagesPerPage)) return;
        }
    }

    // Follows a chain of references; a chain longer than cMaxIndirectionChain gives null, as a
    // loop would.
    TPDFObject* Fetch(TPDFObject* Obj) {
        for (int I = 0; I < cMaxIndirectionChain; ++I) {
            auto* Ref = PDFCast<TPDFIndRef>(Obj);
            if (!Ref) return Obj;
            Obj = Doc.GetObject(Ref->ObjNum, &Temp);
        }
        return nullptr;
    }

    // The decoded data of a stream reached through Ref (decrypted where the document is).
    std::string StreamData(TPDFStream* Stream, int ObjNum, int GenNum) {
        // The cipher applies only when the document is encrypted. Streams without an object number
        // (inline or direct) and objects the reader reports as compact are read as stored.
        TVedadIVIInfo* Info = Doc.SmartInfo();
        const bool Encrypted = Info && Info->Crypt() && Info->Crypt()->Encrypted() == spEncrypted;
        if (!Encrypted || ObjNum <= 0 || Doc.Reader()->IsCompact(ObjNum))
            return Stream->GetDecodedStream();
        // The guard covers the decode below with the stream's own object and generation numbers.
        TVedadIVICryptGuard Guard(*Info->Crypt(), Stream, ObjNum, GenNum);
        return Stream->GetDecodedStream();
    }

private:
    void DrawXObject(const std::string& Name, TPDFDictionary* Resources, const TPDFAffine& CTM,
                     int Depth) {
        if (!Resources) return;
        auto* XObjects =
            PDFCast<TPDFDictionary>(Fetch(Resources->FindValueByKeyName("XObject", false)));
        if (!XObjects) return;
        // Only indirect references are accepted; a direct value in /XObject is skipped.
        auto* Ref = PDFCast<TPDFIndRef>(XObjects->FindValueByKeyName(Name, false));
        if (!Ref) return;
        auto* Stream = PDFCast<TPDFStream>(Doc.GetObject(Ref->ObjNum, &Temp));
        if (!Stream) return;
        TPDFDictionary* Dict = Stream->Dictionary();
        // Subtype is read as a name where possible, otherwise through StringValue.
        const std::string Subtype = Dict->StringValue("Subtype");
        auto* SubtypeName = PDFCast<TPDFName>(Dict->FindValueByKeyName("Subtype"));
        const std::string Kind = SubtypeName ? SubtypeName->Value() : Subtype;
        if (Kind == "Image") {
            TPlacement Pl;
            Pl.Matrix = CTM;
            Pl.Ref = Ref;
            Pl.Width = Dict->IntValue("Width", 0);
            Pl.Height = Dict->IntValue("Height", 0);
            // Images of non-positive declared size are not recorded.
            if (Pl.Width > 0 && Pl.Height > 0) Placements.push_back(std::move(Pl));
        } else if (Kind == "Form" && Depth < cMaxFormDepth) {
            // /Matrix defaults to the identity. Entries that are not numbers keep their identity
            // values.
            TPDFAffine M{1, 0, 0, 1, 0, 0};
            if (auto* A = PDFCast<TPDFArray>(Fetch(Dict->FindValueByKeyName("Matrix", false)));
                A && A->Count() == 6) {
                for (int I = 0; I < 6; ++I)
                    if (auto* Num = PDFCast<TPDFNumeric>(Fetch(A->GetItem(I))))
                        M[size_t(I)] = Num->AsDouble();
            }
            auto* FormRes =
                PDFCast<TPDFDictionary>(Fetch(Dict->FindValueByKeyName("Resources", false)));
            const std::string Content = StreamData(Stream, Ref->ObjNum, Ref->GenNum);
            // A form without /Resources uses its caller's. Its matrix applies before the CTM that
            // draws it.
            Walk(Content, FormRes ? FormRes : Resources, PDFAffineConcat(M, CTM), Depth + 1);
        }
    }

    // Reads BI ... ID data EI starting after "BI"; returns where to go on.
    size_t InlineImage(std::string_view Content, size_t P, TPDFDictionary* Resources,
                       const TPDFAffine& CTM) {
        // The dictionary runs to the operator ID, a token of its own.
        size_t IdAt = std::string_view::npos;
        // ID counts only between white space, so the letters inside a name such as /IDX do not end
        // the dictionary. Scanning starts at P, just after BI.
        for (size_t Q = P; Q + 1 < Content.size(); ++Q) {
            if (Content[Q] == 'I' && Content[Q + 1] == 'D' && Q > 0 && IsWhite(Content[Q - 1]) &&
                (Q + 2 >= Content.size() || IsWhite(Content[Q + 2]))) {
                IdAt = Q;
                break;
            }
        }
        // Without ID the rest of the stream cannot be tokenised safely, so the scan ends.
        if (IdAt == std::string_view::npos) return Content.size();
        std::string DictText = "<<";
        DictText.append(Content.substr(P, IdAt - P));
        DictText += ">>";
        // Parsed as a dictionary by wrapping the key/value text in brackets.
        auto* Dict = PDFCast<TPDFDictionary>(Temp.Decode(DictText));
        // Skips "ID" and the single white byte after it; a CR LF pair counts as one.
        size_t DataStart = IdAt + 3;
        if (IdAt + 2 < Content.size() && Content[IdAt + 2] == '\r' && IdAt + 3 < Content.size() &&
            Content[IdAt + 3] == '\n')
            DataStart = IdAt + 4;
        if (!Dict || DataStart > Content.size()) return Content.size();
        // Must come before the reads below, which look up only full names such as Filter and
        // Width.
        NormaliseInline(Dict, Resources);

        // Data without a filter has a known length; anything else ends at the first EI that
        // stands between white space.
        size_t DataEnd = std::string_view::npos;
        if (!Dict->FindValueByKeyName("Filter")) {
            const int64_t W = Dict->IntValue("Width", 0), H = Dict->IntValue("Height", 0);
            int64_t Bpc = Dict->IntValue("BitsPerComponent", 8);
            int64_t Comps = 1;
            if (auto* IM = PDFCast<TPDFBoolean>(Dict->FindValueByKeyName("ImageMask"));
                IM && IM->AsBoolean())
                Bpc = 1;
            else if (auto* CS = PDFCast<TPDFName>(Dict->FindValueByKeyName("ColorSpace")))
                Comps = CS->Value() == "DeviceRGB" ? 3 : CS->Value() == "DeviceCMYK" ? 4 : 1;
            if (W > 0 && H > 0 && W <= cMaxImageSide && H <= cMaxImageSide && Bpc > 0 &&
                Bpc <= 16) {
                // Bytes per row rounded up, times rows, e.g. W 10, RGB, 8 bits: (240+7)/8 = 30
                // bytes per row. A length that would run past the content leaves the end to the EI
                // search.
                const int64_t Len = (W * Comps * Bpc + 7) / 8 * H;
                if (Len <= int64_t(Content.size() - DataStart)) DataEnd = DataStart + size_t(Len);
            }
        }
        size_t After = Content.size();
        // When the length is known, EI is looked for only after the data, so EI bytes inside the
        // samples cannot end it early.
        const size_t SearchFrom = DataEnd != std::string_view::npos ? DataEnd : DataStart;
        for (size_t Q = SearchFrom; Q + 1 < Content.size(); ++Q) {
            if (Content[Q] == 'E' && Content[Q + 1] == 'I' && (Q == 0 || IsWhite(Content[Q - 1])) &&
                (Q + 2 >= Content.size() || IsWhite(Content[Q + 2]))) {
                // Without a known length, the data ends before the white byte that precedes EI.
                if (DataEnd == std::string_view::npos) DataEnd = Q > DataStart ? Q - 1 : DataStart;
                After = Q + 2;
                break;
            }
        }
        // Filtered data with no EI after it is dropped.
        if (DataEnd == std::string_view::npos) return Content.size();
        TPlacement Pl;
        Pl.Matrix = CTM;
        Pl.InlineDict = Dict;
        // Copied, since the placement outlives this scan of Content.
        Pl.InlineData.assign(Content.substr(DataStart, DataEnd - DataStart));
        Pl.Width = Dict->IntValue("Width", 0);
        Pl.Height = Dict->IntValue("Height", 0);
        if (Pl.Width > 0 && Pl.Height > 0) Placements.push_back(std::move(Pl));
        return After;
    }

    // Full key and filter names, and a colour space named in the resources put in place.
    void NormaliseInline(TPDFDictionary* Dict, TPDFDictionary* Resources) {
        // Keys and names are replaced with new objects from Temp; the entries stay in their order.
        for (TPDFEntry& E : Dict->Entries) {
            if (!E.Key) continue;
            if (const char* Full = FullKey(E.Key->Value())) E.Key = Temp.NewName(std::string(Full));
        }
        const auto Rename = [this](TPDFObject* V) -> TPDFObject* {
            if (auto* N = PDFCast<TPDFName>(V))
                if (const char* Full = FullFilter(N->Value()))
                    return Temp.NewName(std::string(Full));
            return V;
        };
        for (TPDFEntry& E : Dict->Entries) {
            if (!E.Key || E.Key->Value() != "Filter") continue;
            if (auto* A = PDFCast<TPDFArray>(E.Value))
                for (auto& Item : A->Items) Item = Rename(Item);
            else
                E.Value = Rename(E.Value);
        }
        for (TPDFEntry& E : Dict->Entries) {
            if (!E.Key || E.Key->Value() != "ColorSpace") continue;
            auto* N = PDFCast<TPDFName>(E.Value);
            if (!N) continue;
            static const std::pair<const char*, const char*> cSpaces[] = {{"G", "DeviceGray"},
                                                                          {"RGB", "DeviceRGB"},
                                                                          {"CMYK", "DeviceCMYK"},
                                                                          {"I", "Indexed"}};
            bool Device = false;
            for (const auto& [Short, Full] : cSpaces)
                if (N->Value() == Short) {
                    E.Value = Temp.NewName(std::string(Full));
                    Device = true;
                }
            // A name that is neither abbreviated nor Device-prefixed is a resource name. It is
            // replaced by the /ColorSpace resource it names, when that exists.
            if (Device || N->Value().rfind("Device", 0) == 0 || !Resources) continue;
            if (auto* Spaces = PDFCast<TPDFDictionary>(
                    Fetch(Resources->FindValueByKeyName("ColorSpace", false))))
                if (TPDFObject* Named = Fetch(Spaces->FindValueByKeyName(N->Value(), false)))
                    E.Value = Named;
        }
    }

    TVedadIVIDocument& Doc;
    TPDFStructure& Temp;
};

// Tries the inherited CropBox, then the MediaBox. Each must be four finite numbers, corners are
// put in order, and a box under one unit on either side is rejected. With neither usable, Box
// becomes US Letter, 612×792. Always returns true.
bool ReadBox(TVedadIVIDocument& Doc, TPDFDictionary* Page, TPDFStructure& Temp,
             std::array<double, 4>& Box) {
    for (const char* Key : {"CropBox", "MediaBox"}) {
        TPDFObject* Obj = Doc.ReadInheritedValue(Page, Key);
        if (auto* Ref = PDFCast<TPDFIndRef>(Obj)) Obj = Doc.GetObject(Ref->ObjNum, &Temp);
        auto* A = PDFCast<TPDFArray>(Obj);
        if (!A || A->Count() != 4) continue;
        bool Numbers = true;
        for (int I = 0; I < 4 && Numbers; ++I) {
            TPDFObject* Item = A->GetItem(I);
            if (auto* Ref = PDFCast<TPDFIndRef>(Item)) Item = Doc.GetObject(Ref->ObjNum, &Temp);
            auto* Num = PDFCast<TPDFNumeric>(Item);
            Numbers = Num && std::isfinite(Num->AsDouble());
            if (Numbers) Box[size_t(I)] = Num->AsDouble();
        }
        if (!Numbers) continue;
        if (Box[0] > Box[2]) std::swap(Box[0], Box[2]);
        if (Box[1] > Box[3]) std::swap(Box[1], Box[3]);
        if (Box[2] - Box[0] < 1 || Box[3] - Box[1] < 1) continue;
        return true;
    }
    Box = {0, 0, 612, 792};
    return true;
}

// The bounding box of the unit square under M.
std::array<double, 4> Bounds(const TPDFAffine& M) {
    // Starts inverted so the first corner sets every bound.
    double X0 = 1e300, Y0 = 1e300, X1 = -1e300, Y1 = -1e300;
    for (const auto& [U, V] : {std::pair{0.0, 0.0}, {1.0, 0.0}, {0.0, 1.0}, {1.0, 1.0}}) {
        const double X = M[0] * U + M[2] * V + M[4], Y = M[1] * U + M[3] * V + M[5];
        X0 = std::min(X0, X);
        Y0 = std::min(Y0, Y);
        X1 = std::max(X1, X);
        Y1 = std::max(Y1, Y);
    }
    return {X0, Y0, X1, Y1};
}

// Share of the box that the images' bounding boxes cover together, on a grid.
double CoverageOf(const std::vector<TPlacement>& List, const std::array<double, 4>& Box) {
    // Each cell of a 64×64 grid counts once however many images overlap it. A cell is covered when
    // its centre lies inside an image's bounds.
    constexpr int cGrid = 64;
    std::vector<bool> Covered(cGrid * cGrid, false);
    const double W = Box[2] - Box[0], H = Box[3] - Box[1];
    for (const TPlacement& Pl : List) {
        const auto B = Bounds(Pl.Matrix);
        // First cell whose centre is at or past the left edge: an image spanning the left half
        // gives columns 0 up to 32, i.e. half of 64.
        const int GX0 = std::clamp(int(std::ceil((B[0] - Box[0]) / W * cGrid - 0.5)), 0, cGrid);
        const int GX1 =
            std::clamp(int(std::floor((B[2] - Box[0]) / W * cGrid - 0.5)) + 1, 0, cGrid);
        const int GY0 = std::clamp(int(std::ceil((B[1] - Box[1]) / H * cGrid - 0.5)), 0, cGrid);
        const int GY1 =
            std::clamp(int(std::floor((B[3] - Box[1]) / H * cGrid - 0.5)) + 1, 0, cGrid);
        for (int Y = GY0; Y < GY1; ++Y)
            for (int X = GX0; X < GX1; ++X) Covered[size_t(Y * cGrid + X)] = true;
    }
    // Returns 0 to 1. A box of zero width or height is not reached, since ReadBox never returns
    // one.
    return double(std::count(Covered.begin(), Covered.end(), true)) / (cGrid * cGrid);
}

void Draw(TPDFPageCanvas& Canvas, const TPDFGrayImage& Img, const TPDFAffine& Matrix) {
    // Canvas pixel centres are mapped back into the image's unit square and sampled there.
    const TPDFAffine ToCanvas = PDFAffineConcat(Matrix, Canvas.ToCanvas);
    const TPDFAffine Back = PDFAffineInvert(ToCanvas);
    const auto B = Bounds(ToCanvas);
    // Only the canvas pixels under the image's bounding box are visited, clipped to the canvas.
    const int X0 = std::clamp(int(std::floor(B[0])), 0, Canvas.Width);
    const int X1 = std::clamp(int(std::ceil(B[2])), 0, Canvas.Width);
    const int Y0 = std::clamp(int(std::floor(B[1])), 0, Canvas.Height);
    const int Y1 = std::clamp(int(std::ceil(B[3])), 0, Canvas.Height);
    const double W = Img.Width, H = Img.Height;
    for (int Y = Y0; Y < Y1; ++Y) {
        uint8_t* Row = Canvas.Pixels.data() + size_t(Y) * size_t(Canvas.Width);
        const double CY = Y + 0.5;
        // Inverse-maps the first pixel centre of the row; each step in X then adds Back's first
        // column.
        double U = Back[0] * (X0 + 0.5) + Back[2] * CY + Back[4];
        double V = Back[1] * (X0 + 0.5) + Back[3] * CY + Back[5];
        for (int X = X0; X < X1; ++X, U += Back[0], V += Back[1]) {
            // Half-open edges, [0,1) in U and (0,1] in V, so the index math below always yields a
            // row and column inside the image.
            if (U < 0 || U >= 1 || V <= 0 || V > 1) continue;
            // Image row 0 is the top of the unit square.
            const auto SX = std::min(size_t(U * W), size_t(Img.Width - 1));
            const auto SY = std::min(size_t((1 - V) * H), size_t(Img.Height - 1));
            const uint8_t Px = Img.Pixels[SY * size_t(Img.Width) + SX];
            if (Img.Mask) {
                // A stencil mask paints only where it marks. Every other image overwrites what
                // earlier images left.
                if (Px == 0) Row[X] = 0;
            } else {
                Row[X] = Px;
            }
        }
    }
}

} // namespace

// MinCoverage is a share of the crop box from 0 to 1. When the page, its images or their coverage
// fall short, the canvas comes back with Box and Coverage set but no pixels.
TPDFPageCanvas ComposePageCanvas(TVedadIVIDocument& Doc, TPDFIndRef* PageRef, double MinCoverage) {
    TPDFPageCanvas Canvas;
    TPDFStructure Temp;
    // References met while parsing into Temp, e.g. in an inline image's dictionary, resolve
    // through the document.
    Temp.SetOnIndObjLookup([&Doc, &Temp](TPDFObject*, int ObjNum, int, TPDFObject*& Obj) {
        Obj = Doc.GetObject(ObjNum, &Temp);
    });
    auto* Page = PageRef ? PDFCast<TPDFDictionary>(Doc.GetObject(PageRef->ObjNum, &Temp)) : nullptr;
    if (!Page) return Canvas;
    const std::string Content = Doc.PageContents(Page, PageRef, &Temp);
    TPDFObject* Resources = Doc.ReadInheritedValue(Page, "Resources");
    if (auto* Ref = PDFCast<TPDFIndRef>(Resources)) Resources = Doc.GetObject(Ref->ObjNum, &Temp);

    TImageWalker Walker(Doc, Temp);
    Walker.Walk(Content, PDFCast<TPDFDictionary>(Resources), {1, 0, 0, 1, 0, 0}, 0);
    std::array<double, 4> Box{};
    ReadBox(Doc, Page, Temp, Box);
    Canvas.Box = Box;
    Canvas.Coverage = CoverageOf(Walker.Placements, Box);
    // Box and Coverage are filled in first, so a refused page still reports them.
    if (Walker.Placements.empty() || Canvas.Coverage < MinCoverage) return Canvas;

    // The resolution of the image with most pixels, as the page shows it.
    const TPlacement* Largest = &Walker.Placements.front();
    for (const TPlacement& Pl : Walker.Placements)
        if (int64_t(Pl.Width) * Pl.Height > int64_t(Largest->Width) * Largest->Height)
            Largest = &Pl;
    const TPDFAffine& M = Largest->Matrix;
    // |det| of the CTM is the image's area in square points.
    const double Area = std::fabs(M[0] * M[3] - M[1] * M[2]);
    // 72 × sqrt(samples per square point). For example, a 2550×3300 image filling 612×792 points
    // gives 72 × sqrt(8415000/484704) ≈ 300. A zero area falls back to 300.
    double Dpi = Area > 0 ? 72.0 * std::sqrt(double(Largest->Width) * Largest->Height / Area) : 300;
    if (!std::isfinite(Dpi) || Dpi < 72) Dpi = 72;
    if (Dpi > 1200) Dpi = 1200;

    int Rotate = 0;
    if (auto* R = PDFCast<TPDFNumeric>(Walker.Fetch(Doc.ReadInheritedValue(Page, "Rotate"))))
        Rotate = ((R->AsInteger() % 360) + 360) % 360 / 90 * 90;
    double PW = Box[2] - Box[0], PH = Box[3] - Box[1];
    if (Rotate == 90 || Rotate == 270) std::swap(PW, PH);
    double Scale = Dpi / 72.0;
    const double Pixels = PW * Scale * PH * Scale;
    // Scales both sides down by the same factor, so the canvas area stays within
    // cMaxOCRCanvasPixels.
    if (Pixels > double(cMaxOCRCanvasPixels))
        Scale *= std::sqrt(double(cMaxOCRCanvasPixels) / Pixels);
    Canvas.Resolution = Scale * 72.0;
    Canvas.Width = std::max(1, int(std::lround(PW * Scale)));
    Canvas.Height = std::max(1, int(std::lround(PH * Scale)));
    // Page space to the page as shown (top-left origin, y down), rotated clockwise.
    const double S = Scale;
    switch (Rotate) {
    case 90: Canvas.ToCanvas = {0, S, S, 0, -Box[1] * S, -Box[0] * S}; break;
    case 180: Canvas.ToCanvas = {-S, 0, 0, S, Box[2] * S, -Box[1] * S}; break;
    case 270: Canvas.ToCanvas = {0, -S, -S, 0, Box[3] * S, Box[2] * S}; break;
    // Unrotated: x' = S·(x − Box[0]) and y' = S·(Box[3] − y), so the box's top-left corner becomes
    // pixel (0, 0).
    default: Canvas.ToCanvas = {S, 0, 0, -S, -Box[0] * S, Box[3] * S}; break;
    }
    // ToPage maps canvas pixels back to page space, e.g. for placing recognised text.
    Canvas.ToPage = PDFAffineInvert(Canvas.ToCanvas);
    // Starts white, so areas no image covers read as blank paper.
    Canvas.Pixels.assign(size_t(Canvas.Width) * size_t(Canvas.Height), 255);

    for (TPlacement& Pl : Walker.Placements) {
        try {
            TPDFGrayImage Img;
            // Streams the image refers to are decrypted with their own object numbers. Direct ones
            // get 0 and are read as stored.
            const auto ReadStream = [&Walker](TPDFStream* Stream) {
                return Walker.StreamData(Stream, Stream->IsIndirect() ? Stream->IndObjNum() : 0,
                                         Stream->IsIndirect() ? Stream->IndGenNum() : 0);
            };
            if (Pl.Ref) {
                auto* Stream = PDFCast<TPDFStream>(Doc.GetObject(Pl.Ref->ObjNum, &Temp));
                if (!Stream) continue;
                const std::string Data = Walker.StreamData(Stream, Pl.Ref->ObjNum, Pl.Ref->GenNum);
                Img = PDFDecodeImage(Stream->Dictionary(), Data, ReadStream);
            } else {
                // Wraps the inline data in a stream so its non-image filters run through
                // GetDecodedStream, as they do for XObjects.
                TPDFStream* Stream = Temp.NewStreamWithDict(Pl.InlineData, Pl.InlineDict);
                Img = PDFDecodeImage(Pl.InlineDict, Stream->GetDecodedStream(), ReadStream);
            }
            Draw(Canvas, Img, Pl.Matrix);
            // Counts only images that decoded and were drawn.
            ++Canvas.Images;
        } catch (const std::bad_alloc&) {
            Canvas.Problems.emplace_back("out of memory decoding an image");
        } catch (const std::exception& E) {
            Canvas.Problems.emplace_back(E.what());
        }
    }
    return Canvas;
}

} // namespace Orvane
