#include "security/SASLprep.h"

#include <cstdlib>
#include <cstring>

#include <stringprep.h>

#include "security/Cipher.h"

namespace Orvane {

std::string PDFSASLprep(std::string_view Password) {
    // The profile reads a C string; a NUL inside would cut the password short.
    if (Password.empty() || Password.find('\0') != std::string_view::npos)
        return std::string(Password);
    std::string Input(Password);
    TPDFWipeGuard WipeInput(Input);
    char* Output = nullptr;
    // Flags 0: the "query" form of the profile, which lets unassigned code points through;
    // a password is compared, never stored, here.
    const int Rc =
        stringprep_profile(Input.c_str(), &Output, "SASLprep", Stringprep_profile_flags(0));
    std::string Result(Password);
    if (Rc == STRINGPREP_OK && Output) Result.assign(Output);
    if (Output) {
        // The prepared password is a secret like the typed one.
        std::memset(Output, 0, std::strlen(Output));
        std::free(Output);
    }
    return Result;
}

} // namespace Orvane
