/*
 * Rasterises a JBIG2Decode stream to a one-bit page through jbig2dec. Every allocation jbig2dec
 * makes passes through the budgeted allocator below, so a damaged or hostile header fails to
 * allocate instead of exhausting memory. The optional /JBIG2Globals data is decoded first into a
 * global context that the page context then shares. TContext owns all three jbig2dec handles and
 * releases them in the order the library needs, including when an exception leaves early. The page
 * is copied row by row into a TPDFRawImage.
 */
#include "images/JBIG2Decoder.h"

#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <jbig2.h>
}

#include "syntax/Errors.h"
#include "syntax/Limits.h"

namespace Orvane {

namespace {

// jbig2dec prints what it finds wrong unless given a callback; damage shows in the result.
void Quiet(void*, const char*, Jbig2Severity, uint32_t) {}

// Every block jbig2dec asks for is counted against a budget: a header can claim a page or a
// symbol dictionary of gigabytes before any data backs it.
struct TBudget {
    // Must stay the first member: jbig2dec hands back the Jbig2Allocator pointer, and the
    // functions below cast it to the enclosing TBudget.
    Jbig2Allocator Base;
    // Bytes still allowed; the 16-byte size headers are not charged against it.
    size_t Left;
};
// Bytes placed before each block to record its requested size, so Release can refund exactly that
// amount.
constexpr size_t cHeader = 16;

// Refuses any request larger than what remains, and any size whose header would overflow. For
// example, with 100 bytes left a request for 120 returns null, which jbig2dec treats as allocation
// failure.
void* Allocate(Jbig2Allocator* A, size_t Size) {
    auto* B = reinterpret_cast<TBudget*>(A);
    if (Size > B->Left || Size > SIZE_MAX - cHeader) return nullptr;
    auto* P = static_cast<unsigned char*>(std::malloc(Size + cHeader));
    if (!P) return nullptr;
    std::memcpy(P, &Size, sizeof Size);
    B->Left -= Size;
    return P + cHeader;
}
// Reads the stored size back from the header, then returns it to the budget before freeing.
void Release(Jbig2Allocator* A, void* Ptr) {
    if (!Ptr) return;
    auto* P = static_cast<unsigned char*>(Ptr) - cHeader;
    size_t Size;
    std::memcpy(&Size, P, sizeof Size);
    reinterpret_cast<TBudget*>(A)->Left += Size;
    std::free(P);
}
// Allocates new, copies, then frees old, so during the copy both blocks count against the budget.
// On failure the old block is left intact, as realloc does.
void* Reallocate(Jbig2Allocator* A, void* Ptr, size_t Size) {
    if (!Ptr) return Allocate(A, Size);
    auto* P = static_cast<unsigned char*>(Ptr) - cHeader;
    size_t Old;
    std::memcpy(&Old, P, sizeof Old);
    void* New = Allocate(A, Size);
    if (!New) return nullptr;
    std::memcpy(New, Ptr, std::min(Old, Size));
    Release(A, Ptr);
    return New;
}

// The budget starts at cMaxImageDecoderMemory and must outlive every context built on it, which
// member order guarantees.
struct TContext {
    TBudget Budget{{Allocate, Release, Reallocate}, size_t(cMaxImageDecoderMemory)};
    Jbig2GlobalCtx* Global = nullptr;
    Jbig2Ctx* Ctx = nullptr;
    Jbig2Image* Page = nullptr;
    // The page must go back to its context before that context is freed, and the global context is
    // freed last because the page context refers to it.
    ~TContext() {
        if (Page) jbig2_release_page(Ctx, Page);
        if (Ctx) jbig2_ctx_free(Ctx);
        if (Global) jbig2_global_ctx_free(Global);
    }
};

} // namespace

TPDFRawImage PDFJBIG2Decode(const std::string& Data, const std::string& Globals) {
    TContext C;
    // Damaged globals are not fatal; the page is then decoded without them, and may fail on its
    // own.
    if (!Globals.empty()) {
        Jbig2Ctx* G =
            jbig2_ctx_new(&C.Budget.Base, JBIG2_OPTIONS_EMBEDDED, nullptr, Quiet, nullptr);
        if (G) {
            jbig2_data_in(G, reinterpret_cast<const unsigned char*>(Globals.data()),
                          Globals.size());
            // G is turned into the global context and from here is freed only through Global.
            C.Global = jbig2_make_global_ctx(G);
        }
    }
    C.Ctx = jbig2_ctx_new(&C.Budget.Base, JBIG2_OPTIONS_EMBEDDED, C.Global, Quiet, nullptr);
    if (!C.Ctx) throw EPDFError(TPDFErrorCode::ecBadStream, "JBIG2 decoder unavailable");
    jbig2_data_in(C.Ctx, reinterpret_cast<const unsigned char*>(Data.data()), Data.size());
    // Finishes a page whose end-of-page segment is missing, so truncated data still yields the
    // rows reached.
    jbig2_complete_page(C.Ctx);
    C.Page = jbig2_page_out(C.Ctx);
    if (!C.Page || C.Page->width == 0 || C.Page->height == 0)
        throw EPDFError(TPDFErrorCode::ecBadStream, "JBIG2 image unreadable");
    // The library's dimensions are unsigned 32-bit values and are checked against the engine's
    // limits before any int32_t conversion or allocation.
    if (C.Page->width > uint32_t(cMaxImageSide) || C.Page->height > uint32_t(cMaxImageSide) ||
        int64_t(C.Page->width) * int64_t(C.Page->height) > cMaxImagePixels)
        throw EPDFError(TPDFErrorCode::ecBadStream, "JBIG2 image too large");
    TPDFRawImage Out;
    Out.Width = static_cast<int32_t>(C.Page->width);
    Out.Height = static_cast<int32_t>(C.Page->height);
    Out.Components = 1;
    Out.Bits = 1;
    // Rows are packed to whole bytes, e.g. width 10 gives 2 bytes. The library's stride can be
    // wider, so each row is copied separately.
    const size_t RowBytes = (size_t(C.Page->width) + 7) / 8;
    Out.Samples.resize(RowBytes * C.Page->height);
    for (size_t Y = 0; Y < C.Page->height; ++Y)
        std::memcpy(&Out.Samples[Y * RowBytes], C.Page->data + Y * C.Page->stride, RowBytes);
    return Out;
}

} // namespace Orvane
