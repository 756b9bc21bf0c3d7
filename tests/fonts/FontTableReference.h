// Readers for the reference copies of the font tables kept beside the project (../shared/data):
// TSV tables and CMap resources. Tests compare the generated tables with them and skip when the
// folder is absent.
#pragma once

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace FontTableReference {

// Every reference file is looked up under the data folder of PDF_SHARED_DIR.
inline std::string DataPath(const std::string& Name) {
    return std::string(PDF_SHARED_DIR) + "/data/" + Name;
}

inline bool Exists(const std::string& Name) {
    // Opening is the whole check: good() is false when the file cannot be opened, which tests use
    // to skip.
    std::ifstream F(DataPath(Name), std::ios::binary);
    return F.good();
}

inline std::string ReadAll(const std::string& Name) {
    // Binary mode keeps carriage returns; ReadTsv strips them itself.
    std::ifstream F(DataPath(Name), std::ios::binary);
    std::ostringstream S;
    S << F.rdbuf();
    return S.str();
}

// Rows of a TSV file, without comment lines ("#") and without the header line.
inline std::vector<std::vector<std::string>> ReadTsv(const std::string& Name) {
    std::vector<std::vector<std::string>> Rows;
    std::istringstream In(ReadAll(Name));
    std::string Line;
    bool Header = true;
    while (std::getline(In, Line)) {
        // Removing a trailing CR makes CRLF files give the same fields as LF files.
        if (!Line.empty() && Line.back() == '\r') Line.pop_back();
        if (Line.empty() || Line[0] == '#') continue;
        // The first line that is neither empty nor a comment is the header and is dropped.
        if (Header) {
            Header = false;
            continue;
        }
        std::vector<std::string> Fields;
        size_t Start = 0;
        for (;;) {
            size_t Tab = Line.find('\t', Start);
            // When no tab remains, substr with npos takes the rest of the line. So "a\t\tb" gives
            // three fields, the middle one empty, and a trailing tab gives a trailing empty field.
            Fields.push_back(Line.substr(Start, Tab == std::string::npos ? Tab : Tab - Start));
            if (Tab == std::string::npos) break;
            Start = Tab + 1;
        }
        Rows.push_back(Fields);
    }
    return Rows;
}

inline std::string HexBytes(const std::string& Token) {
    // Token is "<...>".
    std::string Out;
    for (size_t I = 1; I + 2 < Token.size(); I += 2)
        Out += static_cast<char>(std::stoi(Token.substr(I, 2), nullptr, 16));
    return Out;
}

inline std::string BigEndian(uint32_t Value, size_t Bytes) {
    std::string Out(Bytes, '\0');
    for (size_t I = 0; I < Bytes; ++I)
        Out[Bytes - 1 - I] = static_cast<char>((Value >> (8 * I)) & 0xFF);
    return Out;
}

inline uint32_t ToNumber(const std::string& Bytes) {
    uint32_t V = 0;
    // The inverse for up to four bytes: 00 41 gives 0x41.
    for (unsigned char C : Bytes) V = (V << 8) | C;
    return V;
}

// Mappings of a CMap resource: code bytes -> target bytes. CID targets become two big-endian
// bytes; a bfrange destination has its last UTF-16 unit raised along the range.
inline std::map<std::string, std::string> ReadCMap(const std::string& Name) {
    // Tokens are split on whitespace only, so each "<...>" code must stand apart from its
    // neighbours.
    std::vector<std::string> Tokens;
    {
        std::string Text = ReadAll(Name), Token;
        for (char C : Text) {
            if (C == ' ' || C == '\t' || C == '\r' || C == '\n') {
                if (!Token.empty()) Tokens.push_back(Token);
                Token.clear();
            } else {
                Token += C;
            }
        }
        if (!Token.empty()) Tokens.push_back(Token);
    }
    std::map<std::string, std::string> Result;
    std::string Section;
    for (size_t I = 0; I < Tokens.size();) {
        const std::string& T = Tokens[I];
        if (T == "begincidrange" || T == "begincidchar" || T == "beginbfrange" ||
            T == "beginbfchar") {
            // Dropping "begin" leaves "cidrange", "cidchar", "bfrange" or "bfchar" as the section.
            Section = T.substr(5);
            ++I;
            continue;
        }
        // Any token starting with "end" closes the section, "endcmap" and the like included.
        if (T.rfind("end", 0) == 0) {
            Section.clear();
            ++I;
            continue;
        }
        // Inside a section, entries start at a "<" token; others, such as counts, are passed over.
        if (Section.empty() || T[0] != '<') {
            ++I;
            continue;
        }
        if (Section == "cidchar") {
            // <0041> 34 maps the code bytes 00 41 to 00 22.
            Result[HexBytes(T)] = BigEndian(std::stoul(Tokens[I + 1]), 2);
            I += 2;
        } else if (Section == "bfchar") {
            Result[HexBytes(T)] = HexBytes(Tokens[I + 1]);
            I += 2;
        } else {
            // A range takes three tokens: low code, high code, destination.
            const std::string Lo = HexBytes(T), Hi = HexBytes(Tokens[I + 1]);
            const std::string& Dst = Tokens[I + 2];
            for (uint32_t C = ToNumber(Lo); C <= ToNumber(Hi); ++C) {
                const uint32_t Offset = C - ToNumber(Lo);
                if (Section == "cidrange") {
                    // <0000> <0002> 100 maps 00 00, 00 01 and 00 02 to 100, 101 and 102 as two
                    // bytes each; keys keep the width of the low code.
                    Result[BigEndian(C, Lo.size())] = BigEndian(std::stoul(Dst) + Offset, 2);
                } else {
                    std::string Target = HexBytes(Dst);
                    // <20> <22> <0041> maps 20 to 0041, 21 to 0042 and 22 to 0043. Only the last
                    // two bytes of the destination are raised.
                    const uint32_t Last = ToNumber(Target.substr(Target.size() - 2)) + Offset;
                    Target = Target.substr(0, Target.size() - 2) + BigEndian(Last, 2);
                    Result[BigEndian(C, Lo.size())] = Target;
                }
            }
            I += 3;
        }
    }
    return Result;
}

} // namespace FontTableReference
