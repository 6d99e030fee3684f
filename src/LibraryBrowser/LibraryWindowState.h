// What the library browser keeps between openings: its window and options in the preference record
// (LibraryWindowState, kept across runs), and the view it last showed (LibrarySavedView, kept by
// whoever makes the browser, for the next browser of the same run).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "Geometry.h"
#include "LibraryGrid.h"
#include "LibraryModes.h"
#include "PluginInterface.h"

struct PreferenceSettings;

enum class LibrarySortOrder : uint8_t { kAlphabetical = 1, kFavoritesFirst = 2, kByRating = 3 };

// The browser's 19 bytes of the preference record (from PreferenceSettings::kLibraryWindowState).
// The record is read from a file, so every field is checked on reading.
struct LibraryWindowState {
    static constexpr uint32_t kLength = 19;

    // The client area on the screen as MorvaneDialog::GetBounds answers it: its top and bottom
    // carry the maximised mark only when the window was maximised.
    Rect16 bounds{};
    int32_t thumbnailSize = LibraryGridLimits::kDefaultThumbnails;  // the slider, 1..5
    FrameBackground background = FrameBackground::White;
    LibrarySortOrder sortOrder = LibrarySortOrder::kAlphabetical;
    bool showFrameOnly = false;
    // A realistic frame's opening shows the photo unless the user asks for it filled.
    bool noneIfRealistic = true;

    // The stored state. Stored bounds without an area (the record's first use) are no place the
    // browser ever had: then the window's bounds as it opened (`openedBounds`, from GetBounds)
    // stand in with every other field at its default. They keep whatever mark GetBounds gave them,
    // so the browser does not open maximised for want of a place. Then a slider value outside 1..5
    // reads 3, a sort order outside 1..3 reads Alphabetical, and a background other than 1 White.
    static LibraryWindowState Read(const PreferenceSettings& settings, const Rect16& openedBounds);
    void Write(PreferenceSettings& settings) const;

    bool operator==(const LibraryWindowState& other) const {
        return EqualRects(bounds, other.bounds) && thumbnailSize == other.thumbnailSize &&
               background == other.background && sortOrder == other.sortOrder &&
               showFrameOnly == other.showFrameOnly && noneIfRealistic == other.noneIfRealistic;
    }
};

// The longest the search field's text and a saved search may be: 255 bytes, cut between UTF-8
// sequences. The field and the saved view bound their text here, so a search saved from the field
// is the search the field shows again.
inline constexpr size_t kMaxSearchTextBytes = 255;
std::string BoundSearchText(std::string_view text);

enum class LibraryViewKind : uint8_t { kSearch = 0, kAllItems = 1, kCategory = 2 };

// The frame tree's view of the last browser: a search, "All Items" or a category, and the record
// in the grid's first cell.
class LibrarySavedView {
public:
    // "All Items" with no record: the view of a first browser.
    LibrarySavedView() = default;
    static LibrarySavedView Search(std::string_view text, int32_t firstRecordId);
    static LibrarySavedView AllItems(int32_t firstRecordId);
    // Category names are kept whole: the restore looks the name up among the tree's nodes.
    static LibrarySavedView Category(std::string_view name, int32_t firstRecordId);

    LibraryViewKind Kind() const { return kind_; }
    const std::string& Text() const { return text_; }
    // The record id of the first record in view; 0 for none.
    int32_t FirstRecordId() const { return firstRecordId_; }
    // A search or category without its text is no view to put back; "All Items" always is.
    bool Restorable() const { return kind_ == LibraryViewKind::kAllItems || !text_.empty(); }

    bool operator==(const LibrarySavedView&) const = default;

private:
    LibrarySavedView(LibraryViewKind kind, std::string text, int32_t firstRecordId)
        : kind_(kind), text_(std::move(text)), firstRecordId_(firstRecordId) {}

    LibraryViewKind kind_ = LibraryViewKind::kAllItems;
    std::string text_;
    int32_t firstRecordId_ = 0;
};
