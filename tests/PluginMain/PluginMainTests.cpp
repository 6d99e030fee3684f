// The dispatcher in-process, where a test can make the filter objects fail to be created, and the
// registry copy of the host's data word that one host kind needs.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>

#include "FilterDataRegistry.h"
#include "FilterObjects.h"
#include "PluginMain.h"
#include "Win32Owners.h"

namespace {

// A factory that returns no object, so the dispatcher sees the filter objects fail to be created.
PhotoshopFilter* NoFilterObject(HostCall&, StackState&) { return nullptr; }
const FilterClass kNoObjects{&NoFilterObject, nullptr};

TEST(PluginMain, PrepareWithoutFilterObjectsAnswersMemoryFull) {
    FilterRecord record{};
    record.imageMode = kModeRGBColor;
    record.maxSpace = 1 << 24;
    // The rectangle starts non-empty, so the later check that its bottom is 0 shows that the
    // tear-down reset it even though the prepare step stopped early.
    record.inRect = {1, 2, 3, 4};
    intptr_t data = 0;
    int16_t result = 0;
    PluginMain(kSelectorPrepare, &record, &data, &result, kNoObjects);
    EXPECT_EQ(result, -108);
    EXPECT_EQ(record.bufferSpace, 0) << "nothing ran after the failed check";
    EXPECT_EQ(record.inRect.bottom, 0) << "the tear-down still empties the rectangles";
}


// ---- The registry copy of the data word

// The program's key under the current user, where the copy lives, opened for the test's own
// reads and writes.
class FilterDataValues {
public:
    FilterDataValues() {
        // Opens the key, creating it if absent, with only query and set rights, which is all that
        // Set and Get use.
        RegCreateKeyExW(HKEY_CURRENT_USER, kProgramKey, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr,
                        key_.Receive(), nullptr);
    }
    // Deletes both values a test may leave, so the next test or loop case starts with neither; the
    // key itself stays.
    ~FilterDataValues() {
        RegDeleteValueW(key_.Get(), L"FilterData");
        RegDeleteValueW(key_.Get(), L"FilterDataOwner");
    }
    // Stores the first size bytes of value as they lie in memory, so a case can pair any type with
    // any length, such as a quad word of 4 bytes.
    void Set(const wchar_t* name, DWORD type, uint64_t value, DWORD size) {
        ASSERT_EQ(RegSetValueExW(key_.Get(), name, 0, type, reinterpret_cast<const BYTE*>(&value), size), ERROR_SUCCESS);
    }
    // The stored value's type and size, and its first 8 bytes.
    struct Stored {
        DWORD type = REG_NONE, size = 0;
        uint64_t value = 0;
    };
    // Reads at most 8 bytes; an absent value, or one longer than 8 bytes, fails the query and
    // returns the default REG_NONE with size 0.
    Stored Get(const wchar_t* name) const {
        Stored stored;
        stored.size = sizeof stored.value;
        if (RegQueryValueExW(key_.Get(), name, nullptr, &stored.type, reinterpret_cast<BYTE*>(&stored.value),
                             &stored.size) != ERROR_SUCCESS)
            return {};
        return stored;
    }

    static constexpr wchar_t kProgramKey[] = L"SOFTWARE\\Vantrel Software\\Quorvel 4.6";

private:
    OwnedRegistryKey key_;
};

// Every byte differs, so a swapped or cut-short word would not compare equal.
constexpr uint64_t kWord = 0x1122334455667788ull;

TEST(FilterDataRegistry, TheWordGoesUnderTheCurrentUserAsAQuadWordAndComesBack) {
    FilterDataValues values;
    const intptr_t written = static_cast<intptr_t>(kWord);
    FilterDataRegistry().Write(&written);
    const FilterDataValues::Stored stored = values.Get(L"FilterData");
    EXPECT_EQ(stored.type, static_cast<DWORD>(REG_QWORD));
    EXPECT_EQ(stored.size, 8u);
    EXPECT_EQ(stored.value, kWord);
    intptr_t read = 0;
    FilterDataRegistry().Read(&read);
    EXPECT_EQ(static_cast<uint64_t>(read), kWord);
}

// Each case stores a value that Read must refuse, and data starts at 42 so that any write by Read
// shows.
TEST(FilterDataRegistry, AValueThatIsNotThisProcesssIsAbsent) {
    const uint64_t mine = FilterDataRegistry::ProcessIdentity();
    const struct {
        const char* what;
        DWORD type;
        DWORD size;
        uint64_t owner;
        DWORD ownerType;
    } cases[] = {
        {"a double word type over 8 bytes", REG_DWORD, 8, mine, REG_QWORD},
        {"a quad word of 4 bytes", REG_QWORD, 4, mine, REG_QWORD},
        {"binary bytes", REG_BINARY, 8, mine, REG_QWORD},
        {"another process's word", REG_QWORD, 8, mine ^ (uint64_t{1} << 40), REG_QWORD},
        {"an owner of another type", REG_QWORD, 8, mine, REG_BINARY},
    };
    for (const auto& c : cases) {
        // Built inside the loop, so its destructor clears both values before the next case.
        FilterDataValues values;
        values.Set(L"FilterData", c.type, kWord, c.size);
        // The owner is always 8 bytes long and is compared against ProcessIdentity; only its value
        // or its type varies here.
        values.Set(L"FilterDataOwner", c.ownerType, c.owner, 8);
        intptr_t data = 42;
        FilterDataRegistry().Read(&data);
        EXPECT_EQ(data, 42) << c.what;
    }
    // Last, a well-formed word with no owner value at all.
    FilterDataValues values;
    values.Set(L"FilterData", REG_QWORD, kWord, 8);
    intptr_t data = 42;
    FilterDataRegistry().Read(&data);
    EXPECT_EQ(data, 42) << "a word without its owner";
}

}  // namespace
