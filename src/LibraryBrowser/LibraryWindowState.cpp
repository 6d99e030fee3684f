/*
 * Reads and writes the library browser's 19-byte slice of the preference record, and builds the
 * saved views of the last browser. Field descriptors at fixed offsets give RecordRef typed access
 * to the slice. Read first checks whether the stored bounds have an area. If they do not, it
 * returns the bounds the window opened with and defaults for everything else. Otherwise it checks
 * each field in turn. Write stores every field, bounding the slider value again on the way out.
 */
#include "LibraryWindowState.h"

#include "LibraryGrid.h"
#include "MaximisedMark.h"
#include "PreferenceSettings.h"
#include "SettingsLayout.h"
#include "Utf.h"

namespace LibraryWindowLayout {
// The fields lie back to back. The four 16-bit bounds fill bytes 0..7, the slider sits at 8, the
// background at 12, and three single bytes at 16..18, ending at 19.
inline constexpr Field<int16_t> kTop{0};
inline constexpr Field<int16_t> kLeft{2};
inline constexpr Field<int16_t> kBottom{4};
inline constexpr Field<int16_t> kRight{6};
inline constexpr Field<uint32_t> kThumbnailSize{8};
inline constexpr Field<int32_t> kBackground{12};
inline constexpr Field<uint8_t> kSortOrder{16};
inline constexpr Field<uint8_t> kShowFrameOnly{17};
inline constexpr Field<uint8_t> kNoneIfRealistic{18};

// Fails the build if any field leaves a gap or overlaps another, or if the last field does not end
// at kLength.
static_assert(FieldsFollowOn(0, {Span(kTop), Span(kLeft), Span(kBottom), Span(kRight), Span(kThumbnailSize),
                                 Span(kBackground), Span(kSortOrder), Span(kShowFrameOnly), Span(kNoneIfRealistic)},
                             LibraryWindowState::kLength));
// The slice must end before the randomizer begins: 208 + 19 = 227, which is within 228.
static_assert(PreferenceSettings::kLibraryWindowState + LibraryWindowState::kLength <=
              PreferenceSettings::kRandomizer);
}  // namespace LibraryWindowLayout

namespace {

RecordRef StateIn(const PreferenceSettings& settings) {
    // RecordRef reads and writes through one pointer; reading never writes.
    return RecordRef(const_cast<uint8_t*>(settings.bytes) + PreferenceSettings::kLibraryWindowState);
}

// Bounds of a window the browser had: an area, measured without the maximised mark.
bool HasArea(Rect16 bounds) {
    // The bounds come in by value, so taking the mark off changes only this copy.
    MaximisedMark::Take(bounds);
    return bounds.bottom > bounds.top && bounds.right > bounds.left;
}

}  // namespace

LibraryWindowState LibraryWindowState::Read(const PreferenceSettings& settings, const Rect16& openedBounds) {
    using namespace LibraryWindowLayout;
    const RecordRef stored = StateIn(settings);
    LibraryWindowState state;
    state.bounds = {stored.Get(kTop), stored.Get(kLeft), stored.Get(kBottom), stored.Get(kRight)};
    // A freshly zeroed record has top == bottom, so it has no area and takes this path.
    if (!HasArea(state.bounds)) {
        state = LibraryWindowState{};
        state.bounds = openedBounds;
        return state;
    }
    state.thumbnailSize = CheckedThumbnailSize(stored.Get(kThumbnailSize));
    state.background = stored.Get(kBackground) == 1 ? FrameBackground::Black : FrameBackground::White;
    const uint8_t sort = stored.Get(kSortOrder);
    // A stored 2 reads as FavoritesFirst, while 0 or 7 reads as Alphabetical.
    state.sortOrder = sort >= 1 && sort <= 3 ? static_cast<LibrarySortOrder>(sort) : LibrarySortOrder::kAlphabetical;
    state.showFrameOnly = stored.Get(kShowFrameOnly) == 1;
    // Any non-zero byte counts as on here, whereas showFrameOnly needs exactly 1.
    state.noneIfRealistic = stored.Get(kNoneIfRealistic) != 0;
    return state;
}

void LibraryWindowState::Write(PreferenceSettings& settings) const {
    using namespace LibraryWindowLayout;
    const RecordRef stored = StateIn(settings);
    stored.Set(kTop, bounds.top);
    stored.Set(kLeft, bounds.left);
    stored.Set(kBottom, bounds.bottom);
    stored.Set(kRight, bounds.right);
    // The slider is bounded here too, so a value set out of range in memory is stored as a checked
    // one.
    stored.Set(kThumbnailSize, static_cast<uint32_t>(CheckedThumbnailSize(thumbnailSize)));
    stored.Set(kBackground, static_cast<int32_t>(background));
    stored.Set(kSortOrder, static_cast<uint8_t>(sortOrder));
    stored.Set(kShowFrameOnly, showFrameOnly ? 1 : 0);
    stored.Set(kNoneIfRealistic, noneIfRealistic ? 1 : 0);
}

std::string BoundSearchText(std::string_view text) { return std::string(Utf8Prefix(text, kMaxSearchTextBytes)); }

LibrarySavedView LibrarySavedView::Search(std::string_view text, int32_t firstRecordId) {
    return LibrarySavedView(LibraryViewKind::kSearch, BoundSearchText(text), firstRecordId);
}

LibrarySavedView LibrarySavedView::AllItems(int32_t firstRecordId) {
    return LibrarySavedView(LibraryViewKind::kAllItems, std::string(), firstRecordId);
}

LibrarySavedView LibrarySavedView::Category(std::string_view name, int32_t firstRecordId) {
    // Unlike a search, a category name is kept whole, with no byte bound.
    return LibrarySavedView(LibraryViewKind::kCategory, std::string(name), firstRecordId);
}
