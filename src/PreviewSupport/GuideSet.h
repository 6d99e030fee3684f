// The preview's guides: horizontal and vertical lines at document positions that the user drags
// out of the rulers, moves with the move tool and drags away again. Each kind holds a position at
// most once; a vertical and a horizontal guide at the same number are two guides. Positions are
// document pixels from the image's top-left corner, whatever the rulers count from, so a guide
// stays where it was put when the rulers are centred or their zero point moves, and lands on the
// same pixel when its preset is loaded elsewhere.
//
// The preview dialog owns the set; presets carry it as two arrays of numbers ("VGuide": the x
// positions of the vertical guides, "HGuide": the y positions of the horizontal ones, each in
// ascending order, a kind without guides writing no key), and the preset writer and reader are
// handed the set they save and load.
#pragma once

#include <cstdint>
#include <optional>
#include <set>

namespace cf {
class Dictionary;
}

enum class GuideKind : uint8_t { kHorizontal = 0, kVertical = 1 };

struct Guide {
    GuideKind kind = GuideKind::kHorizontal;
    int32_t position = 0;
    friend bool operator==(const Guide&, const Guide&) = default;
};

class GuideSet {
public:
    // The farthest a guide may stand from the image's corner, on either side: the largest side a
    // host's document can have.
    static constexpr int32_t kMaxPosition = 300000;
    // A kind holds at most this many guides, whatever a preset file says.
    static constexpr size_t kMaxPerKind = 1000;
    // The keys of the stored arrays.
    static constexpr const char* kVerticalKey = "VGuide";
    static constexpr const char* kHorizontalKey = "HGuide";

    // Adds a guide; false when its kind holds it already, the kind is full or the position lies
    // beyond kMaxPosition.
    bool Add(Guide guide);
    // Removes the guide; false when there was none.
    bool Remove(Guide guide);
    bool Contains(Guide guide) const;
    void Clear();
    bool Empty() const { return vertical_.empty() && horizontal_.empty(); }
    const std::set<int32_t>& Positions(GuideKind kind) const { return kind == GuideKind::kVertical ? vertical_ : horizontal_; }

    // The guide nearest the document point (x, y) within `reach` document pixels on its own axis:
    // each distance is tried from 0 outwards, below before above, a vertical guide before a
    // horizontal one at the same distance. None when no guide is that near.
    std::optional<Guide> FindNear(int64_t x, int64_t y, int32_t reach) const;

    // Writes the two arrays into a preset's dictionary; a kind without guides writes no key and
    // removes one the dictionary held.
    void Save(cf::Dictionary& preset) const;
    // Replaces the guides by the preset's, held to the document they are loaded over: the whole
    // numbers of "VGuide" from 0 to its width and of "HGuide" from 0 to its height, at most
    // kMaxPerKind of a kind; anything else in the arrays is skipped. A preset without the keys
    // leaves no guides.
    void Load(const cf::Dictionary& preset, int32_t documentWidth, int32_t documentHeight);

private:
    std::set<int32_t>& Kind(GuideKind kind) { return kind == GuideKind::kVertical ? vertical_ : horizontal_; }

    std::set<int32_t> vertical_;
    std::set<int32_t> horizontal_;
};
