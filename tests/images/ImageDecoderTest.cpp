// Image samples to gray: every sample size, colour space, /Decode and mask rule on images of a
// few pixels whose gray values are known, the inline abbreviations, RunLength, and the codecs'
// answers to data that is not theirs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "images/DCTDecoder.h"
#include "images/FaxDecoder.h"
#include "images/ImageDecoder.h"
#include "images/JBIG2Decoder.h"
#include "images/JPXDecoder.h"
#include "syntax/Errors.h"
#include "syntax/Objects.h"

using namespace Orvane;

namespace {

// Gray turns the image's pixels into a vector of ints, so each case compares against a plain brace
// list of numbers and a mismatch prints readable values.
std::vector<int> Gray(const TPDFGrayImage& Img) {
    return {Img.Pixels.begin(), Img.Pixels.end()};
}

// Each case pairs dictionary entries with raw sample bytes and the gray values expected, one per
// pixel, row after row. For "gray 1", 0xa0 gives the bits 1,0,1 and then padding, so 255,0,255,
// and 0x40 gives 0,1,0, so 0,255,0. For "gray 2", 0x1b splits into 0,1,2,3, and each is scaled by
// 255/3. For RGB, pure red and pure green give 76 and 150, that is 0.299·255 and 0.587·255
// rounded.
TEST(ImageToGray, SampleSizesColourSpacesAndDecodeArrays) {
    struct TCase {
        const char* Name;
        // Dict holds the entries only; the loop below wraps them in << >> before parsing.
        std::string Dict; // without the data
        std::string Data;
        std::vector<int> Expected;
    } Cases[] = {
        {"gray 8",
         "/Width 3 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
         std::string("\x00\x80\xff", 3),
         {0, 128, 255}},
        {"gray 1, rows padded to bytes",
         "/Width 3 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 1",
         std::string("\xa0\x40", 2),
         {255, 0, 255, 0, 255, 0}},
        {"gray 1 inverted by /Decode",
         "/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 1 /Decode [1 0]",
         std::string("\x80", 1),
         {0, 255}},
        {"gray 2",
         "/Width 4 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 2",
         std::string("\x1b", 1),
         {0, 85, 170, 255}},
        {"gray 4",
         "/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 4",
         std::string("\x0f", 1),
         {0, 255}},
        {"gray 16",
         "/Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 16",
         std::string("\xff\xff\x80\x00", 4),
         {255, 128}},
        {"RGB",
         "/Width 3 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8",
         std::string("\xff\x00\x00\x00\xff\x00\xff\xff\xff", 9),
         {76, 150, 255}},
        {"CMYK: black ink and no ink",
         "/Width 2 /Height 1 /ColorSpace /DeviceCMYK /BitsPerComponent 8",
         std::string("\x00\x00\x00\xff\x00\x00\x00\x00", 8),
         {0, 255}},
        {"CalRGB as RGB",
         "/Width 1 /Height 1 /ColorSpace [/CalRGB << /WhitePoint [1 1 1] >>] /BitsPerComponent 8",
         std::string("\x00\x00\x00", 3),
         {0}},
        {"Indexed with a string table",
         "/Width 3 /Height 1 /ColorSpace [/Indexed /DeviceRGB 1 <FFFFFF000000>] "
         "/BitsPerComponent 8",
         std::string("\x00\x01\x07", 3),
         {255, 0, 0}},
        {"Indexed, 1 bit, index decode inverted",
         "/Width 2 /Height 1 /ColorSpace [/Indexed /DeviceGray 1 <00FF>] /BitsPerComponent 1 "
         "/Decode [1 0]",
         std::string("\x80", 1),
         {0, 255}},
        {"Separation: full tint is black",
         "/Width 2 /Height 1 /ColorSpace [/Separation /Spot /DeviceGray null] /BitsPerComponent 8",
         std::string("\xff\x00", 2),
         {0, 255}},
        {"Separation None paints nothing",
         "/Width 1 /Height 1 /ColorSpace [/Separation /None /DeviceGray null] /BitsPerComponent 8",
         std::string("\xff", 1),
         {255}},
        {"DeviceN: the strongest ink",
         "/Width 1 /Height 1 /ColorSpace [/DeviceN [/A /B] /DeviceGray null] /BitsPerComponent 8",
         std::string("\x00\xff", 2),
         {0}},
        {"image mask: 0 paints",
         "/Width 2 /Height 1 /ImageMask true",
         std::string("\x80", 1),
         {255, 0}},
        {"image mask with /Decode [1 0]: 1 paints",
         "/Width 2 /Height 1 /ImageMask true /Decode [1 0]",
         std::string("\x80", 1),
         {0, 255}},
        {"rows missing from short data are white",
         "/Width 1 /Height 3 /ColorSpace /DeviceGray /BitsPerComponent 8",
         std::string("\x00", 1),
         {0, 255, 255}},
        {"RunLength",
         "/Width 4 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 "
         "/Filter /RunLengthDecode",
         std::string("\x00\x00\xfe\xff\x80", 5),
         {0, 255, 255, 255}},
        {"inline abbreviations",
         "/W 2 /H 1 /CS /G /BPC 8 /F /RL",
         std::string("\xff\x00\x80", 3),
         {0, 0}},
    };
    // Each case gets its own structure. For "RunLength", 00 00 copies one literal byte, fe ff
    // repeats ff 257−254 = 3 times, and 80 ends the data. In the inline case, /RL with ff 00
    // repeats 00 twice.
    for (const TCase& C : Cases) {
        TPDFStructure S;
        auto* Dict = PDFCast<TPDFDictionary>(S.Decode("<<" + C.Dict + ">>"));
        ASSERT_NE(Dict, nullptr) << C.Name;
        const TPDFGrayImage Img = PDFDecodeImage(Dict, C.Data, nullptr);
        EXPECT_EQ(Gray(Img), C.Expected) << C.Name;
        // Mask is expected to be set exactly when the entries name ImageMask, which only the two
        // mask cases do.
        EXPECT_EQ(Img.Mask, C.Dict.find("ImageMask") != std::string::npos) << C.Name;
    }
}

TEST(ImageToGray, ICCBasedGoesByItsComponentCount) {
    TPDFStructure S;
    // Only object 5 is supplied, as a stream whose dictionary says /N 3. Any other number leaves
    // Obj as it was. S is captured by reference so the stream is built in the same structure that
    // resolves the reference.
    S.SetOnIndObjLookup([&S](TPDFObject*, int ObjNum, int, TPDFObject*& Obj) {
        // Object 5 is a three-component profile.
        if (ObjNum != 5) return;
        auto* Dict = PDFCast<TPDFDictionary>(S.Decode("<< /N 3 >>"));
        Obj = S.NewStreamWithDict("profile", Dict);
    });
    auto* Dict = PDFCast<TPDFDictionary>(
        S.Decode("<< /Width 1 /Height 1 /ColorSpace [/ICCBased 5 0 R] /BitsPerComponent 8 >>"));
    ASSERT_NE(Dict, nullptr);
    // With three components, the sample 0,0,255 is pure blue and gives 29, that is 0.114·255.
    EXPECT_EQ(Gray(PDFDecodeImage(Dict, std::string("\x00\x00\xff", 3), nullptr)),
              std::vector<int>{29});
}

// Every entry must throw EPDFError: zero width, one over-long side, an area too large as a whole,
// no colour space, Pattern, 3 bits per component, an Indexed space over another Indexed one, and
// codec filters given text that is not their data.
TEST(ImageToGray, RefusesWhatCannotBeAnImage) {
    const char* Cases[] = {
        "/Width 0 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
        "/Width 70000 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
        // Within each side's limit, beyond the limit of the whole.
        "/Width 60000 /Height 60000 /ColorSpace /DeviceGray /BitsPerComponent 8",
        "/Width 1 /Height 1 /BitsPerComponent 8",
        "/Width 1 /Height 1 /ColorSpace /Pattern /BitsPerComponent 8",
        "/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 3",
        "/Width 1 /Height 1 /ColorSpace [/Indexed [/Indexed /DeviceGray 1 <00>] 1 <00>] "
        "/BitsPerComponent 8",
        "/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode",
        "/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /JPXDecode",
        "/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /JBIG2Decode",
    };
    for (const char* C : Cases) {
        TPDFStructure S;
        auto* Dict = PDFCast<TPDFDictionary>(S.Decode(std::string("<<") + C + ">>"));
        ASSERT_NE(Dict, nullptr) << C;
        EXPECT_THROW(PDFDecodeImage(Dict, "not image data at all", nullptr), EPDFError) << C;
    }
}

// 0x36 0xc0 is 001 1011 011 followed by zero padding. 0x00 0x1b 0x60 is the twelve-bit EOL, then
// 1011 and 011, then padding. K −1 selects Group 4 and K 0 selects Group 3 one-dimensional.
TEST(FaxDecode, OneRowInEachCoding) {
    // A row of 8 pixels, 4 white then 4 black: Group 4 codes it in horizontal mode (001,
    // white 4 = 1011, black 4 = 011); Group 3 one-dimensional as the same two runs after an
    // EOL (000000000001). Black comes out as 1 bits.
    struct TCase {
        int K;
        std::string Data;
    } Cases[] = {
        {-1, std::string("\x36\xc0", 2)},
        {0, std::string("\x00\x1b\x60", 3)},
    };
    for (const TCase& C : Cases) {
        TPDFFaxParms P;
        P.K = C.K;
        P.Columns = 8;
        P.Rows = 1;
        const TPDFRawImage Raw = PDFFaxDecode(C.Data, P);
        // Eight one-bit pixels fill exactly one byte, and 0x0f is four white 0 bits followed by
        // four black 1 bits.
        ASSERT_EQ(Raw.Samples.size(), 1u) << C.K;
        EXPECT_EQ(static_cast<uint8_t>(Raw.Samples[0]), 0x0f) << C.K;
    }
}

// The same 300 filler bytes go to every codec, and to JBIG2 as both of its arguments. Each call
// must throw rather than return.
TEST(ImageCodecs, GarbageIsAnErrorNotACrash) {
    const std::string Junk(300, '\x5a');
    EXPECT_THROW(PDFDCTDecode(Junk), EPDFError);
    EXPECT_THROW(PDFJPXDecode(Junk), EPDFError);
    EXPECT_THROW(PDFJBIG2Decode(Junk, Junk), EPDFError);
    TPDFFaxParms P;
    // Rows of 0 leaves the fax decoder nothing to produce, and the test requires a throw here too.
    P.Rows = 0;
    EXPECT_THROW(PDFFaxDecode(Junk, P), EPDFError);
}

} // namespace
