// Stored pictures are read by their headers only when the bytes that follow hold what the header
// says; scaling and turning them; preset files' thumbnails, refused when the file or the picture is
// too large.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BigEndian.h"
#include "PictureBlobs.h"
#include "PreviewPictures.h"
#include "PropertyListFile.h"
#include "TempFolder.h"
#include "ThumbnailGenerator.h"
#include "Utf.h"

TEST(PreviewPictures, BlobHeadersAreHeldAgainstTheBytesThatFollow) {
    struct Case {
        const char* name;
        PictureShape shape;
        int64_t cut;  // bytes taken off the end
        bool usable;
    };
    const Case cases[] = {
        {"a whole picture", {3, 3, 3, 30, 8, 10}, 0, true},
        {"rows padded as the header says", {1, 1, 1, 12, 5, 10}, 0, true},
        {"one byte short", {3, 3, 3, 30, 8, 10}, 1, false},
        {"the header alone", {3, 3, 3, 30, 8, 10}, 8 * 30, false},
        {"no width", {3, 3, 3, 0, 8, 0}, 0, false},
        {"no height", {3, 3, 3, 30, 0, 10}, 0, false},
        {"no channels", {3, 0, 3, 30, 8, 10}, 0, false},
        {"pixels narrower than their channels", {3, 3, 2, 30, 8, 10}, 0, false},
        {"rows shorter than their pixels", {3, 3, 3, 20, 8, 10}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> blob = MakePictureBlob(c.shape);
        blob.resize(size_t(int64_t(blob.size()) - c.cut));
        EXPECT_EQ(ReadPictureBlob(blob.data(), blob.size()).has_value(), c.usable);
    }
    EXPECT_FALSE(ReadPictureBlob(nullptr, 0));
    std::vector<uint8_t> shortHeader(PictureHeader::kLength - 1, 0);
    EXPECT_FALSE(ReadPictureBlob(shortHeader.data(), shortHeader.size()));
}

// Sizes near the 32-bit limit: the end of the last pixel is worked out in 64 bits, so a header
// whose product wraps round does not pass for a small picture.
TEST(PreviewPictures, AHeaderThatClaimsMoreThanItsBlobIsRefusedWithoutWrapping) {
    PictureShape shape{3, 3, 3, 30, 8, 10};
    std::vector<uint8_t> blob = MakePictureBlob(shape);
    BigEndian::Write32(blob.data() + PictureHeader::kRowBytes, 0x80000000u);
    EXPECT_FALSE(ReadPictureBlob(blob.data(), blob.size()));
    BigEndian::Write32(blob.data() + PictureHeader::kRowBytes, 30);
    BigEndian::Write32(blob.data() + PictureHeader::kBytesPerPixel, 0xFFFFFFFFu);
    EXPECT_FALSE(ReadPictureBlob(blob.data(), blob.size()));
}

TEST(PreviewPictures, ScalingTakesNearestPixelsAndTurnsAQuarterClockwise) {
    // 2 rows x 3 columns, one channel: 1 2 3 / 4 5 6.
    const uint8_t pixels[6] = {1, 2, 3, 4, 5, 6};
    const PicturePixels picture = *CheckedPicture(pixels, 6, 1, 3, 2, 1, 1, 3);
    std::vector<uint8_t> out(6);
    ScalePicture(picture, 0, 1, false, 3, 2, out.data());
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
    ScalePicture(picture, 0, 1, true, 2, 3, out.data());
    EXPECT_EQ(out, (std::vector<uint8_t>{4, 1, 5, 2, 6, 3}));
    EXPECT_TRUE(OrientationsDiffer(100, 50, 50, 100));
    EXPECT_FALSE(OrientationsDiffer(100, 95, 50, 100)) << "nearly square turns for nothing";
}

namespace {

std::string WritePreset(const TempFolder& folder, const char* name, const std::vector<uint8_t>& thumbnail) {
    const std::string path = folder / name;
    PropertyListFile preset(path);
    EXPECT_TRUE(preset.SetData("Thumbnail", thumbnail));
    EXPECT_TRUE(preset.Save());
    return path;
}

}  // namespace

TEST(PreviewPictures, PresetThumbnailsAreKeptOnlyWhenTheyAreSmallAndWhole) {
    TempFolder folder;
    const std::vector<uint8_t> good = MakePictureBlob({3, 3, 3, 3 * 64, 48, 64});
    EXPECT_EQ(ReadPresetThumbnail(WritePreset(folder, "good.qvp", good)), good);

    std::vector<uint8_t> truncated = good;
    truncated.resize(truncated.size() - 5);
    EXPECT_TRUE(ReadPresetThumbnail(WritePreset(folder, "truncated.qvp", truncated)).empty());

    // Pixels of 0x280000 bytes or more are no thumbnail, whatever follows.
    const std::vector<uint8_t> huge = MakePictureBlob({3, 3, 4, 4 * 1024, 640, 1024});
    EXPECT_TRUE(ReadPresetThumbnail(WritePreset(folder, "huge.qvp", huge)).empty());

    EXPECT_TRUE(ReadPresetThumbnail(folder / "missing.qvp").empty());
}

TEST(PreviewPictures, APresetFileOverFourMegabytesIsNotParsed) {
    TempFolder folder;
    const std::string path = folder / "padded.qvp";
    {
        std::ofstream file(std::filesystem::path(Utf8ToUtf16(path)), std::ios::binary);
        // A valid property list followed by padding past the limit: refused by its size alone.
        file << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict></dict></plist>";
        file << std::string(size_t(kMaxPresetFileBytes), ' ');
    }
    EXPECT_TRUE(ReadPresetThumbnail(path).empty());
}
