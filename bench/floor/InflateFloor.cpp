// The least any converter must spend on a document, as a command: read the raw bytes of the
// page content streams and inflate each one with zlib, keeping nothing.
//
//   inflate-floor PIECES
//
// PIECES holds the streams' raw (still compressed) bytes, each behind its length as four bytes,
// least significant first; bench/timing.py writes it from qpdf's view of the document before the
// rounds. Prints the number of bytes inflated, so that the work cannot be left out.
#include <cstdint>
#include <cstdio>
#include <vector>

#include <zlib.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: inflate-floor PIECES\n");
        return 2;
    }
    std::FILE* In = std::fopen(argv[1], "rb");
    if (!In) {
        std::perror(argv[1]);
        return 1;
    }
    // Each stream read into one reused buffer and inflated into another: the floor touches no
    // more fresh memory than the largest stream needs, since on some virtual machines a first
    // touch costs about as much as inflating.
    std::vector<unsigned char> Piece;
    std::vector<unsigned char> Out(1 << 16);
    z_stream Z{};
    if (inflateInit(&Z) != Z_OK) return 1;
    unsigned long long Total = 0;
    unsigned char Head[4];
    while (std::fread(Head, 1, 4, In) == 4) {
        const uint32_t Length = Head[0] | Head[1] << 8 | Head[2] << 16 |
                                static_cast<uint32_t>(Head[3]) << 24;
        if (Piece.size() < Length) Piece.resize(Length);
        if (std::fread(Piece.data(), 1, Length, In) != Length) break;
        inflateReset(&Z);
        Z.next_in = Piece.data();
        Z.avail_in = Length;
        int Rc;
        do {
            Z.next_out = Out.data();
            Z.avail_out = static_cast<uInt>(Out.size());
            Rc = inflate(&Z, Z_NO_FLUSH);
            Total += Out.size() - Z.avail_out;
        } while (Rc == Z_OK && (Z.avail_in > 0 || Z.avail_out == 0));
    }
    inflateEnd(&Z);
    std::fclose(In);
    std::printf("%llu\n", Total);
    return 0;
}
