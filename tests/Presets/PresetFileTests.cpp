// Preset files: what a preset keeps and gives back, the presets that are refused with the current
// stack left as it was, the category folders, and the move of the frame library.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "BigEndian.h"
#include "GuideSet.h"
#include "Libraries.h"
#include "PresetFixture.h"
#include "PresetPicture.h"
#include "PropertyListFile.h"
#include "QVDatabase.h"
#include "TempFolder.h"
#include "ThumbnailGenerator.h"
#include "Utf.h"
#include "VantrelFileUtils.h"

namespace {

constexpr int kRunTimePrefix = ParameterHeader::kRunTimePrefix;

class PresetFiles : public PresetFixture {
protected:
    // Joins a name to the test's own temporary folder; the default name lets each write in a test
    // replace the same file.
    std::string Preset(const std::string& name = "Stack.qvo") { return folder_ / name; }

    // The settings blob of a written preset.
    std::vector<uint8_t> StoredSettings(const std::string& path) {
        const PropertyListFile preset(path);
        std::vector<uint8_t> blob;
        // Uses EXPECT rather than ASSERT, so a missing blob comes back empty and the caller's own
        // size and byte checks then fail.
        EXPECT_TRUE(preset.GetData("QuorvelSettings", blob));
        return blob;
    }
    // A settings blob as the handle holds it, behind a run-time link of zeros.
    static std::vector<uint8_t> ImageOf(const std::vector<uint8_t>& blob) {
        // Zeros stand in for the run-time link, so the image lines up with the live block: offsets
        // such as BlockLayout's, which count the prefix, can be read from it, and it can be
        // compared with HandleBytes() from kRunTimePrefix on.
        std::vector<uint8_t> image(kRunTimePrefix, 0);
        image.insert(image.end(), blob.begin(), blob.end());
        return image;
    }
    // Rewrites the settings blob of a preset file.
    void StoreSettings(const std::string& path, const std::vector<uint8_t>& blob) {
        PropertyListFile preset(path);
        // A failed ASSERT in this void helper leaves only the helper, so the test goes on; the
        // load that follows then shows the failure.
        ASSERT_TRUE(preset.SetData("QuorvelSettings", blob));
        ASSERT_TRUE(preset.Save());
    }
    // The block after a load that must change nothing: its bytes and the photo's row.
    void ExpectStackUnchanged(const std::vector<uint8_t>& before, int32_t photo) {
        EXPECT_EQ(HandleBytes(), before);
        EXPECT_EQ(filter_.Stack().TargetLayerPos(), photo);
    }

    // Holds every preset a test writes; the folder listings below expect only the files the test
    // itself made.
    TempFolder folder_;
};

}  // namespace

TEST_F(PresetFiles, APresetGivesBackTheSameStackWithItsPathsRelativeInTheFile) {
    MakeStack(1);
    const std::vector<uint8_t> saved = HandleBytes();
    // No texts and no picture are given; an answer of 0 is success.
    ASSERT_EQ(filter_.WritePresetFile(Preset(), {}, nullptr), 0);

    const PropertyListFile preset(Preset());
    ASSERT_TRUE(preset.HasDictionary());
    // Starts at -1 so that a GetInt that reads nothing cannot pass the check for row 1.
    int32_t position = -1;
    EXPECT_TRUE(preset.GetInt("TargetLayerPos", position));
    EXPECT_EQ(position, 1);
    // Checked for a value first, so the next line never dereferences an empty optional.
    ASSERT_NE(preset.Dictionary()->GetDouble("PresetVersion"), std::nullopt);
    EXPECT_EQ(*preset.Dictionary()->GetDouble("PresetVersion"), 1.0);
    std::string text;
    // With no texts given, none of the three keys is written, not even as an empty string.
    for (const char* key : {"Category", "Author", "Description"}) EXPECT_FALSE(preset.GetString(key, text)) << key;

    // The blob is the block from its framework header on; only the library's frame paths differ.
    std::vector<uint8_t> image = ImageOf(StoredSettings(Preset()));
    // The stored blob plus the prefix is as long as the live block, so making paths relative
    // changes no length.
    ASSERT_EQ(image.size(), saved.size());
    // The first 16 bits after the prefix give the length of the blob. For example, a blob of 2392
    // bytes gives 2392 here.
    EXPECT_EQ(BigEndian::Read16(image.data() + kRunTimePrefix), image.size() - kRunTimePrefix);
    const ParameterBlockView stored(image.data(), static_cast<int64_t>(image.size()));
    // Layers 0 and 2 and texture path 1 lie under the library, so they are stored relative to it.
    // Layer 3 lies elsewhere and keeps its full path, and layer 1 is a shape with no file.
    EXPECT_EQ(SourceOf(stored.Layer(0)).GetKind(), FileSpec::Kind::Relative);
    EXPECT_EQ(SourceOf(stored.Layer(0)).Text(), "Frames\\oak.jpg");
    EXPECT_EQ(SourceOf(stored.Layer(2)).Text(), "Borders\\Café Ω.frm");
    EXPECT_EQ(SourceOf(stored.Path(1)).Text(), "Textures\\linen.jpg");
    EXPECT_EQ(SourceOf(stored.Layer(3)).GetKind(), FileSpec::Kind::Path);  // outside the library
    EXPECT_TRUE(HoldsShape(stored.Layer(1)));
    // The expected blob is the live block with only those three sources swapped for the stored
    // ones; every other byte after the prefix must match.
    std::vector<uint8_t> expected = saved;
    const ParameterBlockView live(expected.data(), static_cast<int64_t>(expected.size()));
    for (int i : {0, 2}) SetSource(live.Layer(i), SourceOf(stored.Layer(i)));
    SetSource(live.Path(1), SourceOf(stored.Path(1)));
    EXPECT_TRUE(std::equal(image.begin() + kRunTimePrefix, image.end(), expected.begin() + kRunTimePrefix));
    // The live block kept its absolute paths.
    EXPECT_EQ(HandleBytes(), saved);

    // Loaded over another stack, the preset gives back the block, paths absolute again.
    filter_.SetDefaultParameters(0);
    ASSERT_EQ(filter_.LoadPresetFile(Preset(), false), 0);
    EXPECT_EQ(HandleBytes(), saved);
    EXPECT_EQ(filter_.Stack().TargetLayerPos(), 1);
    EXPECT_EQ(state_.layerStates.Count(), 5);  // four layers and the texture
}

TEST_F(PresetFiles, OneLayerWithoutPathRecordsKeeps2392BytesOfSettings) {
    // Pins the exact size of the smallest settings blob, so any change to the block's layout shows
    // up here.
    filter_.SetDefaultParameters(0);
    ASSERT_EQ(filter_.ResizeStackStorage(1, false), 0);
    ASSERT_EQ(filter_.WritePresetFile(Preset(), {}, nullptr), 0);
    EXPECT_EQ(StoredSettings(Preset()).size(), 2392u);
}

TEST_F(PresetFiles, TextsAreWrittenWhenGiven) {
    MakeStack();
    // Texts are given in the order Category, Author, Description; a non-ASCII letter and a newline
    // must survive the file.
    ASSERT_EQ(filter_.WritePresetFile(Preset(), {"Wedding", "Ana Ω", "Soft\nand light"}, nullptr), 0);
    const PropertyListFile preset(Preset());
    std::string category, author, description;
    EXPECT_TRUE(preset.GetString("Category", category));
    EXPECT_TRUE(preset.GetString("Author", author));
    EXPECT_TRUE(preset.GetString("Description", description));
    EXPECT_EQ(category, "Wedding");
    EXPECT_EQ(author, "Ana Ω");
    EXPECT_EQ(description, "Soft\nand light");

    // A text that cannot be stored fails the preset before anything is written.
    EXPECT_EQ(filter_.WritePresetFile(Preset("Bad.qvo"), {"", "\xff\xfe", ""}, nullptr), Quorvel::kPresetNotStored);
    EXPECT_EQ(GetFileKind(Preset("Bad.qvo")), 0u);
}

TEST_F(PresetFiles, APresetOverAnotherKeepsNothingOfItAndLeavesNoTemporaryFile) {
    MakeStack();
    ASSERT_EQ(filter_.WritePresetFile(Preset(), {"Wedding", "Ana", "Old"}, nullptr), 0);
    // The second write gives no texts. If the old Description were still there, the file would
    // have been merged rather than replaced.
    ASSERT_EQ(filter_.WritePresetFile(Preset(), {}, nullptr), 0);
    const PropertyListFile preset(Preset());
    std::string text;
    EXPECT_FALSE(preset.GetString("Description", text));
    std::vector<std::string> files;
    ASSERT_TRUE(GetFolderContents(folder_.Path(), files));
    // Only the preset itself remains, so nothing the write used beside it is left in the folder.
    EXPECT_EQ(files, std::vector<std::string>{"Stack.qvo"});
}

TEST_F(PresetFiles, AFailedWriteAnswers148AndLeavesWhatWasThere) {
    MakeStack();
    // A path into a folder that does not exist fails, and so does an empty path, each with
    // kPresetNotStored.
    EXPECT_EQ(filter_.WritePresetFile(folder_ / "No such folder\\Stack.qvo", {}, nullptr), Quorvel::kPresetNotStored);
    EXPECT_EQ(filter_.WritePresetFile("", {}, nullptr), Quorvel::kPresetNotStored);

    // A preset that another program holds open cannot be replaced: it stays whole.
    ASSERT_TRUE(WriteTextFile(Preset(), "what was there"));
    {
        // Opened with FILE_SHARE_READ only, so while this handle lives, Windows refuses any other
        // open that would write or delete the file.
        const OwnedFile held(CreateFileW(Utf8ToUtf16(Preset()).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(held);
        EXPECT_EQ(filter_.WritePresetFile(Preset(), {}, nullptr), Quorvel::kPresetNotStored);
    }
    // The scope has ended the hold; the old text is intact, and no second file appears beside it.
    EXPECT_EQ(ReadTextFile(Preset()), "what was there");
    std::vector<std::string> files;
    ASSERT_TRUE(GetFolderContents(folder_.Path(), files));
    EXPECT_EQ(files, std::vector<std::string>{"Stack.qvo"});
}

// A preset saved as new is made only where nothing stands: a file that came there first (another
// host's save of the same name) is told as a name taken and left byte for byte, with nothing left
// beside it, and the preset written where the name was free gives back the stack.
TEST_F(PresetFiles, APresetWrittenAsNewNeverGoesOverAFile) {
    MakeStack(1);
    const std::vector<uint8_t> saved = HandleBytes();
    ASSERT_TRUE(WriteTextFile(Preset("Taken.qvo"), "another host's preset"));
    // A folder bearing a preset's name counts as a taken name just as a file does.
    ASSERT_TRUE(CreateDirectoryW(Utf8ToUtf16(Preset("Folder.qvo")).c_str(), nullptr));
    const struct {
        const char* name;
        ErrorCode answer;
        const char* left;  // what the file holds after; null: the new preset
    } kCases[] = {{"Free.qvo", 0, nullptr},
                  {"Taken.qvo", Quorvel::kPresetNameTaken, "another host's preset"},
                  {"Folder.qvo", Quorvel::kPresetNameTaken, ""}};
    PresetPicture picture;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Starts at kNoneAsked, so a refused write that never sets it shows that no picture was
        // saved.
        Quorvel::PresetPictureFate fate = Quorvel::PresetPictureFate::kNoneAsked;
        // Passes the picture, no guides, the fate, and the mode that writes only where no file
        // stands.
        EXPECT_EQ(filter_.WritePresetFile(Preset(c.name), {"Mine"}, &picture, nullptr, &fate,
                                          Quorvel::PresetFileWrite::kAsNew),
                  c.answer);
        if (c.left) {
            EXPECT_EQ(ReadTextFile(Preset(c.name)), c.left);
            EXPECT_EQ(fate, Quorvel::PresetPictureFate::kNoneAsked) << "nothing was saved";
            continue;
        }
        EXPECT_EQ(fate, Quorvel::PresetPictureFate::kStored);
        // Reset, then reload the new preset to prove it gives the saved stack back.
        filter_.SetDefaultParameters(0);
        ASSERT_EQ(filter_.LoadPresetFile(Preset(c.name), false), 0);
        EXPECT_EQ(HandleBytes(), saved);
    }
    EXPECT_TRUE(GetFileKind(Preset("Folder.qvo")) & FileKind::kFolder);
    std::vector<std::string> files;
    ASSERT_TRUE(GetFolderContents(folder_.Path(), files));
    // Folder.qvo is still a folder, yet it is not listed, so the listing shows files only; no
    // stray file was made beside the others.
    EXPECT_EQ(files, (std::vector<std::string>{"Free.qvo", "Taken.qvo"})) << "no file beside them";
}

TEST_F(PresetFiles, TheThumbnailIsAPictureOfTheImageAndAbsentWhenItCannotBeMade) {
    MakeStack();
    PresetPicture image;
    Quorvel::PresetPictureFate fate = Quorvel::PresetPictureFate::kNoneAsked;
    // Passes a picture to render and receives in fate what became of it.
    ASSERT_EQ(filter_.WritePresetFile(Preset(), {}, &image, nullptr, &fate), 0);
    EXPECT_EQ(fate, Quorvel::PresetPictureFate::kStored);
    std::vector<uint8_t> picture;
    ASSERT_TRUE(PropertyListFile(Preset()).GetData("Thumbnail", picture));
    PictureHeader::Layout layout;
    ASSERT_TRUE(PictureHeader::Describe(picture.data(), picture.size(), layout));
    EXPECT_EQ(layout.width, 128);
    EXPECT_EQ(layout.height, 86);  // 128 x 20 / 30, centred and rounded
    EXPECT_EQ(layout.channels, 3);
    EXPECT_EQ(picture.back(), 0x5A);

    // A picture that cannot be rendered: the preset is saved without it, and the caller hears so.
    PresetPicture refused(false);
    ASSERT_EQ(filter_.WritePresetFile(Preset(), {}, &refused, nullptr, &fate), 0);
    EXPECT_EQ(fate, Quorvel::PresetPictureFate::kNotMade);
    // The earlier preset's thumbnail is gone too, since the file is replaced whole.
    EXPECT_FALSE(PropertyListFile(Preset()).GetData("Thumbnail", picture));
    // With no picture asked for, fate is set to kNoneAsked again, overwriting the kNotMade left by
    // the last write.
    ASSERT_EQ(filter_.WritePresetFile(Preset(), {}, nullptr, nullptr, &fate), 0);
    EXPECT_EQ(fate, Quorvel::PresetPictureFate::kNoneAsked);
    EXPECT_EQ(StoredSettings(Preset()).size() + kRunTimePrefix, HandleBytes().size());
}

TEST_F(PresetFiles, SettingsThatFailAnyCheckAreRefusedWith17004AndChangeNothing) {
    MakeStack(1);
    ASSERT_EQ(filter_.WritePresetFile(Preset(), {}, nullptr), 0);
    // The valid blob each case starts from: four layers, written by the fixture's stack.
    const std::vector<uint8_t> good = StoredSettings(Preset());
    // Gives the offset of a layer field within the blob: the layer array's offset in the block,
    // less the prefix, plus one layer length per layer before it.
    const auto layerField = [](int layer, uint32_t offset) {
        return BlockLayout::kLayers - kRunTimePrefix + LayerLayout::kLength * layer + offset;
    };
    // The layer count sits here in the blob, and the count of path records follows 2 bytes after
    // it.
    constexpr uint32_t kCounts = BlockLayout::kLayerCount.offset - kRunTimePrefix;
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas below cannot capture; the offsets reach them as
        // arguments.
        void (*spoil)(std::vector<uint8_t>&, uint32_t, uint32_t);
    };
    const uint32_t scaleOfLayer2 = layerField(2, LayerLayout::kScaleX.offset);
    // Each case spoils one thing: the length, the size field at offset 0, a count, a float, the 32
    // bits at offset 4, or the whole body. Each must be refused alone.
    const Case cases[] = {
        {"one byte short", [](std::vector<uint8_t>& b, uint32_t, uint32_t) { b.pop_back(); }},
        {"one byte more", [](std::vector<uint8_t>& b, uint32_t, uint32_t) { b.push_back(0); }},
        {"size field one less",
         [](std::vector<uint8_t>& b, uint32_t, uint32_t) { BigEndian::Write16(b.data(), static_cast<uint16_t>(b.size() - 1)); }},
        {"a layer more than stored", [](std::vector<uint8_t>& b, uint32_t counts, uint32_t) { BigEndian::WriteI16(b.data() + counts, 5); }},
        {"more layers than a stack holds",
         [](std::vector<uint8_t>& b, uint32_t counts, uint32_t) { BigEndian::WriteI16(b.data() + counts, 33); }},
        {"negative path records",
         [](std::vector<uint8_t>& b, uint32_t counts, uint32_t) { BigEndian::WriteI16(b.data() + counts + 2, -1); }},
        {"a scale that is no number",
         [](std::vector<uint8_t>& b, uint32_t, uint32_t scale) {
             BigEndian::WriteFloat(b.data() + scale, std::numeric_limits<float>::quiet_NaN());
         }},
        {"another filter's settings", [](std::vector<uint8_t>& b, uint32_t, uint32_t) { BigEndian::Write32(b.data() + 4, 'abcd'); }},
        {"a header only", [](std::vector<uint8_t>& b, uint32_t, uint32_t) { b.resize(ParameterHeader::kHeaderLength); }},
        {"nothing", [](std::vector<uint8_t>& b, uint32_t, uint32_t) { b.clear(); }},
    };

    filter_.SetDefaultParameters(0);
    // The live stack differs from the preset (two layers, photo at row 2), so a load that slipped
    // through would show as changed bytes or a changed row.
    ASSERT_EQ(filter_.ResizeStackStorage(2, false), 0);
    filter_.Stack().SetTargetLayerPos(2);
    const std::vector<uint8_t> before = HandleBytes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, so exactly one spoil is tested at a time.
        std::vector<uint8_t> blob = good;
        c.spoil(blob, kCounts, scaleOfLayer2);
        StoreSettings(Preset(), blob);
        EXPECT_EQ(filter_.LoadPresetFile(Preset(), false), Err::SettingsCorrupt);
        ExpectStackUnchanged(before, 2);
    }
}

TEST_F(PresetFiles, FilesThatHoldNoPresetAreRefusedClearly) {
    MakeStack();
    ASSERT_EQ(filter_.WritePresetFile(Preset(), {}, nullptr), 0);
    // The written file as text, from which the cut-short case takes its first half.
    const std::string whole = ReadTextFile(Preset());
    const std::string plist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";
    struct Case {
        const char* name;
        std::string content;
    };
    const Case files[] = {
        {"empty", ""},
        {"garbage", std::string("\x00\xff\x13garbage\x80\x81", 12)},
        {"cut short", whole.substr(0, whole.size() / 2)},
        {"no dictionary", plist + "<array><integer>1</integer></array></plist>"},
        {"no settings", plist + "<dict><key>PresetVersion</key><real>1</real></dict></plist>"},
        {"settings as text", plist + "<dict><key>QuorvelSettings</key><string>AAAA</string></dict></plist>"},
        {"settings not base64", plist + "<dict><key>QuorvelSettings</key><data>!!!*</data></dict></plist>"},
        {"far too large", std::string(5 << 20, ' ')},
    };
    filter_.SetDefaultParameters(0);
    const std::vector<uint8_t> before = HandleBytes();
    for (const Case& f : files) {
        SCOPED_TRACE(f.name);
        ASSERT_TRUE(WriteTextFile(Preset("Broken.qvo"), f.content));
        EXPECT_EQ(filter_.LoadPresetFile(Preset("Broken.qvo"), false), Err::SettingsCorrupt);
        ExpectStackUnchanged(before, 0);
    }
    // A missing file, an empty path and a folder each answer FileMissing rather than
    // SettingsCorrupt.
    for (const std::string& missing : {Preset("Missing.qvo"), std::string(), folder_.Path()}) {
        SCOPED_TRACE(missing);
        EXPECT_EQ(filter_.LoadPresetFile(missing, false), Err::FileMissing);
        ExpectStackUnchanged(before, 0);
    }
}

TEST_F(PresetFiles, ThePhotoTakesThePresetsRowOrGoesOnTopAndTheLayersAreLinkedOnEachSide) {
    MakeStack(1);
    // Four layers, none linked: the load links them.
    for (int i = 0; i < 4; ++i) {
        // Every link is cleared before writing, so any links seen after a load were made by the
        // load.
        Layer(i).Set(LayerLayout::kLinkedPrevious, 0);
        Layer(i).Set(LayerLayout::kLinkedNext, 0);
    }
    ASSERT_EQ(filter_.WritePresetFile(Preset(), {}, nullptr), 0);
    struct Case {
        const char* name;
        std::optional<int32_t> stored;
        int32_t photo;
    };
    // Rows outside 0 to 4, or no row at all, put the photo on top of the four layers, at 4.
    const Case cases[] = {{"its row", 1, 1}, {"below all", 0, 0}, {"none", std::nullopt, 4}, {"above the stack", 5, 4}, {"negative", -2, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            PropertyListFile preset(Preset());
            // A negative row is written through the unsigned cast; the load must still treat it as
            // out of range.
            if (c.stored) ASSERT_TRUE(preset.SetInt("TargetLayerPos", static_cast<uint32_t>(*c.stored)));
            else preset.Dictionary()->Remove("TargetLayerPos");
            ASSERT_TRUE(preset.Save());
        }
        filter_.SetDefaultParameters(0);
        // The row is reset to 0 first, so the row seen afterwards comes from the load.
        filter_.Stack().SetTargetLayerPos(0);
        ASSERT_EQ(filter_.LoadPresetFile(Preset(), false), 0);
        EXPECT_EQ(filter_.Stack().TargetLayerPos(), c.photo);
        // One group below the photo and one above it.
        for (int a = 0; a < 4; ++a)
            for (int b = 0; b < 4; ++b)
                EXPECT_EQ(filter_.Stack().LayersLinked(a, b), (a < c.photo) == (b < c.photo)) << a << " " << b;
    }
}

// The guides go with a preset as two arrays of numbers in ascending order, and come back with it;
// a preset without guides leaves none; a preset that is refused leaves the guides as they were.
TEST_F(PresetFiles, GuidesGoWithThePresetAndComeBackWithIt) {
    MakeStack();
    // A document whose sides reach the guides (the filter rectangle is smaller).
    record_.imageSize = Point16{30000, 700};
    GuideSet guides;
    // Added out of order (640 before 0), so the written arrays show that they are sorted.
    for (const Guide guide : {Guide{GuideKind::kVertical, 640}, Guide{GuideKind::kVertical, 0},
                              Guide{GuideKind::kHorizontal, 0}, Guide{GuideKind::kHorizontal, 30000}})
        ASSERT_TRUE(guides.Add(guide));
    ASSERT_EQ(filter_.WritePresetFile(Preset(), {}, nullptr, &guides), 0);
    {
        const PropertyListFile preset(Preset());
        const cf::Array* vertical = preset.Dictionary()->GetArray("VGuide");
        const cf::Array* horizontal = preset.Dictionary()->GetArray("HGuide");
        ASSERT_TRUE(vertical && horizontal);
        ASSERT_EQ(vertical->Count(), 2u);
        EXPECT_EQ(vertical->At(0)->ToInt32(), 0);
        EXPECT_EQ(vertical->At(1)->ToInt32(), 640);
        ASSERT_EQ(horizontal->Count(), 2u);
        EXPECT_EQ(horizontal->At(1)->ToInt32(), 30000);
    }
    GuideSet loaded;
    // A guide at 5 that the load must replace rather than add to.
    loaded.Add(Guide{GuideKind::kVertical, 5});
    ASSERT_EQ(filter_.LoadPresetFile(Preset(), false, &loaded), 0);
    EXPECT_EQ(loaded.Positions(GuideKind::kVertical), guides.Positions(GuideKind::kVertical));
    EXPECT_EQ(loaded.Positions(GuideKind::kHorizontal), guides.Positions(GuideKind::kHorizontal));

    // Loaded over a smaller document the preset keeps only the guides that lie on it; and with no
    // document size from the host, the filter rectangle (150 x 100) is the document.
    for (const auto& [size, vertical, horizontal] :
         {std::tuple{Point16{20000, 640}, std::set<int32_t>{0, 640}, std::set<int32_t>{0}},
          std::tuple{Point16{0, 0}, std::set<int32_t>{0}, std::set<int32_t>{0}}}) {
        record_.imageSize = size;
        ASSERT_EQ(filter_.LoadPresetFile(Preset(), false, &loaded), 0);
        EXPECT_EQ(loaded.Positions(GuideKind::kVertical), vertical) << size.h;
        EXPECT_EQ(loaded.Positions(GuideKind::kHorizontal), horizontal) << size.v;
    }

    // Without guides to write (a run without the dialog), the preset has neither key; loading it
    // clears the guides of the one who loads it.
    ASSERT_EQ(filter_.WritePresetFile(Preset("Plain.qvo"), {}, nullptr), 0);
    GuideSet none;
    // An empty guide set writes no keys either, just as no guide set does.
    ASSERT_EQ(filter_.WritePresetFile(Preset("Empty.qvo"), {}, nullptr, &none), 0);
    for (const char* name : {"Plain.qvo", "Empty.qvo"}) {
        SCOPED_TRACE(name);
        const PropertyListFile preset(Preset(name));
        EXPECT_FALSE(preset.Dictionary()->Contains("VGuide"));
        EXPECT_FALSE(preset.Dictionary()->Contains("HGuide"));
        // Starts full, so an empty set after the load proves the load cleared it.
        GuideSet cleared = guides;
        ASSERT_EQ(filter_.LoadPresetFile(Preset(name), false, &cleared), 0);
        EXPECT_TRUE(cleared.Empty());
    }

    // A load without a guide set reads none; a refused preset changes no guides.
    ASSERT_EQ(filter_.LoadPresetFile(Preset(), false), 0);
    // Three bytes cannot be a block, so this load is refused.
    StoreSettings(Preset(), {1, 2, 3});
    GuideSet kept = guides;
    EXPECT_EQ(filter_.LoadPresetFile(Preset(), false, &kept), Err::SettingsCorrupt);
    EXPECT_EQ(kept.Positions(GuideKind::kVertical), guides.Positions(GuideKind::kVertical));
}

TEST_F(PresetFiles, ALoadKeepsTheBlocksRunTimeLinkUnlessDetached) {
    MakeStack();
    ASSERT_EQ(filter_.WritePresetFile(Preset(), {}, nullptr), 0);
    // Fills the run-time link with a mark that a load must not overwrite.
    std::memset(View().Bytes(), 0x77, kRunTimePrefix);
    ASSERT_EQ(filter_.LoadPresetFile(Preset(), false), 0);
    EXPECT_EQ(std::vector<uint8_t>(View().Bytes(), View().Bytes() + kRunTimePrefix), std::vector<uint8_t>(kRunTimePrefix, 0x77));
    // A detaching load zeroes the link instead of keeping it.
    ASSERT_EQ(filter_.LoadPresetFile(Preset(), true), 0);
    EXPECT_EQ(std::vector<uint8_t>(View().Bytes(), View().Bytes() + kRunTimePrefix), std::vector<uint8_t>(kRunTimePrefix, 0));
}

TEST_F(PresetFiles, WithoutALibraryPathsStayAsTheyAre) {
    MakeStack();
    // An empty folder means no library, so paths are written exactly as the live block holds them.
    SetFrameLibraryFolder("");
    ASSERT_EQ(filter_.WritePresetFile(Preset(), {}, nullptr), 0);
    std::vector<uint8_t> image = ImageOf(StoredSettings(Preset()));
    const ParameterBlockView stored(image.data(), static_cast<int64_t>(image.size()));
    EXPECT_EQ(SourceOf(stored.Layer(0)).Text(), "C:\\Library\\Frames\\oak.jpg");

    // A relative path loaded with no library open stays relative, to resolve once one is.
    SetFrameLibraryFolder(kLibrary);
    // Written relative while the library is set, then loaded after it is cleared.
    ASSERT_EQ(filter_.WritePresetFile(Preset(), {}, nullptr), 0);
    SetFrameLibraryFolder("");
    ASSERT_EQ(filter_.LoadPresetFile(Preset(), false), 0);
    EXPECT_EQ(SourceOf(Layer(0)).GetKind(), FileSpec::Kind::Relative);
    EXPECT_EQ(SourceOf(Layer(0)).Text(), "Frames\\oak.jpg");
}

TEST_F(PresetFiles, TheRepositorysSamplePresetsLoadWithTheirFramesInTheLibrary) {
    // The test needs the source tree's root in QUORVEL_SOURCE and fails at once without it.
    const char* source = std::getenv("QUORVEL_SOURCE");
    ASSERT_NE(source, nullptr);
    // The root is turned into a Z: drive path with backslashes, and the samples folder is made the
    // library.
    std::string samples = std::string("Z:") + source + "/samples";
    std::replace(samples.begin(), samples.end(), '/', '\\');
    SetFrameLibraryFolder(samples);
    for (const char* name : {"blend-stack", "ellipse-shadow", "frame-file", "rounded-rectangle", "star-edges", "three-part"}) {
        SCOPED_TRACE(name);
        filter_.SetDefaultParameters(0);
        // Detaching loads from a default stack each time, so no sample inherits the one before it.
        ASSERT_EQ(filter_.LoadPresetFile(samples + "\\" + name + ".qvo", true), 0);
        // Every frame the preset names is now a file of the samples' library.
        const ParameterBlockView view = View();
        for (int i = 0; i < view.LayerSlots(); ++i) {
            // Shapes and empty sources name no file and are skipped.
            if (HoldsShape(view.Layer(i)) || SourceOf(view.Layer(i)).IsEmpty()) continue;
            const FileSpec spec = SourceOf(view.Layer(i));
            // Each relative path has been resolved to a full path, and that file exists.
            EXPECT_EQ(spec.GetKind(), FileSpec::Kind::Path);
            EXPECT_NE(GetFileKind(spec.Text()) & FileKind::kFile, 0u) << spec.Text();
        }
    }
}

// ---- Categories and the presets folder

TEST(PresetCategories, ANameThatCouldLeaveThePresetsFolderIsRefusedAndThePresetsFolderUsed) {
    // A host call is in scope while the presets folder is looked up.
    const HostCallScope call(HostCall{});
    std::string presets;
    // The folder is found, and it exists after the call.
    ASSERT_EQ(Quorvel::PresetsFolder(presets), 0);
    EXPECT_TRUE(presets.ends_with("\\Vantrel Software\\Quorvel 4.6\\Presets")) << presets;
    EXPECT_NE(GetFileKind(presets) & FileKind::kFolder, 0u);

    // Each refused name is still answered with success: the presets folder itself instead of a
    // subfolder.
    for (const char* refused : {"", ".", "..", "....", "a\\b", "a/b", "C:x", "..\\..\\Up", "a*b", "a?", "a|b",
                                "\"q\"", "<a>", "tab\tname", "CON", "nul.txt", "Frames.", "Frames "}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(Quorvel::IsUsableCategoryName(refused));
        std::string folder;
        ASSERT_EQ(Quorvel::PresetCategoryFolder(refused, folder), 0);
        EXPECT_EQ(folder, presets);
    }
    // A name of 256 characters is refused even though every character is allowed.
    EXPECT_FALSE(Quorvel::IsUsableCategoryName(std::string(256, 'a')));

    // The process id makes the folder name unique per run, so runs side by side do not share it.
    const std::string name = "Wedding Ω " + std::to_string(GetCurrentProcessId());
    // Dots are allowed inside a name or at its start, but not as the whole name or at its end.
    for (const std::string& usable : {name, std::string("a.b"), std::string(".hidden")}) EXPECT_TRUE(Quorvel::IsUsableCategoryName(usable));
    std::string folder;
    ASSERT_EQ(Quorvel::PresetCategoryFolder(name, folder), 0);
    EXPECT_EQ(folder, presets + "\\" + name);
    EXPECT_NE(GetFileKind(folder) & FileKind::kFolder, 0u);
    // The made folder is removed, which works because the test leaves it empty.
    RemoveDirectoryW(Utf8ToUtf16(folder).c_str());
}

TEST_F(PresetFiles, ARefusedCategoryIsNotWrittenToThePreset) {
    MakeStack();
    for (const char* refused : {"..", "..\\..\\Windows", "a/b", "C:Up"}) {
        SCOPED_TRACE(refused);
        // The write still succeeds; only the category is dropped.
        ASSERT_EQ(filter_.WritePresetFile(Preset(), {refused, "Ana", ""}, nullptr), 0);
        const PropertyListFile preset(Preset());
        std::string text;
        EXPECT_FALSE(preset.GetString("Category", text));
        // The other texts are written as usual.
        EXPECT_TRUE(preset.GetString("Author", text));
    }
}

// ---- The move of the frame library

class LibraryMove : public PresetFixture {
protected:
    // Libraries are closed before and after each test, so every test starts without an open
    // library, and the library path setting is reset afterwards.
    void SetUp() override {
        PresetFixture::SetUp();
        CloseLibraries();
    }
    void TearDown() override {
        CloseLibraries();
        SetLibraryPathSetting("");
        PresetFixture::TearDown();
    }
    // The library's old and new folders, each made fresh for the test.
    TempFolder from_{"Library A"};
    TempFolder to_{"Library B"};
};

TEST_F(LibraryMove, TheStacksPathsFollowTheLibraryToItsNewFolder) {
    // Points the library setting at a database in the first folder, then opens it there.
    SetLibraryPathSetting(from_ / "Quorvel.sdb");
    OpenLibraries(HostCall::Current().number);
    ASSERT_NE(FramesLibrary(), nullptr);
    ASSERT_EQ(FrameLibraryFolder(), from_.Path());
    MakeStack();
    SetSource(Layer(0), FileSpec::FromPath(from_ / "Frames\\oak.jpg"));
    // Sources are set to full paths inside the first folder so the move has something to rewrite.
    SetSource(View().Path(1), FileSpec::FromPath(from_ / "Textures\\linen.jpg"));

    // Moves the library, which carries the open library and its database with it.
    filter_.SetLibraryFolder(to_.Path());
    ASSERT_NE(FramesLibrary(), nullptr);
    EXPECT_EQ(std::string(FramesLibrary()->Path()), to_.Path());
    EXPECT_EQ(FrameLibraryFolder(), to_.Path());
    EXPECT_NE(GetFileKind(to_ / "Quorvel.sdb") & FileKind::kFile, 0u);
    // Paths under the old folder now point into the new one, with the same part after the folder.
    EXPECT_EQ(SourceOf(Layer(0)).Text(), to_ / "Frames\\oak.jpg");
    EXPECT_EQ(SourceOf(View().Path(1)).Text(), to_ / "Textures\\linen.jpg");
    EXPECT_EQ(SourceOf(Layer(3)).Text(), "D:\\Elsewhere\\gilt.jpg");  // never in the library
    EXPECT_TRUE(HoldsShape(Layer(1)));
}

TEST_F(LibraryMove, WithoutAnOpenLibraryOnlyTheFolderChanges) {
    MakeStack();
    filter_.SetLibraryFolder(to_.Path());
    // Only the folder setting moves; no library opens.
    EXPECT_EQ(FrameLibraryFolder(), to_.Path());
    EXPECT_EQ(FramesLibrary(), nullptr);
    // The stack's paths are not rewritten without an open library.
    EXPECT_EQ(SourceOf(Layer(0)).Text(), "C:\\Library\\Frames\\oak.jpg");
}
