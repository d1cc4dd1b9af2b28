// Property lists, their parsing, and the stable index sort.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "core/thashtable.h"
#include "core/tsort.h"

namespace {

// Walks each bucket's chain and copies keys and values by length, so a 0 byte inside a value
// survives the copy. A null value shows as "<null>", which keeps it apart from an empty one.
std::map<std::string, std::string> contents(tproperty_list& list)
{
    std::map<std::string, std::string> out;
    for (uint32_t b = 0; b < list.size; ++b)
        for (thash_entry* e = list.buckets[b]; e; e = e->next) {
            auto* k = static_cast<tconstant_string*>(e->key);
            auto* v = static_cast<tconstant_string*>(e->value);
            out[std::string(k->utf8_text(), k->utf8_length())] =
                v ? std::string(v->utf8_text(), v->utf8_length()) : "<null>";
        }
    return out;
}

} // namespace

// Each row is parsed into a fresh list. The result of parse, the stored pairs and the list's own
// count are checked apart, as they can differ.
TEST(PropertyList, Parse)
{
    using kv = std::map<std::string, std::string>;
    struct {
        const char* text;
        // What parse returns: the number of items read, not of entries stored. "k=1|k=2" gives 2
        // though the second replaces the first, and "|" gives 1 though its item has no key and
        // stores nothing. A last '|' adds no item, so "a=1|" gives 1.
        int32_t items;
        kv stored;
    } cases[] = {
        {"a=1|b=2", 2, {{"a", "1"}, {"b", "2"}}},
        {"a=1|", 1, {{"a", "1"}}},
        {"=x|b=2", 2, {{"b", "2"}}},
        {"k=a%2Cb", 1, {{"k", "a,b"}}},
        {"k=%41", 1, {{"k", "A"}}},
        {"k=%4a%4A", 1, {{"k", "JJ"}}},
        {"%6b=v", 1, {{"k", "v"}}},
        {"k=%zz", 1, {{"k", std::string(1, '\0')}}}, // non-digits count as 0
        {"k=v%4", 1, {{"k", "v"}}},                  // a cut-off escape ends the text
        {"k=v%", 1, {{"k", "v"}}},
        {"k=%|x", 1, {{"k", std::string(1, '\0')}}}, // the escape takes '|' as a digit
        {"a|b=2", 2, {{"a", ""}, {"b", "2"}}},
        {"k=1|k=2", 2, {{"k", "2"}}},
        {"k=a=b", 1, {{"k", "a=b"}}},
        {"UseJavaVM=true", 1, {{"UseJavaVM", "true"}}},
        {"", 0, {}},
        {"|", 1, {}},
    };
    for (auto& c : cases) {
        tproperty_list list;
        EXPECT_EQ(c.items, list.parse(c.text)) << c.text;
        EXPECT_EQ(c.stored, contents(list)) << c.text;
        // The map in contents folds equal keys into one, so a duplicate entry left in a bucket
        // would show up here and not in the comparison above.
        EXPECT_EQ(static_cast<int32_t>(c.stored.size()), list.count) << c.text;
    }
}

// The view covers just "a=1" of the longer text, so the value is "1" and not "12", and the second
// item is not seen.
TEST(PropertyList, ParseStopsAtTheGivenLength)
{
    tproperty_list list;
    EXPECT_EQ(1, list.parse(text_view("a=12|b=3", 3)));
    EXPECT_STREQ("1", list.value_of("a")->utf8_text());
    EXPECT_FALSE(list.contains("b"));
}

// Follows the reference counts through put, which takes over the caller's reference to the value.
// The test adds one of its own before each put of a value it wants to look at afterwards.
TEST(PropertyList, PutReplacesAndReleases)
{
    tproperty_list list;
    EXPECT_EQ(17u, list.size);
    tconstant_string* first = new tconstant_string(text_view("1"));
    // The count is now 2: one reference for the list and one for the test, which keeps the object
    // alive after the list lets go of it.
    add_ref(first);
    list.put("key", first);
    list.put("other", nullptr);
    EXPECT_EQ(2, list.count);
    // The view ends before the '!', so this is the key "key" again: the entry gets a new value and
    // the count stays at 2.
    list.put(text_view("key!", 3), new tconstant_string(text_view("2")));
    EXPECT_EQ(2, list.count);
    EXPECT_EQ(1, first->reference_count()); // the replaced value was released
    EXPECT_STREQ("2", list.value_of("key")->utf8_text());
    EXPECT_TRUE(list.contains("other"));
    // value_of gives null both for a stored null and for a missing key; contains is what tells
    // them apart.
    EXPECT_EQ(nullptr, list.value_of("other"));
    EXPECT_EQ(nullptr, list.value_of("Key")); // case-sensitive
    EXPECT_EQ(nullptr, list.value_of("ke"));

    // A null key stores nothing and does not leak the value.
    add_ref(first);
    // The reference passed in is released although nothing is stored, so the count goes from 2
    // back to 1 and the caller has nothing to undo.
    list.put(text_view(), first);
    EXPECT_EQ(1, first->reference_count());
    EXPECT_EQ(2, list.count);

    // Destroying the list releases its values.
    tconstant_string* kept = new tconstant_string(text_view("kept"));
    {
        tproperty_list other;
        add_ref(kept);
        other.put("x", kept);
        EXPECT_EQ(2, kept->reference_count());
    }
    EXPECT_EQ(1, kept->reference_count());
    release(kept);
    release(first);
}

// A lookup reorders the chain it searches, so even contains changes the list. Code that walks a
// bucket must not look up keys in the same list on the way.
TEST(PropertyList, LookupMovesToTheFrontOfItsBucket)
{
    tproperty_list list;
    // Two keys that share a bucket.
    std::string a, b;
    // Tries number strings until two fall into the same of the 17 buckets. The 18 strings "0" to
    // "17" cannot all have a bucket of their own, so a pair turns up by i = 17. The break leaves
    // the inner loop, and b, no longer empty, ends the outer one.
    for (int i = 0; i < 1000 && b.empty(); ++i)
        for (int j = 0; j < i; ++j)
            if (property_key_hash(text_view(std::to_string(i).c_str())) % 17 ==
                property_key_hash(text_view(std::to_string(j).c_str())) % 17) {
                a = std::to_string(j);
                b = std::to_string(i);
                break;
            }
    ASSERT_FALSE(b.empty());
    uint32_t bucket = property_key_hash(text_view(a.c_str())) % 17;
    list.put(a.c_str(), nullptr);
    list.put(b.c_str(), nullptr);
    auto head_key = [&] {
        auto* k = static_cast<tconstant_string*>(list.buckets[bucket]->key);
        return std::string(k->utf8_text());
    };
    // A new entry goes to the head of its chain, so b, put last, stands before a until the lookup
    // of a moves that one to the front.
    EXPECT_EQ(b, head_key());
    EXPECT_TRUE(list.contains(a.c_str()));
    EXPECT_EQ(a, head_key());
}

// The hash is the length in the low bits joined with the byte sum shifted left by 6. For "ab" that
// is 2 | (195 << 6) = 12482.
TEST(PropertyList, KeyHash)
{
    EXPECT_EQ(2u | ((97u + 98u) << 6), property_key_hash("ab"));
    EXPECT_EQ(0u, property_key_hash(""));
    // Bytes count as unsigned: 0xFF adds 255 and gives 16321. A signed char would add -1 and put
    // the key in another bucket.
    EXPECT_EQ(1u | (255u << 6), property_key_hash("\xFF"));
}

namespace {

struct item {
    int key;
    int id;
};

// Orders items by key; can be told to fail at its n-th comparison.
class by_key : public tcompare_objects {
public:
    // At the chosen call the error is set but the usual order is still returned, so the sorter can
    // learn of the failure just from the error pointer. The reference to failure passes to the
    // sorter.
    int32_t compare_objects(void* a, void* b, terror** error) override
    {
        if (++calls == fail_at)
            *error = failure;
        int ka = static_cast<item*>(a)->key, kb = static_cast<item*>(b)->key;
        return ka < kb ? -1 : (ka > kb ? 1 : 0);
    }
    int calls = 0;
    // calls is raised before the comparison and starts at 1, so -1 matches no call and the
    // comparator does not fail.
    int fail_at = -1;
    terror* failure = nullptr;
};

// The pointers lead into the vector itself, so items must not grow or move while they are in use.
std::vector<item*> pointers(std::vector<item>& items)
{
    std::vector<item*> p;
    for (item& i : items)
        p.push_back(&i);
    return p;
}

// Pairs each key with its id, so that a swap of two items with equal keys shows in a comparison.
std::vector<std::pair<int, int>> flat(const std::vector<item*>& p)
{
    std::vector<std::pair<int, int>> out;
    for (item* i : p)
        out.push_back({i->key, i->id});
    return out;
}

} // namespace

// Ids number the items in their first order. Descending is not the ascending result reversed: the
// three items of key 1 come out as 1, 3, 6 both times.
TEST(IndexSort, StableBothWays)
{
    std::vector<item> items = {{3, 0}, {1, 1}, {2, 2}, {1, 3}, {3, 4}, {2, 5}, {1, 6}};
    by_key cmp;
    tindex_sorter sorter;
    auto p = pointers(items);
    ASSERT_TRUE(sorter.sort(&cmp, reinterpret_cast<void**>(p.data()), 7, false));
    EXPECT_EQ((std::vector<std::pair<int, int>>{{1, 1}, {1, 3}, {1, 6}, {2, 2}, {2, 5}, {3, 0}, {3, 4}}),
              flat(p));
    p = pointers(items);
    ASSERT_TRUE(sorter.sort(&cmp, reinterpret_cast<void**>(p.data()), 7, true));
    EXPECT_EQ((std::vector<std::pair<int, int>>{{3, 0}, {3, 4}, {2, 2}, {2, 5}, {1, 1}, {1, 3}, {1, 6}}),
              flat(p));
}

// Compares the sorter with std::stable_sort for 0 to 70 items. Keys run from 0 to 4, so ties are
// frequent and a lost order among equals shows up.
TEST(IndexSort, MatchesAStableSortForEverySize)
{
    unsigned seed = 12345;
    for (int n = 0; n <= 70; ++n) {
        std::vector<item> items;
        for (int i = 0; i < n; ++i) {
            // Unsigned arithmetic wraps by definition, and the start value is fixed, so each run
            // sorts the same data.
            seed = seed * 1103515245 + 12345;
            items.push_back({static_cast<int>((seed >> 16) % 5), i});
        }
        for (bool descending : {false, true}) {
            auto expected = pointers(items);
            std::stable_sort(expected.begin(), expected.end(), [&](item* a, item* b) {
                return descending ? a->key > b->key : a->key < b->key;
            });
            auto p = pointers(items);
            // Declared before the sorter, so it is destroyed after it and the scratch pointer
            // stays valid for the sorter's whole life.
            tint_buffer lent;
            by_key cmp;
            tindex_sorter sorter;
            sorter.scratch = &lent;
            ASSERT_TRUE(sorter.sort(&cmp, reinterpret_cast<void**>(p.data()), n, descending));
            EXPECT_EQ(flat(expected), flat(p)) << n << (descending ? " descending" : "");
            // From two items on, the lent buffer must have grown to hold n entries, which shows
            // that the sorter worked in it.
            if (n > 1) {
                EXPECT_GE(lent.capacity, static_cast<uint32_t>(n));
            }
        }
    }
}

// A failed sort must leave the caller's array as it was and give no index, even with keep_index
// set.
TEST(IndexSort, ComparatorErrorLeavesTheArrayAlone)
{
    std::vector<item> items = {{3, 0}, {2, 1}, {1, 2}, {0, 3}};
    auto p = pointers(items);
    auto before = p;
    by_key cmp;
    cmp.failure = new terror(text_view("no order"));
    add_ref(cmp.failure);
    // Ordering four items takes at least three comparisons, so the failing one is reached whatever
    // way the sorter merges.
    cmp.fail_at = 3;
    tindex_sorter sorter;
    sorter.keep_index = true;
    EXPECT_FALSE(sorter.sort(&cmp, reinterpret_cast<void**>(p.data()), 4, false));
    EXPECT_EQ(3, cmp.calls); // ended at once
    EXPECT_EQ(before, p);
    EXPECT_EQ(nullptr, sorter.index);
    EXPECT_EQ(1, cmp.failure->reference_count()); // the sort released its reference
    release(cmp.failure);
}

TEST(IndexSort, IndexOnlyKeepsTheArray)
{
    std::vector<item> items = {{2, 0}, {0, 1}, {1, 2}};
    auto p = pointers(items);
    auto before = p;
    by_key cmp;
    tindex_sorter sorter;
    sorter.index_only = true;
    sorter.keep_index = true;
    ASSERT_TRUE(sorter.sort(&cmp, reinterpret_cast<void**>(p.data()), 3, false));
    EXPECT_EQ(before, p);
    ASSERT_NE(nullptr, sorter.index);
    EXPECT_EQ(3, sorter.count);
    // The index lists old positions in sorted order: key 0 is at 1, key 1 at 2 and key 2 at 0.
    EXPECT_EQ((std::vector<int32_t>{1, 2, 0}), std::vector<int32_t>(sorter.index, sorter.index + 3));
}

TEST(IndexSort, TrivialSizesAndNoComparator)
{
    by_key cmp;
    tindex_sorter sorter;
    EXPECT_TRUE(sorter.sort(&cmp, nullptr, 0, false));
    item one = {5, 0};
    item* p[] = {&one};
    EXPECT_TRUE(sorter.sort(&cmp, reinterpret_cast<void**>(p), 1, true));
    EXPECT_EQ(&one, p[0]);
    EXPECT_EQ(0, cmp.calls);
    // A missing comparator is an error even for one item, which would need no comparison.
    EXPECT_FALSE(sorter.sort(nullptr, reinterpret_cast<void**>(p), 1, false));
}

// compare takes positions in the array given to set_items. One outside it on the left gives -1 and
// one on the right gives 1, without a call to compare_objects and without an error.
TEST(CompareObjects, IndexesOutOfRange)
{
    by_key cmp;
    item a = {1, 0}, b = {2, 1};
    void* items[] = {&a, &b};
    cmp.set_items(items, 2);
    terror* e = nullptr;
    EXPECT_EQ(-1, cmp.compare(-1, 0, &e));
    EXPECT_EQ(-1, cmp.compare(2, 0, &e));
    EXPECT_EQ(1, cmp.compare(0, -1, &e));
    EXPECT_EQ(1, cmp.compare(0, 2, &e));
    EXPECT_EQ(-1, cmp.compare(0, 1, &e));
    EXPECT_EQ(nullptr, e);
}

// The strings are made from UTF-8, wide and 8-bit text, so the comparison has to work across their
// stored forms. The array borrows its pointers; the four references stay with the test.
TEST(CompareStrings, NullsFirstAndEqualsInOrder)
{
    tconstant_string* b1 = new tconstant_string(text_view("beta"));
    tconstant_string* a = new tconstant_string(text_view("Alpha"));
    tconstant_string* b2 = new tconstant_string(L"beta", -1);
    tconstant_string* c = tconstant_string::from_8bit("gamma");
    void* items[] = {b1, nullptr, c, a, b2, nullptr};
    compareStrings cmp(nullptr, compare_ignore_case);
    tindex_sorter sorter;
    ASSERT_TRUE(sorter.sort(&cmp, items, 6, false));
    std::vector<void*> expected = {nullptr, nullptr, a, b1, b2, c};
    EXPECT_EQ(expected, std::vector<void*>(items, items + 6));
    // Sorts the result of the first pass, with b1 still before b2. The equal pair keeps that order
    // while the nulls move to the end.
    ASSERT_TRUE(sorter.sort(&cmp, items, 6, true));
    expected = {c, b1, b2, a, nullptr, nullptr};
    EXPECT_EQ(expected, std::vector<void*>(items, items + 6));
    for (auto* s : {a, b1, b2, c})
        release(s);
}
