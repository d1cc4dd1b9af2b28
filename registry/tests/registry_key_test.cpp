// The key model in-process: path normalisation, the order of sorted
// sub-key indexes, and local keys where only reading is granted.
#include <gtest/gtest.h>

#include <windows.h>
#include <sddl.h>

#include <memory>
#include <string>
#include <vector>

#include "rapi/rapi_binding.h"
#include "rapi/tests/device_sandbox.h"
#include "registry/registry_key.h"

namespace {

// Copies the returned view into a string for comparing. A null path stands for a
// default-constructed view, which has no text at all.
std::string normalised(const char* path)
{
    text_view v = normalise_registry_path(path ? text_view(path) : text_view());
    return std::string(v.text, v.size());
}

TEST(RegistryKeyPath, LosesLeadingAndTrailingBackslashesOnly)
{
    // Each pair is input and expected result. In the second row three backslashes go at either end
    // while the two between a and b stay. The rows made of backslashes alone check that trimming
    // from both ends stops at an empty view.
    const char* cases[][2] = {
        {"\\Software\\Vendor\\", "Software\\Vendor"},
        {"\\\\\\a\\\\b\\\\\\", "a\\\\b"},
        {"plain", "plain"},
        {"\\", ""},
        {"\\\\\\\\", ""},
        {"", ""},
    };
    for (auto& c : cases)
        EXPECT_EQ(c[1], normalised(c[0])) << c[0];
    EXPECT_EQ("", normalised(nullptr));
}

// Sub-keys as a fixed list, in the enumeration order given.
class listed_key : public tregistry_key {
public:
    explicit listed_key(std::vector<std::string> names)
        : tregistry_key(false, 2, text_view(""), false, false), names_(std::move(names))
    {
    }
    int32_t list_sub_keys(tptr_buffer* out) override
    {
        ++listings;
        for (auto& n : names_)
            if (out)
                out->append_pointer(new tconstant_string(text_view(n.c_str())));
        return static_cast<int32_t>(names_.size());
    }
    int32_t get_sub_key_count() override { return static_cast<int32_t>(names_.size()); }

    bool can_open() override { return true; }
    tregistry_key* open_key(text_view, bool, bool) override { return nullptr; }
    bool get_named_value(text_view, registry_value&) override { return false; }
    int32_t list_value_names(tptr_buffer*) override { return 0; }
    bool get_indexed_value(int32_t, registry_value&) override { return false; }
    bool get_sub_key_name(int32_t, tutf_buffer&) override { return false; }
    int32_t get_value_count() override { return 0; }
    bool delete_value(text_view) override { return false; }
    bool delete_sub_key(text_view) override { return false; }
    bool set_binary_value(text_view, const void*, int32_t) override { return false; }
    bool set_int_value(text_view, int32_t) override { return false; }
    bool set_string_value(text_view, text_view, bool) override { return false; }

    int32_t listings = 0;

private:
    std::vector<std::string> names_;
};

// Sorts through a listed_key and gives the indexes as a vector. The buffer starts empty and
// indexes are appended, so its count must equal the returned number.
std::vector<int32_t> order(std::vector<std::string> names, bool ignore_case, bool descending, bool unsorted)
{
    listed_key key(std::move(names));
    tint_buffer out;
    int32_t n = key.sorted_sub_key_indexes(out, ignore_case, descending, unsorted);
    EXPECT_EQ(static_cast<uint32_t>(n), out.count);
    return std::vector<int32_t>(out.items(), out.items() + out.count);
}

TEST(RegistrySortedSubKeys, OrderTheIndexesNotTheNames)
{
    struct {
        std::vector<std::string> names;
        bool ignore_case, descending, unsorted;
        // Element i is the enumeration index of the name that comes i-th. For b, A, c ascending, A
        // (index 1) comes first, then b (0) and c (2), so 1, 0, 2; descending gives 2, 0, 1. The
        // k10 row shows that digits compare as text: K1, k10, k9.
        std::vector<int32_t> expected;
    } cases[] = {
        {{"b", "A", "c"}, true, false, false, {1, 0, 2}},
        {{"b", "A", "c"}, true, true, false, {2, 0, 1}},
        {{"b", "A", "c"}, false, false, false, {1, 0, 2}},
        {{"b", "A", "c"}, true, false, true, {0, 1, 2}},
        {{"b", "A", "c"}, true, true, true, {0, 1, 2}},
        // Names equal but for case keep their order, also descending.
        {{"x", "X", "a"}, true, false, false, {2, 0, 1}},
        {{"x", "X", "a"}, true, true, false, {0, 1, 2}},
        {{"k10", "k9", "K1"}, true, false, false, {2, 0, 1}},
        {{}, true, false, false, {}},
        {{}, true, false, true, {}},
    };
    // The expectation doesn't stop the loop, so one run reports every wrong row along with its
    // flags.
    for (auto& c : cases)
        EXPECT_EQ(c.expected, order(c.names, c.ignore_case, c.descending, c.unsorted))
            << c.names.size() << " names, ignore case " << c.ignore_case << " descending "
            << c.descending << " unsorted " << c.unsorted;
}

// The sorted names are the names of one listing in the order the indexes
// give: the key is enumerated once (no name asked again by index, which the
// listed key would not answer), so the names are of one state of the key.
TEST(RegistrySortedSubKeys, NamesInTheIndexesOrderFromOneListing)
{
    const std::vector<std::string> lists[] = {
        {"b", "A", "c"}, {"x", "X", "a"}, {"k10", "k9", "K1"}, {"\xc3\xa9t\xc3\xa9", "Zed", "apple"}, {}};
    for (const auto& names : lists)
        for (int flags = 0; flags < 8; ++flags) {
            bool ignore_case = flags & 1, descending = flags & 2, unsorted = flags & 4;
            std::vector<int32_t> indexes = order(names, ignore_case, descending, unsorted);
            std::vector<std::string> expected;
            for (int32_t i : indexes)
                expected.push_back(names[static_cast<size_t>(i)]);
            listed_key key(names);
            tptr_buffer out;
            int32_t n = key.sorted_sub_key_names(out, ignore_case, descending, unsorted);
            std::vector<std::string> got;
            for (uint32_t i = 0; i < out.count; ++i) {
                auto* name = static_cast<tconstant_string*>(out.items()[i]);
                got.emplace_back(name->utf8_text(), name->utf8_length());
                release(name);
            }
            EXPECT_EQ(static_cast<uint32_t>(n), out.count);
            EXPECT_EQ(expected, got) << names.size() << " names, flags " << flags;
            EXPECT_EQ(1, key.listings) << "flags " << flags;
        }
}

// A key of its own under HKCU, removed afterwards; one per test, as CTest
// runs the tests at once.
class RegistryLocalKey : public ::testing::Test {
protected:
    std::string path_ = std::string("Software\\nuv-tests\\registry-key-test-") +
                        ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Points into path_, so it must be declared after it, and path_ must not change once the
    // fixture is built.
    const char* path = path_.c_str();

    void SetUp() override
    {
        // Clears what an interrupted run may have left. The status is ignored, as normally there
        // is nothing to delete.
        RegDeleteTreeA(HKEY_CURRENT_USER, path);
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS,
                                                 nullptr, &key_, nullptr));
    }
    void TearDown() override
    {
        // Still null when SetUp failed to create the key, since TearDown runs even then.
        if (key_)
            RegCloseKey(key_);
        RegDeleteTreeA(HKEY_CURRENT_USER, path);
    }
    // Leaves everyone only the right to read the key.
    void make_read_only()
    {
        PSECURITY_DESCRIPTOR sd = nullptr;
        // The descriptor holds a protected access list (P, nothing inherited from the parent key)
        // with one entry that allows KR, reading a key, to WD, everyone.
        ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA("D:P(A;;KR;;;WD)", SDDL_REVISION_1,
                                                                         &sd, nullptr));
        // Rights are checked when a key is opened, so key_ keeps the access it already has; only
        // later opens meet the new list.
        LONG status = RegSetKeySecurity(key_, DACL_SECURITY_INFORMATION, sd);
        // Freed before the status is asserted, because a failing assertion returns at once.
        LocalFree(sd);
        ASSERT_EQ(ERROR_SUCCESS, status);
        HKEY probe = nullptr;
        // Proves that full access is now refused. Were it still granted, a test of the fallback to
        // reading would pass without the fallback ever being used.
        ASSERT_NE(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_ALL_ACCESS, &probe))
            << "the registry grants full access anyway";
    }

    // A raw handle with full access, for preparing and checking values without going through the
    // class under test.
    HKEY key_ = nullptr;
};

TEST_F(RegistryLocalKey, FullAccessFallsBackToReading)
{
    DWORD number = 7;
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key_, "n", 0, REG_DWORD, reinterpret_cast<BYTE*>(&number), 4));
    make_read_only();
    // The fallback must work both when the key is only opened and when creating it is allowed.
    for (bool create : {false, true}) {
        // Root code 2 is HKEY_CURRENT_USER, so this names the same key that the fixture made.
        std::unique_ptr<tregistry_key> full(create_local_key(2, path, true, create));
        // Full access is refused by now, so having a key here means that it was opened for reading
        // instead.
        ASSERT_TRUE(full) << "create " << create;
        registry_value value;
        ASSERT_TRUE(full->get_named_value("n", value));
        EXPECT_EQ(registry_value::integer, value.kind);
        EXPECT_EQ(7, value.intValue);
        // Writes on such a key report false. Since 8 is never stored, the second round reads 7
        // again.
        EXPECT_FALSE(full->set_int_value("n", 8));
        EXPECT_FALSE(full->set_string_value("s", "x", false));
        EXPECT_FALSE(full->delete_value("n"));
    }
}

TEST_F(RegistryLocalKey, StringsEndAtTheirDataOrTheirFirstTerminator)
{
    // Raw bytes and the text expected from them. The size decides what is stored: abc with 3 bytes
    // has no terminator, while the inner row stores 6 bytes (a, b, 0, c, d, 0) and must read as
    // ab. The expanding row must come back with its percent signs, not expanded.
    struct {
        const char* name;
        DWORD type;
        const char* bytes;
        DWORD size;
        int32_t kind;
        const char* text;
    } cases[] = {
        {"unterminated", REG_SZ, "abc", 3, registry_value::string, "abc"},
        {"inner", REG_SZ, "ab\0cd", 6, registry_value::string, "ab"},
        {"empty", REG_SZ, "", 0, registry_value::string, ""},
        {"expanding", REG_EXPAND_SZ, "%X%y", 4, registry_value::expanding_string, "%X%y"},
    };
    for (auto& c : cases)
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key_, c.name, 0, c.type, reinterpret_cast<const BYTE*>(c.bytes), c.size));
    std::unique_ptr<tregistry_key> key(create_local_key(2, path, false, false));
    ASSERT_TRUE(key);
    for (auto& c : cases) {
        registry_value value;
        // The record is filled beforehand to show that a read replaces the text instead of
        // appending to it. The empty row would otherwise give "stale".
        value.text.append_text("stale");
        ASSERT_TRUE(key->get_named_value(c.name, value)) << c.name;
        EXPECT_EQ(c.kind, value.kind) << c.name;
        EXPECT_STREQ(c.text, value.text.text()) << c.name;
        // The name is also filled in for a lookup by name, not just when enumerating.
        EXPECT_STREQ(c.name, value.name.text());
    }
}

TEST_F(RegistryLocalKey, RootCodesOutOfRangeGiveNoKey)
{
    // 0 and 7 are the neighbours of the valid range 1 to 6. The path itself exists under root 2,
    // so the null is due to the code alone.
    for (int32_t root : {0, 7, -1, 1000})
        EXPECT_EQ(nullptr, create_local_key(root, path, false, false)) << root;
    // Only the mapping is checked here, as the test's path doesn't exist under the other roots.
    for (int32_t root = 1; root <= 6; ++root)
        EXPECT_NE(nullptr, registry_root_handle(root));
}

// Other programs read these values: REG_SZ and REG_EXPAND_SZ are stored
// with their terminator.
TEST_F(RegistryLocalKey, StringsAreStoredWithTheirTerminator)
{
    std::unique_ptr<tregistry_key> key(create_local_key(2, path, true, false));
    ASSERT_TRUE(key);
    // The accented letter is two bytes in UTF-8, so the plain row has 6 bytes of text and must be
    // stored as 7. The empty row must still store its single terminator byte.
    const struct {
        const char* name;
        const char* text;
        bool expanding;
    } cases[] = {
        {"plain", "h\xc3\xa9llo", false},
        {"expanding", "%TEMP%\\x", true},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(key->set_string_value(c.name, c.text, c.expanding)) << c.name;
        DWORD type = 0;
        BYTE data[64];
        DWORD size = sizeof data;
        // Reads back through the raw handle, so that the class can't hide a missing terminator by
        // adding one itself. size holds the room on entry and the stored length afterwards.
        ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExA(key_, c.name, nullptr, &type, data, &size)) << c.name;
        EXPECT_EQ(c.expanding ? static_cast<DWORD>(REG_EXPAND_SZ) : static_cast<DWORD>(REG_SZ), type) << c.name;
        // Must stop the test when it fails: the next lines index and compare data by size.
        ASSERT_EQ(strlen(c.text) + 1, size) << c.name;
        EXPECT_EQ(0, data[size - 1]) << c.name;
        EXPECT_EQ(0, memcmp(c.text, data, size - 1)) << c.name;
    }
}

// Each root code opens its own root: a key known to be under one root and
// not under the one next to it in the table.
TEST(RegistryRoots, EachCodeOpensItsOwnRoot)
{
    // Rows work together: CLSID has to exist under 1 and be absent under 2, so a table with these
    // two roots swapped fails both rows. Code 6 has just a row for absence.
    const struct {
        int32_t root;
        const char* path;
        bool exists;
    } cases[] = {
        {1, "CLSID", true},       {2, "CLSID", false},
        {2, "Software", true},    {1, "Software", false},
        {3, "Hardware", true},    {2, "Hardware", false},
        {4, ".DEFAULT", true},    {5, ".DEFAULT", false}, {3, ".DEFAULT", false},
        {5, "System", true},      {4, "System", false},   {6, "System", false},
    };
    for (const auto& c : cases) {
        // Creation is off, so an absent key gives null. With it on, the rows expecting absence
        // could create the very key they look for.
        std::unique_ptr<tregistry_key> key(create_local_key(c.root, c.path, false, false));
        EXPECT_EQ(c.exists, key != nullptr) << "root " << c.root << " " << c.path;
    }
}

// The device's registry (the emulated device): strings are stored as UTF-16
// with their terminator.
TEST(RegistryDeviceKey, StringsAreStoredWithTheirTerminator)
{
    // Adds the emulated device's directory to the DLL search, which has to happen before
    // loadRapiLibrary looks for the library.
    ASSERT_TRUE(AddDllDirectory(windows_path(NUV_RAPI_DEVICE_DIR).c_str()));
    device_sandbox device(L"nuv-registry-device-test-");
    // The process id keeps test processes that run at the same time out of each other's trees.
    const std::wstring tree = L"Software\\nuv-tests\\registry-device-" + std::to_wstring(GetCurrentProcessId());
    std::string control = "need_session=0\nregistry=";
    // Narrowing unit by unit is enough, as the tree's name is plain ASCII.
    for (wchar_t c : tree)
        control += static_cast<char>(c);
    device.control((control + "\n").c_str());
    // Needed before any remote key: while rapi.dll isn't loaded, open_handle gives -1 without
    // asking the device, and create_remote_key would give null.
    ASSERT_TRUE(loadRapiLibrary());

    // Creation is asked for because the tree is new to this process and has no Strings key yet.
    std::unique_ptr<tregistry_key> key(create_remote_key(2, "Software\\Strings", true, true));
    ASSERT_TRUE(key);
    // text is what goes in as UTF-8, units what the device must hold as UTF-16. The accented
    // letter is two bytes in the one and a single unit in the other.
    const struct {
        const char* name;
        const char* text;
        const wchar_t* units;
        bool expanding;
    } cases[] = {
        {"plain", "h\xc3\xa9llo", L"h\u00e9llo", false},
        {"expanding", "%TEMP%\\x", L"%TEMP%\\x", true},
        {"empty", "", L"", false},
    };
    HKEY raw = nullptr;
    for (const auto& c : cases)
        ASSERT_TRUE(key->set_string_value(c.name, c.text, c.expanding)) << c.name;
    // Opens the same key through the device functions directly, so the stored form is checked
    // without the class's own reading.
    ASSERT_EQ(ERROR_SUCCESS, rapiFunctions.CeRegOpenKeyEx(HKEY_CURRENT_USER, L"Software\\Strings", 0, KEY_READ, &raw));
    for (const auto& c : cases) {
        std::wstring name(c.name, c.name + strlen(c.name));
        DWORD type = 0;
        wchar_t data[32];
        // In bytes, not units, and set anew for each row, because the query overwrites it with the
        // stored size.
        DWORD size = sizeof data;
        ASSERT_EQ(ERROR_SUCCESS,
                  rapiFunctions.CeRegQueryValueEx(raw, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data), &size))
            << c.name;
        // 2 and 1 are the numbers of REG_EXPAND_SZ and REG_SZ.
        EXPECT_EQ(c.expanding ? 2u : 1u, type) << c.name;
        size_t units = wcslen(c.units);
        // The size counts bytes including the terminator: five units of text give 2 * (5 + 1) =
        // 12, and the empty text gives 2.
        ASSERT_EQ(2 * (units + 1), size) << c.name;
        EXPECT_EQ(0, data[units]) << c.name;
        EXPECT_EQ(std::wstring(c.units), std::wstring(data, units)) << c.name;
    }
    rapiFunctions.CeRegCloseKey(raw);
    // The emulated device keeps its registry in this tree under the desktop's HKEY_CURRENT_USER,
    // so it is removed with the desktop function.
    RegDeleteTreeW(HKEY_CURRENT_USER, tree.c_str());
}

} // namespace
