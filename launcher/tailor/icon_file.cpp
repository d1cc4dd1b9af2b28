/*
 * Turns an .ico or PNG file into a list of images, and that list into the group resource through
 * which Windows finds them. read_icon_file checks the file and fills the list; the caller gives
 * each image a resource ID, and icon_group writes the directory with those IDs in the same order.
 * icon_group_ids reads the IDs back from such a group, and icon_image_summary describes one stored
 * image. Faults in a file come back as text, with an empty string for success.
 */
#include "icon_file.h"

namespace {

// Little-endian, as .ico files and group resources are: the bytes 34 12 give 0x1234. The casts to
// uint8_t keep bytes from 0x80 up from being sign-extended. None of these readers checks bounds,
// so callers test the size first.
uint16_t get16(const std::string& s, size_t at) { return uint16_t(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8); }
uint32_t get32(const std::string& s, size_t at) { return get16(s, at) | uint32_t(get16(s, at + 2)) << 16; }
// PNG stores its numbers with the highest byte first.
uint32_t get32_big(const std::string& s, size_t at)
{
    return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 | uint32_t(uint8_t(s[at + 2])) << 8 |
           uint8_t(s[at + 3]);
}
void put16(std::string& s, uint16_t v) { s += char(v & 0xff), s += char(v >> 8); }
void put32(std::string& s, uint32_t v) { put16(s, uint16_t(v)), put16(s, uint16_t(v >> 16)); }

const char png_signature[] = "\x89PNG\r\n\x1a\n";

}  // namespace

namespace {

const char remedy[] = ": save the icon as an .ico file, or as a PNG image of at most 256x256 pixels";

// A PNG image as the one image of an icon (read by Windows Vista and later).
std::string read_png_icon(const std::string& file, std::vector<icon_image>& images)
{
    // 33 bytes are the signature (8) and the whole IHDR chunk: length 4, type 4, data 13, checksum
    // 4. With that, the width at 16, the height at 20, the depth at 24 and the colour type at 25
    // can be read.
    if (file.size() < 33 || file.compare(12, 4, "IHDR") != 0)
        return "it is a PNG file without its header (IHDR)" + std::string(remedy);
    uint32_t width = get32_big(file, 16), height = get32_big(file, 20);
    if (width == 0 || height == 0 || width > 256 || height > 256)
        return "it is a PNG image of " + std::to_string(width) + "x" + std::to_string(height) +
               " pixels; an icon is at most 256x256: scale it down";
    // Types 1 and 5 do not exist in PNG and count 0 channels, as do types above 6. The depth is
    // per channel: 8 bits of type 6 (RGB with alpha) make 8 * 4 = 32.
    static const int channels[] = {1, 0, 3, 1, 2, 0, 4};  // by colour type
    int type = uint8_t(file[25]);
    icon_image image;
    image.width = uint8_t(width);  // 256 is 0
    image.height = uint8_t(height);
    image.planes = 1;
    image.bit_count = uint16_t(uint8_t(file[24]) * (type <= 6 ? channels[type] : 0));
    // The PNG file goes in whole, signature included; icon_image_summary knows it again by that.
    image.bytes = file;
    images.push_back(image);
    return "";
}

}  // namespace

// The list is emptied first, but images read before a faulty one remain in it, so callers must go
// by the returned text and not by the list.
std::string read_icon_file(const std::string& file, std::vector<icon_image>& images)
{
    images.clear();
    // compare stops at the end of a short file and finds it unequal, so this can come before the
    // size test.
    if (file.compare(0, 8, png_signature, 8) == 0)
        return read_png_icon(file, images);
    if (file.compare(0, 2, "BM") == 0)
        return "it is a BMP bitmap, not an icon" + std::string(remedy);
    if (file.size() < 6)
        return "it is too short for an icon header (" + std::to_string(file.size()) + " bytes)" + remedy;
    if (get16(file, 0) != 0 || get16(file, 2) == 2)
        return std::string(get16(file, 2) == 2 && get16(file, 0) == 0 ? "it is a cursor (.cur)" : "it is no icon file") +
               " (its header reads " + std::to_string(get16(file, 0)) + ", " + std::to_string(get16(file, 2)) +
               ", not 0, 1)" + remedy;
    if (get16(file, 2) != 1)
        return "its type is " + std::to_string(get16(file, 2)) + ", not 1 (an icon)" + remedy;
    size_t count = get16(file, 4);
    if (count == 0)
        return "it holds no images";
    // count is at most 65535, so the sum stays near one million and cannot overflow.
    if (6 + 16 * count > file.size())
        return "its directory of " + std::to_string(count) + " images runs past the end of the file";
    uint64_t total = 0;
    for (size_t i = 0; i < count; ++i) {
        size_t at = 6 + 16 * i;
        icon_image image;
        image.width = uint8_t(file[at]);
        image.height = uint8_t(file[at + 1]);
        image.colors = uint8_t(file[at + 2]);
        image.planes = get16(file, at + 4);
        image.bit_count = get16(file, at + 6);
        uint32_t size = get32(file, at + 8), offset = get32(file, at + 12);
        std::string which = "image " + std::to_string(i + 1) + " (" + std::to_string(size) + " bytes at offset " +
                            std::to_string(offset) + ")";
        if (size == 0)
            return which + " is empty";
        // Written as a subtraction because offset + size could wrap in 32 bits; the first test
        // keeps the subtraction from going below zero. In a file of 1000 bytes, 200 bytes at
        // offset 900 are refused, as only 100 are left.
        if (offset > file.size() || size > file.size() - offset)
            return which + " runs past the end of the file (" + std::to_string(file.size()) + " bytes)";
        // Images that share bytes would make a copy many times the file's size.
        total += size;
        // The images together may take no more than what follows the directory. With two images in
        // a file of 1038 bytes that is 1038 - 6 - 32 = 1000, so two that share the same 600 bytes
        // fail at the second, with 1200.
        if (total > file.size() - 6 - 16 * count)
            return which + " overlaps another";
        image.bytes = file.substr(offset, size);
        images.push_back(image);
    }
    return "";
}

// ids[i] belongs to images[i], so ids must be at least as long as images.
std::string icon_group(const std::vector<icon_image>& images, const std::vector<uint16_t>& ids)
{
    std::string g;
    put16(g, 0), put16(g, 1), put16(g, uint16_t(images.size()));
    for (size_t i = 0; i < images.size(); ++i) {
        const icon_image& image = images[i];
        g += char(image.width), g += char(image.height), g += char(image.colors), g += '\0';
        // Missing planes and depth filled in as the resource compiler does,
        // so that a copy made by the build holds the same group.
        uint16_t bits = image.bit_count;
        // The smallest depth that can number the colours: 16 colours give 4, as 1 << 4 is no
        // longer below 16. A colour count of 0 leaves the depth at 0.
        if (bits == 0)
            while ((1u << bits) < image.colors)
                ++bits;
        put16(g, image.planes ? image.planes : 1);
        put16(g, bits);
        put32(g, uint32_t(image.bytes.size()));
        // The ID takes the place of the file's four-byte offset, which makes an entry 14 bytes
        // here against 16 in an .ico file.
        put16(g, ids[i]);
    }
    return g;
}

std::vector<uint16_t> icon_group_ids(const std::string& group)
{
    std::vector<uint16_t> ids;
    if (group.size() < 6 || get16(group, 2) != 1)
        return ids;
    size_t count = get16(group, 4);
    // A group cut short gives the IDs of its complete entries: one that claims 3 images in 34
    // bytes gives 2, as 6 + 14 * 2 = 34. The ID is the last two bytes of an entry.
    for (size_t i = 0; i < count && 6 + 14 * (i + 1) <= group.size(); ++i)
        ids.push_back(get16(group, 6 + 14 * i + 12));
    return ids;
}

std::string icon_image_summary(const std::string& image)
{
    if (image.size() >= 26 && image.compare(0, 8, png_signature, 8) == 0 && image.compare(12, 4, "IHDR") == 0) {
        static const int channels[] = {1, 0, 3, 1, 2, 0, 4};  // by colour type
        int type = uint8_t(image[25]);
        int bits = uint8_t(image[24]) * (type <= 6 ? channels[type] : 0);
        return std::to_string(get32_big(image, 16)) + "x" + std::to_string(get32_big(image, 20)) + ", " +
               std::to_string(bits) + " bits, PNG";
    }
    // 40 is the size of a BITMAPINFOHEADER, which opens an icon image stored as a bitmap.
    if (image.size() >= 16 && get32(image, 0) == 40) {
        // The height counts the colour rows and the mask rows.
        int32_t height = int32_t(get32(image, 8));
        // Halved for that reason: an icon of 32x32 stores a height of 64.
        return std::to_string(int32_t(get32(image, 4))) + "x" + std::to_string(height / 2) + ", " +
               std::to_string(get16(image, 14)) + " bits";
    }
    return "not an image Windows can show";
}
