// A listing of a directory of 10,000 files (made by make-listing-dir; its
// path in NUV_LISTING_DIR): every entry, in order of name ignoring case.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "files/file_listing.h"
#include "files/tfile.h"

namespace {

TEST(Listing, TenThousandEntriesInOrder)
{
    const char* dir = std::getenv("NUV_LISTING_DIR");
    if (!dir)
        GTEST_SKIP() << "NUV_LISTING_DIR names no directory";
    tfile directory{text_view(dir)};
    for (uint32_t flags : {0u, static_cast<uint32_t>(list_descending)}) {
        int32_t count = 0;
        tfile_entry** entries = directory.listFiles(text_view("*.txt"), flags, &count);
        ASSERT_EQ(count, 10000);
        for (int32_t i = 0; i < count; ++i) {
            int32_t number = flags ? 9999 - i : i;
            // The numbers make the order; the case of the first letter changes nothing.
            char expected[16];
            snprintf(expected, sizeof expected, "%05d.txt", number);
            ASSERT_STREQ(entries[i]->text() + 1, expected) << "at " << i;
        }
        free_file_list(entries, count);
    }
}

} // namespace
