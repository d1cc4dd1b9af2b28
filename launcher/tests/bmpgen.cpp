// bmpgen FILE WIDTH HEIGHT BITS [topdown] [compression=N] [keep=BYTES]
// Writes a test bitmap (see bmp_maker.h) for the splash tests.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bmp_maker.h"

// Turns the command line into a bmp_spec, has make_bmp build the whole file in memory and writes
// it in one go. Exit code 2 means bad arguments, 1 a file that could not be written.
int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: bmpgen FILE WIDTH HEIGHT BITS [topdown] [compression=N] [keep=BYTES]\n");
        return 2;
    }
    bmp_spec spec;
    spec.width = std::atoi(argv[2]);
    spec.height = std::atoi(argv[3]);
    spec.bits = std::atoi(argv[4]);
    for (int i = 5; i < argc; ++i) {
        // Only the header's height turns negative, 6 into -6; make_bmp still lays out the rows
        // bottom first.
        if (!std::strcmp(argv[i], "topdown"))
            spec.stored_height = -spec.height;
        else if (!std::strncmp(argv[i], "compression=", 12))
            spec.compression = uint32_t(std::atoi(argv[i] + 12));
        else if (!std::strncmp(argv[i], "keep=", 5))
            spec.keep_bytes = size_t(std::atoll(argv[i] + 5));
        else {
            std::fprintf(stderr, "bmpgen: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    std::string file = make_bmp(spec);
    FILE* out = std::fopen(argv[1], "wb");
    // fclose runs only after a full write, and its result counts because buffered bytes may reach
    // the disk only then.
    if (!out || std::fwrite(file.data(), 1, file.size(), out) != file.size() || std::fclose(out) != 0) {
        std::fprintf(stderr, "bmpgen: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
