#include "images/DCTDecoder.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "syntax/Errors.h"
#include "syntax/Limits.h"

namespace Orvane {

namespace {

struct TJpegError {
    jpeg_error_mgr Manager;
    std::jmp_buf Jump;
    char Message[JMSG_LENGTH_MAX];
};

void OnJpegError(j_common_ptr Info) {
    auto* E = reinterpret_cast<TJpegError*>(Info->err);
    (*Info->err->format_message)(Info, E->Message);
    std::longjmp(E->Jump, 1);
}

// Warnings (a stream cut short, a bad Huffman code) leave the rest of the image gray; the
// rows decoded so far are kept, and nothing is printed.
void OnJpegMessage(j_common_ptr, int) {}

// Runs libjpeg between setjmp and its error exit. No object with a destructor lives in this
// frame, so the long jump skips nothing; the results go to Out, which the caller owns.
bool RunDecoder(const std::string& Data, TPDFRawImage& Out, size_t& RowsDone, char* Message) {
    jpeg_decompress_struct Info;
    TJpegError Error;
    Info.err = jpeg_std_error(&Error.Manager);
    Error.Manager.error_exit = OnJpegError;
    Error.Manager.emit_message = OnJpegMessage;
    Error.Message[0] = 0;
    if (setjmp(Error.Jump)) {
        std::snprintf(Message, JMSG_LENGTH_MAX, "%s", Error.Message);
        jpeg_destroy_decompress(&Info);
        return false;
    }
    jpeg_create_decompress(&Info);
    jpeg_mem_src(&Info, reinterpret_cast<const unsigned char*>(Data.data()),
                 static_cast<unsigned long>(Data.size()));
    jpeg_read_header(&Info, TRUE);
    if (Info.image_width > unsigned(cMaxImageSide) || Info.image_height > unsigned(cMaxImageSide) ||
        int64_t(Info.image_width) * int64_t(Info.image_height) > cMaxImagePixels) {
        std::snprintf(Message, JMSG_LENGTH_MAX, "JPEG image too large");
        jpeg_destroy_decompress(&Info);
        return false;
    }
    if (Info.jpeg_color_space == JCS_CMYK || Info.jpeg_color_space == JCS_YCCK) {
        Info.out_color_space = JCS_CMYK;
        Out.InvertedCMYK = Info.saw_Adobe_marker;
    } else {
        Info.out_color_space = JCS_GRAYSCALE;
    }
    jpeg_start_decompress(&Info);
    Out.Width = static_cast<int32_t>(Info.output_width);
    Out.Height = static_cast<int32_t>(Info.output_height);
    Out.Components = Info.output_components;
    Out.Bits = 8;
    const size_t Row = size_t(Info.output_width) * size_t(Info.output_components);
    Out.Samples.assign(Row * Info.output_height, '\xff');
    while (Info.output_scanline < Info.output_height) {
        JSAMPROW Line = reinterpret_cast<JSAMPROW>(&Out.Samples[Info.output_scanline * Row]);
        if (jpeg_read_scanlines(&Info, &Line, 1) != 1) break;
        RowsDone = Info.output_scanline;
    }
    jpeg_finish_decompress(&Info);
    jpeg_destroy_decompress(&Info);
    return true;
}

} // namespace

TPDFRawImage PDFDCTDecode(const std::string& Data) {
    TPDFRawImage Out;
    size_t RowsDone = 0;
    char Message[JMSG_LENGTH_MAX] = {};
    if (!RunDecoder(Data, Out, RowsDone, Message) && RowsDone == 0)
        throw EPDFError(TPDFErrorCode::ecBadStream,
                        std::string("JPEG image unreadable: ") + Message);
    return Out;
}

} // namespace Orvane
