// Icon files: read or refused; the group made from what is read names the
// images back, and every image and group is summarised without fault.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "icon_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string file(reinterpret_cast<const char*>(data), size);
    std::vector<icon_image> images;
    (void)icon_group_ids(file);
    (void)icon_image_summary(file);
    if (!read_icon_file(file, images).empty())
        return 0;
    std::vector<uint16_t> ids;
    uint64_t total = 0;
    for (const auto& image : images) {
        ids.push_back(uint16_t(ids.size() + 1));
        total += image.bytes.size();
        fuzz_check(!icon_image_summary(image.bytes).empty(), "an image read has no summary");
    }
    fuzz_check(total <= size, "more image bytes than the file holds");
    fuzz_check(icon_group_ids(icon_group(images, ids)) == ids, "the group does not name its images back");
    return 0;
}
