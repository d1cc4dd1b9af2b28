// Comparators and the stable index sort used for directory listings and
// registry name lists.
#pragma once
#include <cstdint>

#include "core/tbuffer.h"
#include "core/terror.h"
#include "core/tlocale.h"

// Compares two indexes; setting *error (a terror, with its reference)
// aborts the sort that called it. Its one virtual operation is compare:
// comparators live with their sort and are never deleted through this class.
class tcompare_ints {
public:
    virtual int32_t compare(int32_t a, int32_t b, terror** error) = 0;

protected:
    ~tcompare_ints() = default;
};

// Compares the items of an array of pointers; indexes out of range sort
// before (a) or after (b) the others. The sort hands it the array it sorts.
class tcompare_objects : public tcompare_ints {
public:
    int32_t compare(int32_t a, int32_t b, terror** error) override;
    virtual int32_t compare_objects(void* a, void* b, terror** error) = 0;
    void set_items(void** array, int32_t n)
    {
        items = array;
        count = n;
    }

    void** items = nullptr;
    int32_t count = 0;

protected:
    ~tcompare_objects() = default;
};

// Compares tconstant_strings with a locale; null items sort first.
class compareStrings : public tcompare_objects {
public:
    // Takes its own reference to locale (null: the system locale).
    explicit compareStrings(tlocale* locale = nullptr, uint32_t options = 0);
    ~compareStrings();
    int32_t compare_objects(void* a, void* b, terror** error) override;

    tlocale* locale;
    uint32_t options;
};

// Bottom-up, stable merge sort of index[0..count) through comparator,
// alternating with scratch (count entries). Items compare equal keep their
// order, also when descending. False when the comparator reported an error
// (left in *error).
bool merge_sort_indexes(int32_t* index, int32_t* scratch, int32_t count, tcompare_ints* comparator,
                        bool descending, terror** error);

// Sorts an array of pointers through a comparator by sorting an index.
class tindex_sorter {
public:
    tindex_sorter() = default;
    tindex_sorter(const tindex_sorter&) = delete;
    tindex_sorter& operator=(const tindex_sorter&) = delete;
    ~tindex_sorter();

    // False for a null comparator, when the comparator reports an error
    // (the error is released and the array left as it was) or without memory.
    bool sort(tcompare_ints* comparator, void** array, int32_t count, bool descending);

    // Merge space lent by the owner, grown to count; null: the sort makes its own.
    tint_buffer* scratch = nullptr;
    // Keep the sorted index after the sort (in index).
    bool keep_index = false;
    // Only sort the index; leave the caller's array as it is.
    bool index_only = false;
    int32_t count = 0;
    int32_t* index = nullptr;
};
