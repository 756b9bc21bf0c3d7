#include "ocr/PageRecognizer.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string_view>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include <leptonica/allheaders.h>
#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include "syntax/Errors.h"

namespace Orvane {

namespace {

[[noreturn]] void Fail(const std::string& Message) {
    throw EPDFError(TPDFErrorCode::ecGeneral, Message);
}

// Tesseract spreads parts of its networks over OpenMP threads. Pages are read one per
// worker and the workers already fill the processors: the engine's own threads only
// contend with them, and spinning while they wait for each other they cost four times the
// time of one thread on two processors. The setting belongs to the calling thread, so it
// is made by the thread that reads the page, before each page.
void KeepToCallingThread() {
    omp_set_max_active_levels(0);
}

std::u16string FromUTF8(const char* S) {
    std::u16string Out;
    if (!S) return Out;
    const auto* P = reinterpret_cast<const unsigned char*>(S);
    while (*P) {
        uint32_t C = *P++;
        int More = 0;
        if (C >= 0xF0) {
            C &= 0x07;
            More = 3;
        } else if (C >= 0xE0) {
            C &= 0x0F;
            More = 2;
        } else if (C >= 0xC0) {
            C &= 0x1F;
            More = 1;
        }
        for (; More > 0 && (*P & 0xC0) == 0x80; --More) C = (C << 6) | (*P++ & 0x3F);
        if (C >= 0x10000) {
            C -= 0x10000;
            Out.push_back(static_cast<char16_t>(0xD800 + (C >> 10)));
            Out.push_back(static_cast<char16_t>(0xDC00 + (C & 0x3FF)));
        } else {
            Out.push_back(static_cast<char16_t>(C));
        }
    }
    return Out;
}

std::vector<std::string> SplitLanguages(const std::string& Languages) {
    std::vector<std::string> Out;
    std::stringstream In(Languages);
    std::string Item;
    while (std::getline(In, Item, '+'))
        if (!Item.empty()) Out.push_back(Item);
    return Out;
}

// Debian's package for a model: tesseract-ocr-deu for "deu", tesseract-ocr-script-latn for
// "Latin" (script models go by the script's four-letter code).
std::string PackageOf(const std::string& Model) {
    if (!Model.empty() && std::isupper(static_cast<unsigned char>(Model[0]))) {
        std::string Code = Model.substr(0, 4);
        for (char& C : Code) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
        return "tesseract-ocr-script-" + Code;
    }
    return "tesseract-ocr-" + Model;
}

struct TPixDeleter {
    void operator()(PIX* P) const { pixDestroy(&P); }
};
using TPix = std::unique_ptr<PIX, TPixDeleter>;

TPix ToPix(const TPDFPageCanvas& Canvas) {
    TPix Pix(pixCreate(Canvas.Width, Canvas.Height, 8));
    if (!Pix) Fail("out of memory for the page image");
    l_uint32* Data = pixGetData(Pix.get());
    const int Wpl = pixGetWpl(Pix.get());
    for (int Y = 0; Y < Canvas.Height; ++Y) {
        l_uint32* Line = Data + size_t(Y) * size_t(Wpl);
        const uint8_t* Row = Canvas.Pixels.data() + size_t(Y) * size_t(Canvas.Width);
        for (int X = 0; X < Canvas.Width; ++X) SET_DATA_BYTE(Line, X, Row[X]);
    }
    const int Dpi = static_cast<int>(std::lround(Canvas.Resolution));
    pixSetResolution(Pix.get(), Dpi, Dpi);
    return Pix;
}

// The angle (degrees, clockwise positive as Leptonica turns) that straightens the scan, or 0
// when it is straight or the measure is unsure. Only small skews are corrected: a page
// turned by more is laid out that way on purpose, or needs orientation detection.
double FindSkew(PIX* Gray) {
    TPix Binary(pixConvertTo1(Gray, 160));
    if (!Binary) return 0;
    l_float32 Angle = 0, Confidence = 0;
    if (pixFindSkew(Binary.get(), &Angle, &Confidence) != 0) return 0;
    if (Confidence < 3.0f || std::fabs(Angle) < 0.1f || std::fabs(Angle) > 7.0f) return 0;
    return Angle;
}

void AppendNumber(std::u16string& R, double V) {
    char Buf[64];
    auto Res = std::to_chars(Buf, Buf + sizeof(Buf), V, std::chars_format::fixed, 2);
    std::string_view S(Buf, Res.ec == std::errc() ? static_cast<size_t>(Res.ptr - Buf) : 0);
    if (S.find('.') != std::string_view::npos) {
        while (!S.empty() && S.back() == '0') S.remove_suffix(1);
        if (!S.empty() && S.back() == '.') S.remove_suffix(1);
    }
    if (S == "-0") S = "0";
    for (char C : S) R.push_back(static_cast<char16_t>(C));
}

// The direction along the baseline on the canvas (y down) for each way Tesseract finds a
// block's letters standing: upright, turned to the right, upside down, turned to the left.
constexpr int cAlongBaseline[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};

// The part of an em a font's tall letters reach above the baseline, as the page's words take
// it.
constexpr double cAscent = 0.8;

} // namespace

std::vector<TPDFWord> PDFOCRPageWords(const TPDFOCRPage& Page) {
    std::vector<TPDFWord> Words;
    Words.reserve(Page.Words.size());
    for (size_t I = 0; I < Page.Words.size(); ++I) {
        const TPDFOCRWord& O = Page.Words[I];
        TPDFWord W;
        W.Text = O.Text;
        W.Turn = O.Turn & 3;
        double U[4], V[4];
        UprightPoint(W.Turn, O.X0, O.Y0, U[0], V[0]);
        UprightPoint(W.Turn, O.X1, O.Y0, U[1], V[1]);
        UprightPoint(W.Turn, O.X0, O.Y1, U[2], V[2]);
        UprightPoint(W.Turn, O.X1, O.Y1, U[3], V[3]);
        W.U0 = *std::min_element(U, U + 4);
        W.U1 = *std::max_element(U, U + 4);
        W.Top = *std::min_element(V, V + 4);
        W.Bottom = *std::max_element(V, V + 4);
        double BaseU = 0;
        UprightPoint(W.Turn, O.BaseX, O.BaseY, BaseU, W.Base);
        W.First = I;
        Words.push_back(std::move(W));
    }
    // A line's words follow one another and share its baseline and size.
    for (size_t First = 0, Last = 0; First < Words.size(); First = Last) {
        double Top = Words[First].Top, Bottom = Words[First].Bottom;
        for (Last = First + 1;
             Last < Words.size() && Page.Words[Last].Line == Page.Words[First].Line &&
             Words[Last].Turn == Words[First].Turn;
             ++Last) {
            Top = std::min(Top, Words[Last].Top);
            Bottom = std::max(Bottom, Words[Last].Bottom);
        }
        const double Base = std::clamp(Words[First].Base, Top, Bottom);
        const double Em = std::max(Bottom - Top, (Base - Top) / cAscent);
        for (size_t K = First; K < Last; ++K) {
            Words[K].Base = Base;
            Words[K].Em = Em;
        }
    }
    return Words;
}

std::u16string PDFOCRRecords(const TPDFOCRPage& Page) {
    std::u16string R;
    for (const TPDFOCRWord& W : Page.Words) {
        AppendNumber(R, W.X0);
        R += u',';
        AppendNumber(R, W.Y0);
        R += u",#000000,";
        AppendNumber(R, W.Y1 - W.Y0);
        R += u",\"OCR\",\"";
        R += W.Text;
        R += u"\"\r\n";
    }
    return R;
}

std::string PDFTessdataFolder() {
    if (const char* Env = std::getenv("TESSDATA_PREFIX"); Env && *Env) return Env;
    for (const char* Dir : {"/usr/share/tesseract-ocr/5/tessdata",
                            "/usr/share/tesseract-ocr/4.00/tessdata", "/usr/share/tessdata"}) {
        std::error_code Ec;
        if (std::filesystem::is_directory(Dir, Ec)) return Dir;
    }
    return "/usr/share/tesseract-ocr/5/tessdata";
}

std::string PDFDefaultOCRLanguages() {
    return "eng";
}

TPDFPageRecognizer::TPDFPageRecognizer(std::string Languages) : FLanguages(std::move(Languages)) {}

TPDFPageRecognizer::~TPDFPageRecognizer() {
    for (auto& [Name, Engine] : FEngines)
        if (Engine.Api) Engine.Api->End();
    if (FDetector) FDetector->End();
}

tesseract::TessBaseAPI& TPDFPageRecognizer::EngineFor(const std::string& Languages) {
    auto [It, Fresh] = FEngines.try_emplace(Languages);
    TEngine& E = It->second;
    if (!Fresh) {
        if (!E.Api) Fail(E.Error);
        return *E.Api;
    }
    const std::string Folder = PDFTessdataFolder();
    const std::vector<std::string> Models = SplitLanguages(Languages);
    if (Models.empty()) E.Error = "no language model named for text recognition";
    for (const std::string& Model : Models) {
        std::error_code Ec;
        if (!std::filesystem::exists(std::filesystem::path(Folder) / (Model + ".traineddata"),
                                     Ec)) {
            E.Error = "language model \"" + Model + "\" is not installed (Debian package " +
                      PackageOf(Model) + ")";
            break;
        }
    }
    if (!E.Error.empty()) Fail(E.Error);
    auto Api = std::make_unique<tesseract::TessBaseAPI>();
    // Tesseract's own chatter ("Estimating resolution", "Empty page!!") stays out of the
    // program's output.
    Api->SetVariable("debug_file", "/dev/null");
    if (Api->Init(Folder.c_str(), Languages.c_str(), tesseract::OEM_LSTM_ONLY) != 0) {
        E.Error = "text recognition could not start with \"" + Languages + "\"";
        Fail(E.Error);
    }
    // Orientation and script detection first: a scan stored turned (without /Rotate to turn
    // it back) reads as well as an upright one.
    Api->SetPageSegMode(tesseract::PSM_AUTO_OSD);
    E.Api = std::move(Api);
    return *E.Api;
}

std::string TPDFPageRecognizer::ChooseLanguages(::Pix* Image, int Dpi, bool& Upright) {
    Upright = false;
    if (!FLanguages.empty()) return FLanguages;
    const std::string Folder = PDFTessdataFolder();
    std::error_code Ec;
    if (!FDetectorTried) {
        FDetectorTried = true;
        if (std::filesystem::exists(std::filesystem::path(Folder) / "osd.traineddata", Ec)) {
            FDetector = std::make_unique<tesseract::TessBaseAPI>();
            FDetector->SetVariable("debug_file", "/dev/null");
            if (FDetector->Init(Folder.c_str(), "osd", tesseract::OEM_TESSERACT_ONLY) != 0)
                FDetector.reset();
            else
                FDetector->SetPageSegMode(tesseract::PSM_OSD_ONLY);
        }
    }
    std::string Chosen = PDFDefaultOCRLanguages();
    if (!FDetector) return Chosen;
    FDetector->SetImage(Image);
    FDetector->SetSourceResolution(Dpi);
    int Degrees = 0;
    float DegreesConf = 0, ScriptConf = 0;
    const char* Script = nullptr;
    if (FDetector->DetectOrientationScript(&Degrees, &DegreesConf, &Script, &ScriptConf) &&
        Script) {
        Upright = Degrees == 0;
        // Latin script stays with the English model: on English scans it reads a little
        // better than the Latin script model (which keeps the accents of other languages;
        // --ocr-lang Latin asks for it), and at two thirds of its cost.
        if (std::string_view(Script) == "Latin") Script = "";
        // Debian installs script models beside the language models (or in script/).
        for (const std::string& Name : {std::string(Script), "script/" + std::string(Script)}) {
            if (Name.empty() || !std::isalpha(static_cast<unsigned char>(Name[0]))) break;
            if (std::filesystem::exists(std::filesystem::path(Folder) / (Name + ".traineddata"),
                                        Ec)) {
                Chosen = Name;
                break;
            }
        }
    }
    FDetector->Clear();
    return Chosen;
}

TPDFOCRPage TPDFPageRecognizer::Recognize(const TPDFPageCanvas& Canvas) {
    TPDFOCRPage Page;
    if (Canvas.Width <= 0 || Canvas.Height <= 0) return Page;
    KeepToCallingThread();
    TPix Pix = ToPix(Canvas);
    const double Skew = FindSkew(Pix.get());
    if (Skew != 0) {
        TPix Straight(pixRotate(Pix.get(), static_cast<l_float32>(Skew * M_PI / 180.0),
                                L_ROTATE_AREA_MAP, L_BRING_IN_WHITE, 0, 0));
        if (Straight) {
            Pix = std::move(Straight);
            Page.Skew = Skew;
        }
    }
    const int Dpi = static_cast<int>(std::lround(Canvas.Resolution));
    bool Upright = false;
    Page.Languages = ChooseLanguages(Pix.get(), Dpi, Upright);
    tesseract::TessBaseAPI& Api = EngineFor(Page.Languages);
    // A page the detector found upright needs no second search for its orientation.
    Api.SetPageSegMode(Upright ? tesseract::PSM_AUTO : tesseract::PSM_AUTO_OSD);
    Api.SetImage(Pix.get());
    Api.SetSourceResolution(Dpi);
    if (Api.Recognize(nullptr) != 0) {
        Api.Clear();
        Fail("text recognition failed on the page");
    }

    // A word's box goes back through the straightening (a turn about the centre) and then
    // from canvas to page space.
    const double Rad = Page.Skew * M_PI / 180.0, Cos = std::cos(Rad), Sin = std::sin(Rad);
    const double CX = Canvas.Width / 2.0, CY = Canvas.Height / 2.0;
    const auto ToPage = [&](double X, double Y, double& PX, double& PY) {
        const double DX = X - CX, DY = Y - CY;
        const double OX = CX + Cos * DX + Sin * DY, OY = CY - Sin * DX + Cos * DY;
        const TPDFAffine& M = Canvas.ToPage;
        PX = M[0] * OX + M[2] * OY + M[4];
        PY = M[1] * OX + M[3] * OY + M[5];
    };

    std::unique_ptr<tesseract::ResultIterator> It(Api.GetIterator());
    int Block = -1, Line = -1;
    bool LineOpen = false;
    if (It) {
        do {
            if (It->Empty(tesseract::RIL_WORD)) continue;
            const bool NewBlock = It->IsAtBeginningOf(tesseract::RIL_BLOCK);
            const bool NewPara = It->IsAtBeginningOf(tesseract::RIL_PARA);
            const bool NewLine = It->IsAtBeginningOf(tesseract::RIL_TEXTLINE);
            if (NewBlock) ++Block;
            if (NewLine || NewBlock) ++Line;
            if (LineOpen && (NewLine || NewBlock)) {
                Page.Text += u"\r\n";
                if (NewPara || NewBlock) Page.Text += u"\r\n";
                LineOpen = false;
            }
            std::unique_ptr<char[]> Text(It->GetUTF8Text(tesseract::RIL_WORD));
            TPDFOCRWord Word;
            Word.Text = FromUTF8(Text.get());
            if (Word.Text.empty()) continue;
            if (LineOpen) Page.Text += u' ';
            Page.Text += Word.Text;
            LineOpen = true;
            int L = 0, T = 0, R = 0, B = 0;
            It->BoundingBox(tesseract::RIL_WORD, &L, &T, &R, &B);
            double XS[4], YS[4];
            ToPage(L, T, XS[0], YS[0]);
            ToPage(R, T, XS[1], YS[1]);
            ToPage(L, B, XS[2], YS[2]);
            ToPage(R, B, XS[3], YS[3]);
            Word.X0 = *std::min_element(XS, XS + 4);
            Word.X1 = *std::max_element(XS, XS + 4);
            Word.Y0 = *std::min_element(YS, YS + 4);
            Word.Y1 = *std::max_element(YS, YS + 4);
            Word.Confidence = It->Confidence(tesseract::RIL_WORD);
            Word.Block = std::max(Block, 0);
            Word.Line = std::max(Line, 0);
            // Which way the block's letters stand on the canvas gives the baseline's direction
            // on the page, and the side of the box where a line without Tesseract's baseline
            // is taken to stand.
            tesseract::Orientation Up = tesseract::ORIENTATION_PAGE_UP;
            tesseract::WritingDirection Writing{};
            tesseract::TextlineOrder Order{};
            float Deskew = 0;
            It->Orientation(&Up, &Writing, &Order, &Deskew);
            const int* Along = cAlongBaseline[static_cast<int>(Up) & 3];
            double AX, AY, BX, BY;
            ToPage(CX, CY, AX, AY);
            ToPage(CX + Along[0] * 100.0, CY + Along[1] * 100.0, BX, BY);
            Word.Turn =
                std::fabs(BX - AX) >= std::fabs(BY - AY) ? (BX > AX ? 0 : 2) : (BY > AY ? 1 : 3);
            int BL0 = 0, BT0 = 0, BL1 = 0, BT1 = 0;
            if (It->Baseline(tesseract::RIL_TEXTLINE, &BL0, &BT0, &BL1, &BT1)) {
                ToPage((BL0 + BL1) / 2.0, (BT0 + BT1) / 2.0, Word.BaseX, Word.BaseY);
            } else {
                // The middle of the box's side at the letters' feet (Down is Along turned a
                // quarter clockwise, the canvas's y pointing down).
                const double DownX = -Along[1], DownY = Along[0];
                ToPage((L + R) / 2.0 + DownX * (R - L) / 2.0, (T + B) / 2.0 + DownY * (B - T) / 2.0,
                       Word.BaseX, Word.BaseY);
            }
            Page.Words.push_back(std::move(Word));
        } while (It->Next(tesseract::RIL_WORD));
    }
    if (LineOpen) Page.Text += u"\r\n";
    Api.Clear();
    return Page;
}

bool TPDFPageRecognizer::ReadPage(TVedadIVIDocument& Doc, TPDFIndRef* PageRef,
                                  const std::u16string& LayerText, TPDFOCRMode Mode,
                                  TPDFOCRPage& Out) {
    if (Mode == ocrOff || !PageRef) return false;
    if (Mode == ocrAuto && std::any_of(LayerText.begin(), LayerText.end(), [](char16_t C) {
            return C != u' ' && C != u'\r' && C != u'\n' && C != u'\t' && C != 0xA0 && C != u'\f';
        }))
        return false;
    const TPDFPageCanvas Canvas =
        ComposePageCanvas(Doc, PageRef, Mode == ocrAuto ? cOCRMinCoverage : 0.0);
    if (Canvas.Width <= 0) return false;
    if (Canvas.Images == 0)
        Fail(Canvas.Problems.empty() ? std::string("no image of the page could be decoded")
                                     : Canvas.Problems.front());
    Out = Recognize(Canvas);
    Out.Left = Canvas.Box[0];
    Out.Top = Canvas.Box[3];
    return true;
}

} // namespace Orvane
