/*
 * Sorts pointer arrays by sorting an array of positions first and moving the pointers only at the
 * end. tindex_sorter prepares the positions and the merge space, hands the array to comparators
 * that need it, and runs merge_sort_indexes, which calls back into compare. The array keeps its
 * order throughout the merge, because the comparator looks items up in it by position. An error
 * from the comparator therefore leaves it unchanged.
 */
#include "core/tsort.h"

#include <cstring>
#include <new>

int32_t tcompare_objects::compare(int32_t a, int32_t b, terror** error)
{
    // With a count of 3, position 3 is out of range. With a count of 0 the upper limit is not
    // tested, only negative positions are caught. a is tested first, so two bad positions give -1.
    if (a < 0 || (a >= count && count >= 1))
        return -1;
    if (b < 0 || (b >= count && count > 0))
        return 1;
    if (!items)
        return 0;
    return compare_objects(items[a], items[b], error);
}

compareStrings::compareStrings(tlocale* l, uint32_t o) : locale(l ? l : system_locale()), options(o)
{
    // The system locale is counted like one passed in, so the destructor releases without telling
    // them apart.
    add_ref(locale);
}

compareStrings::~compareStrings()
{
    release(locale);
}

int32_t compareStrings::compare_objects(void* pa, void* pb, terror**)
{
    auto* a = static_cast<tconstant_string*>(pa);
    auto* b = static_cast<tconstant_string*>(pb);
    // Reached with at least one null: a alone gives 1, b alone -1, neither 0.
    if (!a || !b)
        return a ? 1 : (b ? -1 : 0);
    bool wide_a = a->has_utf16();
    bool wide_b = b->has_utf16();
    if (wide_a && wide_b)
        return locale->compare_wide(a->utf16_text(), a->utf16_length(), b->utf16_text(),
                                    b->utf16_length(), options);
    // Each UTF-8 form with its own length: a form that could not be made is
    // the empty text, never a length without its bytes.
    if (wide_a) {
        text_view vb = b->utf8_view();
        return locale->compare_wide_narrow(a->utf16_text(), a->utf16_length(), vb.text, vb.length, options);
    }
    if (wide_b) {
        text_view va = a->utf8_view();
        // The wide text has to be the first argument, so the operands are swapped and the sign is
        // turned back.
        return -locale->compare_wide_narrow(b->utf16_text(), b->utf16_length(), va.text, va.length, options);
    }
    text_view va = a->utf8_view();
    text_view vb = b->utf8_view();
    return locale->compare_narrow(va.text, va.length, vb.text, vb.length, options);
}

bool merge_sort_indexes(int32_t* index, int32_t* scratch, int32_t count, tcompare_ints* comparator,
                        bool descending, terror** error)
{
    int32_t* from = index;
    int32_t* to = scratch;
    // Each pass merges sorted runs of width entries into pairs. Five entries take widths 1, 2 and
    // 4; three passes leave the result in scratch, hence the copy at the end. 64-bit positions
    // keep left + 2 * width from overflowing.
    for (int64_t width = 1; width < count; width *= 2) {
        for (int64_t left = 0; left < count; left += 2 * width) {
            // Both ends are cut to count: with 5 entries and width 4, the runs are 0 to 3 and
            // entry 4 alone.
            int64_t mid = left + width < count ? left + width : count;
            int64_t end = left + 2 * width < count ? left + 2 * width : count;
            int64_t i = left, j = mid, k = left;
            while (i < mid && j < end) {
                int32_t c = comparator->compare(from[i], from[j], error);
                // *error must be null on entry, since it is read after every comparison. On
                // failure index may be half merged and is of no use.
                if (*error)
                    return false;
                if (descending)
                    c = -c;
                // On a tie the left entry goes first, and negating 0 changes nothing, so equal
                // items keep their order in both directions.
                to[k++] = c > 0 ? from[j++] : from[i++];
            }
            while (i < mid)
                to[k++] = from[i++];
            while (j < end)
                to[k++] = from[j++];
        }
        int32_t* t = from;
        from = to;
        to = t;
    }
    if (from != index)
        std::memcpy(index, from, static_cast<size_t>(count) * sizeof(int32_t));
    return true;
}

tindex_sorter::~tindex_sorter()
{
    delete[] index;
}

bool tindex_sorter::sort(tcompare_ints* comparator, void** array, int32_t n, bool descending)
{
    // The previous index goes first, so a failed sort leaves none behind.
    delete[] index;
    index = nullptr;
    count = 0;
    if (!comparator)
        return false;
    if (n < 0)
        n = 0;
    int32_t* order = new (std::nothrow) int32_t[n > 0 ? n : 1];
    if (!order)
        return false;
    for (int32_t i = 0; i < n; ++i)
        order[i] = i;
    // Other comparators get no array and have to judge the bare positions.
    if (auto* objects = dynamic_cast<tcompare_objects*>(comparator))
        objects->set_items(array, n);

    int32_t* merge_space = nullptr;
    int32_t* own_space = nullptr;
    if (n > 1) {
        // If the lent buffer cannot grow, the sort falls back to its own space; own_space stays
        // null when the buffer is used.
        if (scratch && scratch->ensure(static_cast<uint32_t>(n)))
            merge_space = scratch->items();
        else
            merge_space = own_space = new (std::nothrow) int32_t[n];
        if (!merge_space) {
            delete[] order;
            return false;
        }
    }
    terror* error = nullptr;
    bool sorted = merge_sort_indexes(order, merge_space, n, comparator, descending, &error);
    delete[] own_space;
    if (!sorted) {
        release(error);
        delete[] order;
        return false;
    }
    if (!index_only && n > 1) {
        void** copy = new (std::nothrow) void*[n];
        if (!copy) {
            delete[] order;
            return false;
        }
        std::memcpy(copy, array, static_cast<size_t>(n) * sizeof(void*));
        // order[i] is the old position of the item that belongs at i: C, A, B with order 1, 2, 0
        // becomes A, B, C. The copy is needed because the writes overwrite pointers still to be
        // read.
        for (int32_t i = 0; i < n; ++i)
            array[i] = copy[order[i]];
        delete[] copy;
    }
    if (keep_index) {
        // The sorter owns the kept index until the next sort or its destructor.
        index = order;
        count = n;
    } else {
        delete[] order;
    }
    return true;
}
