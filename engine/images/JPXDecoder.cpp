/*
 * Decodes a JPEG 2000 image from memory through OpenJPEG and reduces it to at most four 8-bit
 * components for gray conversion. TSource and its Read, Skip and Seek callbacks feed OpenJPEG
 * straight from the caller's string. The header is read first, so the image size can be checked
 * against the engine's limits before any tile is decoded. THandles frees codec, stream and image
 * on every exit, including the exceptions Fail raises. The component count is then cut to the
 * colour components, each is rescaled to 8 bits, and sub-sampled planes are stretched to the first
 * component's grid.
 */
#include "images/JPXDecoder.h"

#include <algorithm>
#include <cstring>

#include <openjpeg.h>

#include "syntax/Errors.h"
#include "syntax/Limits.h"

namespace Orvane {

namespace {

// Read position over the caller's data, which must outlive the decode; Pos never passes
// Data->size().
struct TSource {
    const std::string* Data;
    size_t Pos = 0;
};

// Returns (OPJ_SIZE_T)-1 once everything has been read, the value OpenJPEG takes as end of stream.
// Otherwise it copies as much as fits, so a short final read is normal.
OPJ_SIZE_T Read(void* Buffer, OPJ_SIZE_T Size, void* User) {
    auto* S = static_cast<TSource*>(User);
    if (S->Pos >= S->Data->size()) return static_cast<OPJ_SIZE_T>(-1);
    const size_t N = std::min<size_t>(Size, S->Data->size() - S->Pos);
    std::memcpy(Buffer, S->Data->data() + S->Pos, N);
    S->Pos += N;
    return N;
}
// Backward skips are refused. Forward ones stop at the end and report the distance actually moved.
OPJ_OFF_T Skip(OPJ_OFF_T N, void* User) {
    auto* S = static_cast<TSource*>(User);
    if (N < 0) return -1;
    const size_t Step = std::min<size_t>(static_cast<size_t>(N), S->Data->size() - S->Pos);
    S->Pos += Step;
    return static_cast<OPJ_OFF_T>(Step);
}
// Absolute seek; any target beyond the data is refused.
OPJ_BOOL Seek(OPJ_OFF_T N, void* User) {
    auto* S = static_cast<TSource*>(User);
    if (N < 0 || static_cast<size_t>(N) > S->Data->size()) return OPJ_FALSE;
    S->Pos = static_cast<size_t>(N);
    return OPJ_TRUE;
}
void Quiet(const char*, void*) {}

// Destroys the image, then the stream, then the codec.
struct THandles {
    opj_codec_t* Codec = nullptr;
    opj_stream_t* Stream = nullptr;
    opj_image_t* Image = nullptr;
    ~THandles() {
        if (Image) opj_image_destroy(Image);
        if (Stream) opj_stream_destroy(Stream);
        if (Codec) opj_destroy_codec(Codec);
    }
};

[[noreturn]] void Fail(const char* Why) {
    throw EPDFError(TPDFErrorCode::ecBadStream, std::string("JPEG 2000 image ") + Why);
}

} // namespace

TPDFRawImage PDFJPXDecode(const std::string& Data) {
    // A JP2 file opens with its signature box; anything else is taken for a bare codestream.
    static const char cJP2[] = {0, 0, 0, 12, 'j', 'P', ' ', ' '};
    // The eight bytes are the JP2 signature box's length and type; without them the J2K codec is
    // chosen.
    const bool IsJP2 =
        Data.size() >= sizeof cJP2 && std::memcmp(Data.data(), cJP2, sizeof cJP2) == 0;
    THandles H;
    H.Codec = opj_create_decompress(IsJP2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
    if (!H.Codec) Fail("decoder unavailable");
    // Without these handlers OpenJPEG prints its messages to the console. Failures still surface
    // through the return values checked below.
    opj_set_error_handler(H.Codec, Quiet, nullptr);
    opj_set_warning_handler(H.Codec, Quiet, nullptr);
    opj_set_info_handler(H.Codec, Quiet, nullptr);
    opj_dparameters_t Parms;
    opj_set_default_decoder_parameters(&Parms);
    if (!opj_setup_decoder(H.Codec, &Parms)) Fail("decoder unavailable");

    TSource Source{&Data};
    // 64 KiB read buffer. OPJ_TRUE makes it an input stream.
    H.Stream = opj_stream_create(64 * 1024, OPJ_TRUE);
    if (!H.Stream) Fail("decoder unavailable");
    opj_stream_set_user_data(H.Stream, &Source, nullptr);
    // Gives OpenJPEG the total length, which it needs to bound seeks and tile lengths.
    opj_stream_set_user_data_length(H.Stream, Data.size());
    opj_stream_set_read_function(H.Stream, Read);
    opj_stream_set_skip_function(H.Stream, Skip);
    opj_stream_set_seek_function(H.Stream, Seek);

    if (!opj_read_header(H.Stream, H.Codec, &H.Image) || !H.Image) Fail("unreadable");
    const int64_t W = int64_t(H.Image->x1) - H.Image->x0, Ht = int64_t(H.Image->y1) - H.Image->y0;
    // The memory estimate counts 4 bytes per sample, the size of OpenJPEG's 32-bit samples. For
    // example, 10000×10000 with 3 components is 1.2 GB before the cMaxImageDecoderMemory check.
    if (W <= 0 || Ht <= 0 || W > cMaxImageSide || Ht > cMaxImageSide || W * Ht > cMaxImagePixels ||
        H.Image->numcomps == 0 || W * Ht * H.Image->numcomps * 4 > cMaxImageDecoderMemory)
        Fail("too large");
    if (!opj_decode(H.Codec, H.Stream, H.Image)) Fail("unreadable");
    opj_end_decompress(H.Codec, H.Stream);

    // Component 0 sets the output size; the other components are sampled onto its grid.
    const opj_image_comp_t& First = H.Image->comps[0];
    if (!First.data || First.w == 0 || First.h == 0) Fail("unreadable");
    // Lightness is all that is wanted: of YCbCr the first component alone, of an image with
    // an alpha channel the colour components.
    int N = static_cast<int>(H.Image->numcomps);
    // sYCC and e-YCC keep only Y, so the lightness needs no colour conversion.
    if (H.Image->color_space == OPJ_CLRSPC_SYCC || H.Image->color_space == OPJ_CLRSPC_EYCC) N = 1;
    // Two components are taken as gray plus alpha.
    if (N == 2) N = 1;
    if (N > 4) N = 4;
    // A component without data ends the list there, keeping at least the first. A two-component
    // result is cut to one again below.
    for (int K = 0; K < N; ++K)
        if (!H.Image->comps[K].data || H.Image->comps[K].w == 0 || H.Image->comps[K].h == 0)
            N = K > 0 ? K : 1;
    if (N == 2) N = 1;

    TPDFRawImage Out;
    Out.Width = static_cast<int32_t>(First.w);
    Out.Height = static_cast<int32_t>(First.h);
    Out.Components = N;
    Out.Bits = 8;
    Out.Samples.resize(size_t(First.w) * First.h * size_t(N));
    for (int K = 0; K < N; ++K) {
        const opj_image_comp_t& C = H.Image->comps[K];
        // Shifts each sample to 8 bits, e.g. a 12-bit value 4095 becomes 4095>>4 = 255, and a
        // 4-bit value 15 becomes 15<<4 = 240.
        const int Shift = static_cast<int>(C.prec) - 8;
        // Signed samples are moved to start at zero first, e.g. signed 8-bit -128 becomes 0 and
        // 127 becomes 255.
        const int Offset = C.sgnd ? (1 << (C.prec - 1)) : 0;
        for (size_t Y = 0; Y < First.h; ++Y) {
            // Nearest-sample stretch: with C.h 50 and First.h 100, row 99 reads row 49. The min
            // keeps rounding inside the plane.
            const size_t CY = std::min<size_t>(Y * C.h / First.h, C.h - 1);
            for (size_t X = 0; X < First.w; ++X) {
                const size_t CX = std::min<size_t>(X * C.w / First.w, C.w - 1);
                int V = C.data[CY * C.w + CX] + Offset;
                V = Shift >= 0 ? V >> Shift : V << -Shift;
                Out.Samples[(Y * First.w + X) * size_t(N) + size_t(K)] =
                    static_cast<char>(std::clamp(V, 0, 255));
            }
        }
    }
    return Out;
}

} // namespace Orvane
