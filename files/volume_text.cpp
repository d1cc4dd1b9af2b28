/*
 * Turns what the drive and volume calls learned into the key=value text and the flag bits that
 * Java receives, with each append tried only while the earlier ones succeeded.
 */
#include "files/volume_text.h"

#include <charconv>

namespace {

bool append_int64(tutf_buffer& out, int64_t value)
{
    // The longest value, -9223372036854775808, takes 20 characters, so to_chars cannot run out of
    // room; it writes no terminating 0, hence the length taken from result.ptr.
    char digits[24];
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    return out.append_text(text_view(digits, static_cast<int32_t>(result.ptr - digits)));
}

} // namespace

bool append_volume_text(tutf_buffer& out, const volume_facts& facts)
{
    bool ok = true;
    if (facts.has_names) {
        ok = ok && out.append_text("name=") && out.append_text(text_view(facts.name.text ? facts.name.text : "", static_cast<int32_t>(facts.name.size())));
        ok = ok && out.append_text("|filesystem=") &&
             out.append_text(text_view(facts.file_system.text ? facts.file_system.text : "",
                                       static_cast<int32_t>(facts.file_system.size())));
    }
    if (facts.has_space) {
        // The bar belongs between the groups, so space facts alone begin directly with
        // total-bytes=.
        if (facts.has_names)
            ok = ok && out.append_text("|");
        ok = ok && out.append_text("total-bytes=") && append_int64(out, facts.total_bytes);
        ok = ok && out.append_text("|free-bytes=") && append_int64(out, facts.free_bytes);
    }
    return ok;
}

int32_t volume_flags_of(UINT drive_type)
{
    switch (drive_type) {
    case DRIVE_REMOVABLE:
        return 1;
    case DRIVE_CDROM:
        return 2;
    case DRIVE_REMOTE:
        return 4;
    case DRIVE_RAMDISK:
        return 8;
    case DRIVE_FIXED:
        return 16;
    // DRIVE_UNKNOWN and DRIVE_NO_ROOT_DIR end here.
    default:
        return 0;
    }
}
