// The engine's one exception family. Everything the engine raises derives
// from EPDFError, so the facade can catch it in one place and turn it into a
// result code; the code and the position travel with it so a failure can be
// traced back to the byte or object that caused it.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace Orvane {

// The engine's last-error codes, as its calling interface reports them: defined here once, and
// named again by the page reader's results and the conversion core only as these values.
inline constexpr int cErrNone = 0;
inline constexpr int cErrUnreadable = 401; // the document (or this page of it) cannot be read
inline constexpr int cErrPassword = 404;   // password needed or wrong, or unsupported encryption
inline constexpr int cErrNoDirectAccess = 409; // no header, or no readable trailer

enum class TPDFErrorCode {
    ecGeneral,
    ecInvariant, // an internal invariant did not hold
    ecLimit,     // a safety limit was reached
    ecBadHeader,
    ecBadXRef,
    ecBadTrailer,
    ecBadObject,
    ecBadStream,
    ecBadFont,
    ecEncrypted,
    ecIO,
};

class EPDFError : public std::runtime_error {
public:
    EPDFError(TPDFErrorCode ACode, const std::string& AMessage, int64_t APosition = -1,
              int32_t AObjNum = -1)
        : std::runtime_error(AMessage), FCode(ACode), FPosition(APosition), FObjNum(AObjNum) {}

    TPDFErrorCode Code() const { return FCode; }
    // Byte offset in the file or stream where the fault was seen, -1 when unknown.
    int64_t Position() const { return FPosition; }
    // Object number involved, -1 when unknown.
    int32_t ObjNum() const { return FObjNum; }

private:
    TPDFErrorCode FCode;
    int64_t FPosition;
    int32_t FObjNum;
};

// Checks an internal invariant in every build (not only debug builds):
// a broken invariant on hostile input must fail the file, not corrupt memory.
inline void PDFCheck(bool ACondition, const char* AMessage) {
    if (!ACondition) throw EPDFError(TPDFErrorCode::ecInvariant, AMessage);
}

} // namespace Orvane
