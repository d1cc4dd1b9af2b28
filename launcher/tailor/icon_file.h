// Icon files (.ico) and the icon resources made from them: one RT_ICON per
// image, stored as the file holds it (BMP-form or PNG), and the group
// (RT_GROUP_ICON) that names them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct icon_image {
    uint8_t width = 0, height = 0, colors = 0;  // 0 width or height: 256
    uint16_t planes = 0, bit_count = 0;
    std::string bytes;
};

// The images of an icon file; empty, or the fault that makes it no icon file.
std::string read_icon_file(const std::string& file, std::vector<icon_image>& images);

// The group resource naming images[i] as RT_ICON ids[i].
std::string icon_group(const std::vector<icon_image>& images, const std::vector<uint16_t>& ids);

// The RT_ICON ids a group names; none for bytes that are no group.
std::vector<uint16_t> icon_group_ids(const std::string& group);

// "16x16, 32 bits" (BMP-form) or "48x48, 32 bits, PNG", from the image itself.
std::string icon_image_summary(const std::string& image);
