// The browser's window state in the preference record (its bytes, the checks on reading, the
// maximised mark of its bounds) and the view it keeps for the next browser.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "LibraryWindowState.h"
#include "MaximisedMark.h"
#include "PreferenceSettings.h"

namespace {

// The offset of the window state inside the preference bytes.
constexpr int kAt = PreferenceSettings::kLibraryWindowState;
// The place the browser opened at, which stands in for unusable stored bounds.
constexpr Rect16 kOpened{120, 200, 520, 900};

// A record whose state holds usable bounds (100, 50, 400, 650) and these field bytes.
PreferenceSettings RecordWith(uint32_t slider, uint32_t background, uint8_t sort, uint8_t frameOnly = 0,
                              uint8_t noneIfRealistic = 0) {
    // slider and background are each written as four bytes with the most significant first,
    // followed by single bytes for sort and the two flags.
    PreferenceSettings settings{};
    const uint8_t bytes[LibraryWindowState::kLength] = {
        0, 100, 0, 50, 1, 144, 2, 138,
        uint8_t(slider >> 24), uint8_t(slider >> 16), uint8_t(slider >> 8), uint8_t(slider),
        uint8_t(background >> 24), uint8_t(background >> 16), uint8_t(background >> 8), uint8_t(background),
        sort, frameOnly, noneIfRealistic};
    std::memcpy(settings.bytes + kAt, bytes, sizeof bytes);
    return settings;
}

// The table keeps slider values 1 to 5 and maps 0, 6 and larger ones to 3; background 1 is Black
// and anything else White; sort 2 and 3 choose their orders, and 0, 4 and 255 read as
// alphabetical.
TEST(LibraryWindowStateTest, StoredValuesOutsideTheirRangesReadAsTheirDefaults) {
    const struct {
        uint32_t slider, background;
        uint8_t sort;
        int32_t thumbnailSize;
        FrameBackground shown;
        LibrarySortOrder order;
    } cases[] = {
        {1, 0, 1, 1, FrameBackground::White, LibrarySortOrder::kAlphabetical},
        {5, 1, 3, 5, FrameBackground::Black, LibrarySortOrder::kByRating},
        {2, 1, 2, 2, FrameBackground::Black, LibrarySortOrder::kFavoritesFirst},
        {0, 2, 0, 3, FrameBackground::White, LibrarySortOrder::kAlphabetical},
        {6, 0xFFFFFFFF, 4, 3, FrameBackground::White, LibrarySortOrder::kAlphabetical},  // background -1
        {0xFFFFFFFF, 0x80000000, 255, 3, FrameBackground::White, LibrarySortOrder::kAlphabetical},
        {0x00010001, 0x00000101, 1, 3, FrameBackground::White, LibrarySortOrder::kAlphabetical},
    };
    // Bounds are checked in each case, so a bad field never makes the usable bounds fall back.
    for (const auto& c : cases) {
        // 0x00010001 reads as 3 and not as 1, so all four slider bytes count.
        const LibraryWindowState state = LibraryWindowState::Read(RecordWith(c.slider, c.background, c.sort), kOpened);
        EXPECT_EQ(state.thumbnailSize, c.thumbnailSize) << c.slider;
        EXPECT_EQ(state.background, c.shown) << c.background;
        EXPECT_EQ(state.sortOrder, c.order) << int{c.sort};
        EXPECT_EQ(state.bounds.top, 100);
        EXPECT_EQ(state.bounds.right, 650);
    }
    // Nonzero flag bytes read as true.
    const LibraryWindowState flags = LibraryWindowState::Read(RecordWith(3, 0, 1, 1, 1), kOpened);
    EXPECT_TRUE(flags.showFrameOnly);
    EXPECT_TRUE(flags.noneIfRealistic);
}

TEST(LibraryWindowStateTest, TheStateIsNineteenBigEndianBytesAndNothingBesideThem) {
    PreferenceSettings settings;
    // Filling with 0xAA shows that Write touches no byte on either side of its nineteen.
    std::memset(settings.bytes, 0xAA, sizeof settings.bytes);
    LibraryWindowState state;
    state.bounds = Rect16{-2, 0x0102, 0x0304, 0x0506};
    state.thumbnailSize = 4;
    state.background = FrameBackground::Black;
    state.sortOrder = LibrarySortOrder::kByRating;
    state.showFrameOnly = true;
    state.noneIfRealistic = true;
    state.Write(settings);
    // -2 becomes FF FE, and each coordinate is written as two bytes, high byte first; the size is
    // written as four bytes, Black as 1, kByRating as 3, and each flag as one byte.
    const std::vector<uint8_t> expected{0xFF, 0xFE, 1, 2, 3, 4, 5, 6, 0, 0, 0, 4, 0, 0, 0, 1, 3, 1, 1};
    EXPECT_EQ(std::vector<uint8_t>(settings.bytes + kAt, settings.bytes + kAt + LibraryWindowState::kLength), expected);
    EXPECT_EQ(settings.bytes[kAt - 1], 0xAA);
    EXPECT_EQ(settings.bytes[kAt + LibraryWindowState::kLength], 0xAA);
    // Reading back gives an equal state, so Write and Read agree field for field.
    EXPECT_EQ(LibraryWindowState::Read(settings, kOpened), state);
}

// The record's first use holds no bounds: the browser takes the place it opened at, and opens
// there as it is, not maximised.
TEST(LibraryWindowStateTest, UnusableBoundsTakeTheOpenedPlaceWithoutTheMaximisedMark) {
    // The opened place itself can be marked, as in the last case, when the browser opened
    // maximised.
    Rect16 maximised = kOpened;
    MaximisedMark::Mark(maximised);
    // Restored above the screen's top: marked, its top reads larger than its bottom.
    Rect16 maximisedAbove{-5, 0, 300, 400};
    MaximisedMark::Mark(maximisedAbove);
    const struct {
        const char* what;
        Rect16 stored;
        Rect16 opened;
        bool kept;
    } cases[] = {
        {"a first use", Rect16{}, kOpened, false},
        {"no height", Rect16{300, 10, 300, 500}, kOpened, false},
        {"no width", Rect16{10, 300, 500, 300}, kOpened, false},
        {"inverted", Rect16{500, 500, 10, 10}, kOpened, false},
        // The mark is no coordinate: a maximised window's bounds are measured without it.
        {"a maximised window's", maximised, kOpened, true},
        {"a maximised window's restored above the screen", maximisedAbove, kOpened, true},
        {"a mark over a top below the bottom",
         Rect16{int16_t(0x4000 | 400), 0, int16_t(0x4000 | 100), 300}, kOpened, false},
        // Bounds that GetBounds marked because the window opened maximised stay marked.
        {"unusable, opened maximised", Rect16{}, maximised, false},
    };
    // The record first holds other fields, so the defaults test below shows they are all dropped
    // along with the bounds.
    for (const auto& c : cases) {
        PreferenceSettings settings = RecordWith(5, 1, 2, 1, 1);
        LibraryWindowState stored;
        stored.bounds = c.stored;
        stored.thumbnailSize = 5;
        stored.background = FrameBackground::Black;
        stored.sortOrder = LibrarySortOrder::kFavoritesFirst;
        stored.showFrameOnly = true;
        stored.Write(settings);
        const LibraryWindowState state = LibraryWindowState::Read(settings, c.opened);
        if (c.kept) {
            // Usable bounds keep every stored field, the mark included.
            EXPECT_EQ(state, stored) << c.what;
            continue;
        }
        // Unusable bounds give a default state with the opened bounds, and it is marked only when
        // those opened bounds are.
        LibraryWindowState defaults;
        defaults.bounds = c.opened;
        EXPECT_EQ(state, defaults) << c.what;
        // A state marked as maximised can only come from the opened place here, never from the
        // stored bounds.
        EXPECT_EQ(MaximisedMark::IsMarked(state.bounds), MaximisedMark::IsMarked(c.opened)) << c.what;
    }
}

TEST(LibraryWindowStateTest, SearchTextIsCutAt255BytesBetweenCharacters) {
    // The cut never splits a UTF-8 sequence: 253 a's then é fill 255 bytes and the trailing b
    // goes, while 254 a's then é would need 256, so é goes whole.
    const std::string e = "\xC3\xA9";             // é, two bytes
    const std::string euro = "\xE2\x82\xAC";      // €, three
    // A four-byte character after 252 a's would end at byte 256, so only the 252 a's are kept.
    const std::string clef = "\xF0\x9D\x84\x9E";  // 𝄞, four
    const struct {
        std::string text;
        size_t kept;
    } cases[] = {
        {"", 0},
        {std::string(255, 'a'), 255},
        {std::string(256, 'a'), 255},
        {std::string(254, 'a') + e, 254},          // é would end at byte 256
        {std::string(253, 'a') + e + "b", 255},    // é ends at byte 255
        {std::string(253, 'a') + euro, 253},
        {std::string(252, 'a') + euro + "b", 255},
        {std::string(254, 'a') + clef, 254},
        {std::string(252, 'a') + clef, 252},
        {std::string(251, 'a') + clef + "b", 255},
    };
    for (const auto& c : cases) {
        // A text of 255 bytes or fewer comes back unchanged, and an empty one stays empty.
        const std::string bounded = BoundSearchText(c.text);
        EXPECT_EQ(bounded, c.text.substr(0, c.kept)) << c.text.size() << " bytes";
    }
}

TEST(LibrarySavedViewTest, SearchesAreBoundedAsTheFieldIsAndCategoriesKeptWhole) {
    const std::string longText(300, 'x');
    // 300 ASCII bytes cut to kMaxSearchTextBytes, the same cut BoundSearchText makes.
    const LibrarySavedView search = LibrarySavedView::Search(longText, 42);
    EXPECT_EQ(search.Kind(), LibraryViewKind::kSearch);
    EXPECT_EQ(search.Text(), BoundSearchText(longText));
    EXPECT_EQ(search.Text().size(), kMaxSearchTextBytes);
    EXPECT_EQ(search.FirstRecordId(), 42);

    // Category names are not cut, so all 300 bytes remain.
    const LibrarySavedView category = LibrarySavedView::Category(longText, 7);
    EXPECT_EQ(category.Kind(), LibraryViewKind::kCategory);
    EXPECT_EQ(category.Text(), longText);

    // A default view shows all items from record id 0 and counts as restorable.
    const LibrarySavedView first;
    EXPECT_EQ(first.Kind(), LibraryViewKind::kAllItems);
    EXPECT_EQ(first.FirstRecordId(), 0);
    EXPECT_TRUE(first.Restorable());
    EXPECT_TRUE(LibrarySavedView::AllItems(9).Restorable());
    EXPECT_TRUE(search.Restorable());
    // A search or category with empty text cannot be restored, whatever its first record id.
    EXPECT_FALSE(LibrarySavedView::Search("", 3).Restorable());
    EXPECT_FALSE(LibrarySavedView::Category("", 3).Restorable());
}

}  // namespace
