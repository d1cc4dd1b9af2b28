// icongen FILE SIZE[png]...: writes a test icon (see icon_maker.h), one image
// per size, PNG-compressed where "png" follows the size (48png).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "icon_maker.h"

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: icongen FILE SIZE[png]...\n");
        return 2;
    }
    std::vector<icon_image_spec> images;
    for (int i = 2; i < argc; ++i) {
        char* rest = nullptr;
        int size = int(std::strtol(argv[i], &rest, 10));
        if (size <= 0 || size > 256 || (*rest && std::strcmp(rest, "png") != 0)) {
            std::fprintf(stderr, "icongen: bad image %s\n", argv[i]);
            return 2;
        }
        images.push_back({size, *rest != 0});
    }
    std::string file = make_icon(images);
    FILE* out = std::fopen(argv[1], "wb");
    if (!out || std::fwrite(file.data(), 1, file.size(), out) != file.size() || std::fclose(out) != 0) {
        std::fprintf(stderr, "icongen: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
