// The guide set: one guide of a kind at a position, kinds apart, the guide under the mouse, and
// the two arrays a preset keeps them in.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>

#include "GuideSet.h"
#include "VantrelCoreFoundation.h"

namespace {

constexpr Guide V(int32_t x) { return Guide{GuideKind::kVertical, x}; }
constexpr Guide H(int32_t y) { return Guide{GuideKind::kHorizontal, y}; }

cf::Array Numbers(std::initializer_list<cf::Value> values) {
    cf::Array array;
    for (const cf::Value& value : values) array.Append(value);
    return array;
}

TEST(GuideSet, AKindHoldsAPositionOnceAndTheKindsNeverMeet) {
    GuideSet guides;
    EXPECT_TRUE(guides.Empty());
    EXPECT_TRUE(guides.Add(V(0)));
    EXPECT_FALSE(guides.Add(V(0)));
    // The same number of the other kind, and the positions whose packed keys once met: 0 and 0,
    // 65536 and 0, a vertical at 1 and a horizontal at 65536.
    for (const Guide guide : {H(0), V(65536), H(65536), V(1), V(131072)}) EXPECT_TRUE(guides.Add(guide)) << guide.position;
    EXPECT_EQ(guides.Positions(GuideKind::kVertical), (std::set<int32_t>{0, 1, 65536, 131072}));
    EXPECT_EQ(guides.Positions(GuideKind::kHorizontal), (std::set<int32_t>{0, 65536}));

    EXPECT_TRUE(guides.Remove(V(0)));
    EXPECT_FALSE(guides.Remove(V(0)));
    EXPECT_TRUE(guides.Contains(H(0)));
    EXPECT_FALSE(guides.Empty());
    guides.Clear();
    EXPECT_TRUE(guides.Empty());
}

TEST(GuideSet, RefusesPositionsBeyondTheLargestDocumentAndAKindPastItsLimit) {
    GuideSet guides;
    EXPECT_TRUE(guides.Add(V(GuideSet::kMaxPosition)));
    EXPECT_TRUE(guides.Add(V(-GuideSet::kMaxPosition)));
    EXPECT_FALSE(guides.Add(V(GuideSet::kMaxPosition + 1)));
    EXPECT_FALSE(guides.Add(H(INT32_MIN)));
    for (int32_t y = 0; y < static_cast<int32_t>(GuideSet::kMaxPerKind); ++y) ASSERT_TRUE(guides.Add(H(y)));
    EXPECT_FALSE(guides.Add(H(5000)));
    EXPECT_TRUE(guides.Add(V(5000))) << "the other kind has room";
}

// The mouse takes the nearest guide within the reach on its own axis, a vertical one first.
TEST(GuideSet, FindsTheNearestGuideWithinTheReach) {
    GuideSet guides;
    guides.Add(V(406));
    guides.Add(V(100));
    guides.Add(H(300));
    struct Case {
        int64_t x, y;
        int32_t reach;
        std::optional<Guide> found;
    };
    const Case cases[] = {
        {400, 0, 7, V(406)},           // 6 away at 1:4 (reach 7)
        {397, 0, 7, std::nullopt},     // 9 away
        {406, 0, 0, V(406)},           // exact when enlarged
        {405, 0, 0, std::nullopt},
        {103, 303, 7, V(100)},         // both 3 away: the vertical first
        {110, 301, 7, H(300)},         // the horizontal nearer
        {253, 299, 1, H(300)},
        {INT64_MAX / 2, INT64_MIN / 2, 199, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " within " << c.reach);
        EXPECT_EQ(guides.FindNear(c.x, c.y, c.reach), c.found);
    }
    EXPECT_EQ(GuideSet{}.FindNear(0, 0, 7), std::nullopt);
}

TEST(GuideSet, SavesEachKindInAscendingOrderAndNoKeyForAnEmptyKind) {
    GuideSet guides;
    for (const int32_t x : {640, 12, 300}) guides.Add(V(x));
    cf::Dictionary preset;
    preset.Set(GuideSet::kHorizontalKey, Numbers({cf::Value::Integer(5)}));  // a stale array goes
    guides.Save(preset);
    EXPECT_EQ(*preset.GetArray(GuideSet::kVerticalKey),
              Numbers({cf::Value::Integer(12), cf::Value::Integer(300), cf::Value::Integer(640)}));
    EXPECT_FALSE(preset.Contains(GuideSet::kHorizontalKey));

    GuideSet none;
    none.Save(preset);
    EXPECT_FALSE(preset.Contains(GuideSet::kVerticalKey));

    GuideSet back;
    back.Add(H(1));
    back.Load(preset, 1000, 1000);
    EXPECT_TRUE(back.Empty()) << "a preset without guides leaves none";
}

// A preset from elsewhere may hold anything in its arrays: only whole numbers on the document it
// is loaded over count (0 to its width for a vertical guide, to its height for a horizontal one),
// and a kind stops at its limit.
TEST(GuideSet, LoadsOnlyWholeNumbersOnTheDocumentAndAtMostTheLimitOfAKind) {
    cf::Dictionary preset;
    preset.Set(GuideSet::kVerticalKey,
               Numbers({cf::Value::Integer(10), cf::Value::Real(12.5), cf::Value::String("20"),
                        cf::Value::Integer(int64_t{1} << 40), cf::Value::Integer(-300000), cf::Value::Integer(10),
                        cf::Value::Boolean(true), cf::Value(Numbers({cf::Value::Integer(30)})), cf::Value::Integer(-4),
                        cf::Value::Integer(-1), cf::Value::Integer(0), cf::Value::Integer(640), cf::Value::Integer(641),
                        cf::Value::Integer(300000), cf::Value::Integer(5999)}));
    cf::Array many;
    for (int64_t y = 0; y < 5000; ++y) many.Append(cf::Value::Integer(y));
    preset.Set(GuideSet::kHorizontalKey, std::move(many));
    GuideSet guides;
    guides.Load(preset, 640, 6000);
    EXPECT_EQ(guides.Positions(GuideKind::kVertical), (std::set<int32_t>{0, 10, 640}));
    EXPECT_EQ(guides.Positions(GuideKind::kHorizontal).size(), GuideSet::kMaxPerKind);
    EXPECT_EQ(*guides.Positions(GuideKind::kHorizontal).rbegin(), static_cast<int32_t>(GuideSet::kMaxPerKind) - 1);

    // Over a smaller document the same arrays keep less: the height holds the horizontal guides too.
    guides.Load(preset, 9, 2);
    EXPECT_EQ(guides.Positions(GuideKind::kVertical), (std::set<int32_t>{0}));
    EXPECT_EQ(guides.Positions(GuideKind::kHorizontal), (std::set<int32_t>{0, 1, 2}));

    // A key that is no array gives no guides of its kind.
    cf::Dictionary odd;
    odd.SetInteger(GuideSet::kVerticalKey, 5);
    odd.SetString(GuideSet::kHorizontalKey, "5");
    guides.Load(odd, 1000, 1000);
    EXPECT_TRUE(guides.Empty());
}

}  // namespace
