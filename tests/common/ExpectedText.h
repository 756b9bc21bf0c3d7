// Expected page text kept beside a fixture as a plain text file: its LF line ends become the
// page's CR LF, its bytes (ASCII) the UTF-16 the engine gives.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

inline std::u16string ExpectedPageText(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    const std::string Text{std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
    std::u16string Out;
    for (char C : Text) {
        if (C == '\n') Out += u'\r';
        Out += static_cast<char16_t>(static_cast<unsigned char>(C));
    }
    return Out;
}
