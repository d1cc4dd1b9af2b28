// The splash bitmap's checks: a bitmap accepted is planned within the file,
// and its palette and rows are copied without reading past it.
#include <cstdint>
#include <vector>

#include "fuzz_check.h"
#include "splash_bitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    bmp_layout layout;
    bmp_fault fault = plan_bmp(data, size, layout);
    fuzz_check(bmp_fault_text(fault) != nullptr, "a fault without a text");
    if (fault != bmp_fault::none)
        return 0;
    fuzz_check(layout.width > 0 && layout.height > 0, "a size outside the rule accepted");
    fuzz_check(layout.palette_copied <= layout.palette_size, "more palette copied than there is");
    fuzz_check(layout.rows_copied <= uint32_t(layout.height), "more rows copied than the bitmap has");
    fuzz_check(uint64_t(layout.rows_copied) * layout.row_bytes <= size, "more rows copied than the file holds");
    (void)bmp_short_text(layout, size);
    std::vector<uint8_t> palette(size_t(layout.palette_size) * 4 + 1);
    copy_bmp_palette(data, layout, palette.data());
    // The launcher's DIB holds height rows; the copy fills the ones the file holds.
    std::vector<uint8_t> bits(size_t(layout.rows_copied) * layout.row_bytes + 1);
    copy_bmp_rows(data, layout, bits.data());
    return 0;
}
