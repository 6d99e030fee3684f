/*
 * Keeps guide positions in two ordered sets, one per kind, which Add, Remove and Contains reach
 * through Kind or Positions. FindNear scans outwards from a point on both axes at once. Save
 * writes each set as an ascending integer array under its key, and Load clears first, then re-adds
 * each stored number through Add so its limits still apply.
 */
#include "GuideSet.h"

#include <cstdlib>

#include "VantrelCoreFoundation.h"

namespace {

// llabs on a 64-bit value lets far-off points be tested before any narrowing to int32_t.
bool WithinReach(int64_t position) { return std::llabs(position) <= GuideSet::kMaxPosition; }

void SaveKind(cf::Dictionary& preset, const char* key, const std::set<int32_t>& positions) {
    // Removing the key keeps an older array from outliving guides that were all deleted.
    if (positions.empty()) {
        preset.Remove(key);
        return;
    }
    cf::Array numbers;
    for (const int32_t position : positions) numbers.Append(cf::Value::Integer(position));
    preset.Set(key, std::move(numbers));
}

}  // namespace

bool GuideSet::Add(Guide guide) {
    std::set<int32_t>& positions = Kind(guide.kind);
    // insert's second is false for a duplicate, so a present position also answers false.
    if (!WithinReach(guide.position) || positions.size() >= kMaxPerKind) return false;
    return positions.insert(guide.position).second;
}

bool GuideSet::Remove(Guide guide) { return Kind(guide.kind).erase(guide.position) > 0; }

bool GuideSet::Contains(Guide guide) const { return Positions(guide.kind).count(guide.position) > 0; }

void GuideSet::Clear() {
    vertical_.clear();
    horizontal_.clear();
}

std::optional<Guide> GuideSet::FindNear(int64_t x, int64_t y, int32_t reach) const {
    if (Empty() || reach < 0) return std::nullopt;
    const auto holds = [](const std::set<int32_t>& positions, int64_t at) {
        // The reach test comes first, so the cast below never narrows an out-of-range value.
        return WithinReach(at) && positions.count(static_cast<int32_t>(at)) > 0;
    };
    for (int64_t distance = 0; distance <= reach; ++distance) {
        for (const int64_t sign : {-1, 1}) {
            // At distance 0 both signs name the same point, so it is tried once. For x=10, y=5,
            // reach=1 the order is (10,5), (9,4), (11,6).
            if (distance == 0 && sign > 0) continue;
            const int64_t dx = x + sign * distance, dy = y + sign * distance;
            if (holds(vertical_, dx)) return Guide{GuideKind::kVertical, static_cast<int32_t>(dx)};
            if (holds(horizontal_, dy)) return Guide{GuideKind::kHorizontal, static_cast<int32_t>(dy)};
        }
    }
    return std::nullopt;
}

void GuideSet::Save(cf::Dictionary& preset) const {
    SaveKind(preset, kVerticalKey, vertical_);
    SaveKind(preset, kHorizontalKey, horizontal_);
}

void GuideSet::Load(const cf::Dictionary& preset, int32_t documentWidth, int32_t documentHeight) {
    Clear();
    const auto loadKind = [&](const char* key, GuideKind kind, int32_t extent) {
        const cf::Array* numbers = preset.GetArray(key);
        if (!numbers) return;
        for (const cf::Value& number : *numbers) {
            // Stops at a full kind instead of reading the rest of a long array.
            if (Kind(kind).size() >= kMaxPerKind) return;
            // A guide beyond the document's edge could not be seen, reached or dragged away.
            const std::optional<int32_t> position = number.ToInt32();
            // A value ToInt32 cannot give, or one outside 0..extent, is skipped silently.
            if (position && *position >= 0 && *position <= extent) Add(Guide{kind, *position});
        }
    };
    loadKind(kVerticalKey, GuideKind::kVertical, documentWidth);
    loadKind(kHorizontalKey, GuideKind::kHorizontal, documentHeight);
}
