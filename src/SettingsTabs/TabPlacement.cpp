/*
 * Converts the nine tab placement entries between the preference record's bytes and TabPlacement
 * values, and decides what a write keeps for a tab that the current run did not place. Read and
 * Write each handle one 12-byte entry through the big-endian helpers, and ReadTabPlacements and
 * WriteTabPlacements step through all nine starting at kTabPlacements, kLength bytes apart.
 * KeepUnplacedTab copies a stored entry into a free slot of the entries to be written and links it
 * back into its page group through nextTemplate. Throughout, a top of 0 means an entry has no
 * place.
 */
#include "TabPlacement.h"

#include <algorithm>

#include "BigEndian.h"

// Reads bytes 0 to 9 of entry, so the caller must pass at least that many. The two reserved bytes
// are not read.
TabPlacement TabPlacement::Read(const uint8_t* entry) {
    TabPlacement p;
    p.type = entry[kTypeOffset];
    p.shown = entry[kShownOffset] != 0;
    p.nextTemplate = BigEndian::Read16(entry + kNextOffset);
    p.top = BigEndian::ReadI16(entry + kTopOffset);
    p.left = BigEndian::ReadI16(entry + kLeftOffset);
    p.rows = BigEndian::Read16(entry + kRowsOffset);
    return p;
}

void TabPlacement::Write(uint8_t* entry) const {
    entry[kTypeOffset] = type;
    entry[kShownOffset] = shown ? 1 : 0;
    BigEndian::Write16(entry + kNextOffset, nextTemplate);
    BigEndian::WriteI16(entry + kTopOffset, top);
    BigEndian::WriteI16(entry + kLeftOffset, left);
    BigEndian::Write16(entry + kRowsOffset, rows);
    // The reserved bytes are always written as 0, whatever the buffer held there before.
    BigEndian::Write16(entry + kReservedOffset, 0);
}

TabPlacements ReadTabPlacements(const PreferenceSettings& settings) {
    TabPlacements placements;
    // Entry i starts at kTabPlacements + i * 12. The static_assert next to TabPlacement keeps all
    // nine entries before kLibraryWindowState.
    for (int i = 0; i < TabPlacement::kCount; ++i)
        placements[i] = TabPlacement::Read(settings.bytes + PreferenceSettings::kTabPlacements + i * TabPlacement::kLength);
    return placements;
}

void WriteTabPlacements(PreferenceSettings& settings, const TabPlacements& placements) {
    for (int i = 0; i < TabPlacement::kCount; ++i)
        placements[i].Write(settings.bytes + PreferenceSettings::kTabPlacements + i * TabPlacement::kLength);
}

uint16_t PlacementRows(int32_t clientHeight, int32_t minimumHeight, int32_t rowHeight) {
    // A row height of zero or less means a tab without rows. This test also keeps the division
    // below from dividing by zero.
    if (rowHeight <= 0) return 0;
    // A window smaller than its least height holds no extra rows rather than a count that wraps.
    const int64_t extra = std::max<int64_t>(int64_t{clientHeight} - minimumHeight, 0);
    // Adding half a row rounds to the nearest row. For example, a client height of 130, a least
    // height of 100 and a row height of 20 give (30 + 10) / 20 = 2, while 29 extra pixels give 1.
    // The min keeps a huge height from wrapping in the 16-bit field.
    return static_cast<uint16_t>(std::min<int64_t>((extra + rowHeight / 2) / rowHeight, UINT16_MAX));
}

namespace {

// The entry that places a tab of that type: the first one with a place, as the dialog reads them.
const TabPlacement* PlacedEntry(const TabPlacements& entries, uint8_t type) {
    // Entries are searched in array order, and an entry of the right type with a top of 0 is
    // passed over.
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [type](const TabPlacement& p) { return p.type == type && p.top != 0; });
    return found == entries.end() ? nullptr : &*found;
}

}  // namespace

// A templateId of 0 is refused because a nextTemplate of 0 ends a group. Linking a 0 in would cut
// the chain rather than extend it.
void KeepUnplacedTab(const TabPlacements& stored, TabPlacements& written, uint8_t type, uint16_t templateId) {
    const TabPlacement* kept = PlacedEntry(stored, type);
    if (!kept || templateId == 0) return;
    // Only a slot whose type is kNoType is taken, so an entry the current run wrote is never
    // overwritten.
    const auto free = std::find_if(written.begin(), written.end(),
                                   [](const TabPlacement& p) { return p.type == TabPlacement::kNoType; });
    if (free == written.end()) return;
    TabPlacement entry = *kept;
    // The page it followed, among those written now.
    const auto before = std::find_if(stored.begin(), stored.end(), [&](const TabPlacement& p) {
        return p.top != 0 && p.nextTemplate == templateId && p.type != type && p.type != TabPlacement::kNoType;
    });
    // The following lookup finds that page's entry among the written ones, but only if it still
    // has a place there.
    TabPlacement* const page = before == stored.end() ? nullptr : [&]() -> TabPlacement* {
        const auto now = std::find_if(written.begin(), written.end(),
                                      [&](const TabPlacement& p) { return p.type == before->type && p.top != 0; });
        return now == written.end() ? nullptr : &*now;
    }();
    // The kept entry is spliced in after the page. If the chain was page → X, it becomes page →
    // kept → X. The kept entry takes the page's spot because the pages of a group share one place,
    // and it is hidden because the group shows another page.
    if (page) {
        entry.nextTemplate = page->nextTemplate;
        page->nextTemplate = templateId;
        entry.top = page->top;
        entry.left = page->left;
        entry.shown = false;
    } else {
        // The pages it led were written as a group of their own, or not at all.
        entry.shown = entry.shown && entry.nextTemplate == 0 && before == stored.end();
        // Its old link is dropped because the pages it led, if any, were placed on their own.
        entry.nextTemplate = 0;
    }
    *free = entry;
}

bool IsStrayPlacement(const TabPlacements& entries, const TabPlacement& entry, uint16_t templateId) {
    // An entry that is shown, or that leads another page, is never stray.
    if (entry.shown || entry.nextTemplate != 0) return false;
    // If any other entry with a place and a type names this template as its next page, the tab
    // still belongs to a group.
    return std::none_of(entries.begin(), entries.end(), [&](const TabPlacement& p) {
        return p.top != 0 && p.type != TabPlacement::kNoType && p.type != entry.type && p.nextTemplate == templateId;
    });
}
