// Loading frames into a layer's run-time state: single images and three-file sets, what the load
// keeps (buffers, layouts, border values), the failures and their alerts, copying a frame's files,
// and the sample frames of the repository.
#include <gtest/gtest.h>

#include <windows.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BigEndian.h"
#include "FrameFileCopy.h"
#include "ImageFile.h"
#include "JpegFixtures.h"
#include "LayerState.h"
#include "Quorvel.h"
#include "TempFolder.h"
#include "Win32Owners.h"
#include "Utf.h"

namespace {

// Captures the lines the automatic alert answers log while it lives.
class AlertCapture {
public:
    // Creates a unique empty file in the temporary folder and points QUORVEL_ALERT_LOG at its
    // UTF-8 path, so alert answers are appended there. Text() reads as empty until something is
    // logged. The variable is process-wide, so only one capture should be alive at a time.
    AlertCapture() {
        wchar_t folder[MAX_PATH], file[MAX_PATH];
        GetTempPathW(MAX_PATH, folder);
        GetTempFileNameW(folder, L"qvf", 0, file);
        path_ = file;
        _putenv_s("QUORVEL_ALERT_LOG", Utf16ToUtf8(path_).c_str());
    }
    // Clears the variable before the file is deleted, so no later alert writes to a path that is
    // gone.
    ~AlertCapture() {
        _putenv_s("QUORVEL_ALERT_LOG", "");
        DeleteFileW(path_.c_str());
    }
    // Rereads the whole file on each call, so it shows every line logged up to that moment, not
    // only those since the last call.
    std::string Text() const {
        const Bytes bytes = ReadBytes(Utf16ToUtf8(path_));
        return std::string(bytes.begin(), bytes.end());
    }

private:
    std::wstring path_;
};

// The bytes of one of the state's buffers, as laid out by its record.
Bytes BufferBytes(BufferRecord& buffer, const ImageInfo& layout) {
    // If the buffer cannot be locked, this returns no bytes, so a later size check or .at() fails
    // instead of reading through a null pointer.
    const LockedBuffer pixels(buffer);
    if (!pixels) return {};
    // The row length times the row count is taken in 64 bits before narrowing, so large layouts do
    // not overflow int. For example, 16 rows of 16 bytes give 256.
    const size_t size = static_cast<size_t>(int64_t{layout.bytesPerRow} * layout.Height());
    return Bytes(pixels.As<uint8_t>(), pixels.As<uint8_t>() + size);
}

uint8_t At(const Bytes& pixels, const ImageInfo& layout, int x, int y, int plane = 0) {
    // The offset is row * bytesPerRow + column * bytesPerPixel + plane. For example, (3, 2) in a
    // 16-byte-a-row grey layout is byte 35. .at() throws if the offset lies past the buffer.
    return pixels.at(static_cast<size_t>(y) * layout.bytesPerRow + static_cast<size_t>(x) * layout.bytesPerPixel + plane);
}

bool HoldsNoImage(const LayerState& state) {
    // True only when no buffer record keeps an id and no image planes are counted, which is what a
    // failed load must leave behind.
    for (const BufferRecord& buffer : state.imageBuffers)
        if (buffer.id) return false;
    return state.imagePlanes == 0;
}

// Blocks of 8 x 8 pixels of one value come back exactly from a JPEG at quality 100.
JpegImage Blocks(int columns, int rows, int components, uint8_t (*value)(int column, int row, int plane)) {
    // The image is columns * 8 by rows * 8 pixels. Every pixel takes its block's value, found by
    // integer division, so Blocks(4, 3, ...) is 32 x 24 with block (2, 1) covering x 16..23 and y
    // 8..15.
    return MakeImage(columns * 8, rows * 8, components, [value, components](int x, int y, uint8_t* p) {
        for (int c = 0; c < components; ++c) p[c] = value(x / 8, y / 8, c);
    });
}

// Each test gets its own instance and so its own temporary folder; the fixtures below write their
// JPEGs into it by name.
class FrameLoadTest : public testing::Test {
protected:
    // A failed write is recorded with EXPECT rather than ASSERT, so the test goes on and the
    // returned path is the same either way.
    std::string Write(const std::string& name, const JpegImage& image) {
        const std::string path = folder_ / name;
        EXPECT_TRUE(WriteBytes(path, EncodeJpeg(image))) << path;
        return path;
    }
    // A shorthand for wrapping a plain path in a FileSpec.
    static FileSpec Spec(const std::string& path) { return FileSpec::FromPath(path); }

    // A carved frame of 4 x 3 blocks: the colour image, the inner mask (dark over the opening
    // inside the wood) and the outer mask (dark beyond the wood's outline, here the corners).
    void WriteSet(const std::string& main, const std::string& first, const std::string& second, int columns = 4) {
        // Red is 150 + 10 per column block (150, 160, 170, 180), green is 90 + 20 per row block
        // (90, 110, 130), and blue is 40 throughout.
        Write(main, Blocks(columns, 3, 3, [](int column, int row, int plane) {
                  return static_cast<uint8_t>(plane == 0 ? 150 + column * 10 : plane == 1 ? 90 + row * 20 : 40);
              }));
        // Only blocks 1 and 2 of the middle row are dark. For example, pixel (12, 12) lies in
        // block (1, 1) and reads 0.
        Write(first, Blocks(columns, 3, 1, [](int column, int row, int) {
                  return static_cast<uint8_t>(row == 1 && column > 0 && column < 3 ? 0 : 255);
              }));
        // Dark only in the four corner blocks, columns 0 and 3 of rows 0 and 2.
        Write(second, Blocks(columns, 3, 1, [](int column, int row, int) {
                  return static_cast<uint8_t>((column == 0 || column == 3) && (row == 0 || row == 2) ? 0 : 255);
              }));
    }

    // A JPEG whose header claims 32000 x 32000 pixels: three planes of it are more than a buffer
    // holds.
    void WriteHugeHeader(const std::string& name) {
        // The scan starts at 2, past the stream's first marker. The SOF0 segment is the marker (2
        // bytes), its length (2), its precision (1), then height and width (2 each), so the height
        // sits at i + 5 and the width at i + 7. The bound i + 9 keeps both in range.
        Bytes huge = EncodeJpeg(FlatImage(16, 16, {1, 2, 3}));
        for (size_t i = 2; i + 9 < huge.size(); ++i) {
            if (huge[i] == 0xFF && huge[i + 1] == 0xC0) {  // the frame header: length, precision, height, width
                // Only the first frame header is rewritten before the break. The coded data still
                // describes 16 x 16 pixels; only the claimed size grows, to 32000 * 32000 * 3 =
                // 3,072,000,000 bytes for three planes.
                BigEndian::Write16(huge.data() + i + 5, 32000);
                BigEndian::Write16(huge.data() + i + 7, 32000);
                break;
            }
        }
        WriteBytes(folder_ / name, huge);
    }

    // Because the folder is a fixture member, every test starts with an empty folder.
    TempFolder folder_{"Quorvel Frame Loads"};
};

// The 2 x 2 blocks give 16 x 16 pixels. The border's 60 pixels are 16 + 16 + 14 + 14. The top row
// and the upper 7 pixels of each side are 251 (30 pixels), and the other 30 are 10.
TEST_F(FrameLoadTest, ASingleImageLoadsGreyWithTheMeanOfItsBorder) {
    // The top half 251, the bottom half 10: the border's 60 pixels average 130.5, rounded up.
    const std::string path = Write("Split.jpg", Blocks(2, 2, 3, [](int, int row, int) {
                                       return static_cast<uint8_t>(row == 0 ? 251 : 10);
                                   }));
    LayerState state;
    // The 0 type leaves the file type to the name's extension, as the file-type test shows. A
    // result of 0 means success.
    ASSERT_EQ(Quorvel::LoadFrameImage(ColourContext{}, false, Spec(path), 0, state, true), 0);
    EXPECT_EQ(state.sourceKind, LayerState::kSingleImage);
    EXPECT_FALSE(state.loadFailed);
    EXPECT_TRUE(FileSpec::Equals(state.framePath, Spec(path)));
    EXPECT_EQ(state.imagePlanes, 1);
    EXPECT_EQ(state.frameInfo.mode, ImageInfo::kModeGrey);
    EXPECT_EQ(state.frameInfo.planes, 1);
    // Outside host mode the colour file becomes one grey plane, one byte per pixel, so a 16-pixel
    // row is 16 bytes.
    EXPECT_EQ(state.frameInfo.bytesPerRow, 16u);
    EXPECT_EQ(state.imageBounds.bottom, 16);
    EXPECT_EQ(state.imageBounds.right, 16);
    EXPECT_EQ(state.imagePolarity, 131);
    const Bytes pixels = BufferBytes(state.imageBuffers[LayerState::kFrameImage], state.frameInfo);
    ASSERT_EQ(pixels.size(), 256u);
    // (3, 2) lies in the top block row and (12, 13) in the bottom one. Flat blocks come back
    // exactly, so the values are compared without tolerance.
    EXPECT_EQ(At(pixels, state.frameInfo, 3, 2), 251);
    EXPECT_EQ(At(pixels, state.frameInfo, 12, 13), 10);
    // A single image fills only the frame buffer; the colour buffer keeps no id.
    EXPECT_FALSE(state.imageBuffers[LayerState::kColourImage].id);
}

TEST_F(FrameLoadTest, AFrameLoadedIntoAShapesStateLeavesNoShapeBehind) {
    // The layer was a shape until an undo put a frame file back in its record.
    LayerState state;
    // The shape record is filled with 0xFF and the kind set to an ellipse, so the checks below can
    // only pass if the load itself clears them.
    state.shapeRecord.fill(0xFF);
    state.shapeTest.kind = ShapeKind::Ellipse;
    const std::string path = Write("Plain.jpg", FlatImage(16, 16, {90, 90, 90}));
    ASSERT_EQ(Quorvel::LoadFrameImage(ColourContext{}, false, Spec(path), 0, state, true), 0);
    EXPECT_EQ(state.shapeTest.kind, ShapeKind::None);
    EXPECT_EQ(state.shapeRecord, (std::array<uint8_t, ShapeLayout::kLength>{}));
}

TEST_F(FrameLoadTest, TheBorderMeanOfAnAll255BorderIs255) {
    // The dark blocks (columns 1 and 2 of row 1, pixels 8..23 by 8..15) never touch the border, so
    // every border pixel is 255. The mean must come out as exactly 255, not one past it from
    // rounding up.
    const std::string path = Write("Light.jpg", Blocks(4, 3, 1, [](int column, int row, int) {
                                       return static_cast<uint8_t>(column == 0 || column == 3 || row != 1 ? 255 : 0);
                                   }));
    LayerState state;
    ASSERT_EQ(Quorvel::LoadFrameImage(ColourContext{}, false, Spec(path), 0, state, true), 0);
    EXPECT_EQ(state.imagePolarity, 255);
}

TEST_F(FrameLoadTest, InHostModeASingleImageKeepsTheHostsColours) {
    // A colour file is used, so the RGB mode checked below comes from host mode and not from the
    // file being grey.
    const std::string path = Write("Colour.jpg", FlatImage(16, 8, {200, 100, 50}));
    struct Case {
        bool quiet;
        uint16_t planes;
    };
    // Outside a host call the host's mode is RGB; a quiet load keeps the file's own layout.
    for (const Case& c : {Case{false, 3}, Case{true, 3}}) {
        LayerState state;
        ASSERT_EQ(Quorvel::LoadFrameImage(ColourContext{}, true, Spec(path), 0, state, c.quiet), 0);
        EXPECT_EQ(state.imagePlanes, c.planes);
        EXPECT_EQ(state.frameInfo.mode, ImageInfo::kModeRGB);
        const Bytes pixels = BufferBytes(state.imageBuffers[LayerState::kFrameImage], state.frameInfo);
        // A tolerance of 1 allows for colour conversion in the JPEG round trip; the flat grey
        // tests compare exactly.
        EXPECT_NEAR(At(pixels, state.frameInfo, 5, 5, 0), 200, 1);
        EXPECT_NEAR(At(pixels, state.frameInfo, 5, 5, 2), 50, 1);
    }
}

TEST_F(FrameLoadTest, AThreeFileSetKeepsItsColourItsMasksAndTheirCoverage) {
    WriteSet("Carved.FRR", "Carved.FRI", "Carved.FRO");
    LayerState state;
    // The load is not quiet here. The companions .FRI and .FRO are found from the .FRR name alone.
    ASSERT_EQ(Quorvel::LoadFrameImage(ColourContext{}, false, Spec(folder_ / "Carved.FRR"), 0, state, false), 0);
    EXPECT_EQ(state.sourceKind, LayerState::kThreePart);
    // The frame buffer holds one plane of coverage, worked out from the masks. The three colour
    // planes are counted apart in colourPlanes.
    EXPECT_EQ(state.imagePlanes, 1);
    EXPECT_EQ(state.colourPlanes, 3);
    EXPECT_EQ(state.partInfo[0].mode, ImageInfo::kModeRGB);
    EXPECT_EQ(state.partInfo[1].mode, ImageInfo::kModeGrey);
    EXPECT_EQ(state.partInfo[2].planes, 1);
    EXPECT_EQ(state.imageBounds.right, 32);
    EXPECT_EQ(state.imageBounds.bottom, 24);

    const Bytes colour = BufferBytes(state.imageBuffers[LayerState::kColourImage], state.partInfo[0]);
    // (20, 12) lies in block (2, 1): red is 150 + 2 * 10 = 170 and green is 90 + 20 = 110.
    EXPECT_NEAR(At(colour, state.partInfo[0], 20, 12, 0), 170, 1);
    EXPECT_NEAR(At(colour, state.partInfo[0], 20, 12, 1), 110, 1);
    const Bytes inner = BufferBytes(state.imageBuffers[LayerState::kInnerMask], state.partInfo[1]);
    const Bytes outer = BufferBytes(state.imageBuffers[LayerState::kOuterMask], state.partInfo[2]);
    EXPECT_EQ(At(inner, state.partInfo[1], 12, 12), 0);
    EXPECT_EQ(At(outer, state.partInfo[2], 0, 0), 0);
    // Dark where both masks are light (the wood), light over the opening and beyond the outline.
    const Bytes coverage = BufferBytes(state.imageBuffers[LayerState::kFrameImage], state.frameInfo);
    // (12, 2) is block (1, 0): both masks are light there, so it is wood and reads 0. (12, 12) is
    // the opening and (1, 1) a dark outer corner, so both read 255.
    EXPECT_EQ(At(coverage, state.frameInfo, 12, 2), 0);
    EXPECT_EQ(At(coverage, state.frameInfo, 12, 12), 255);
    EXPECT_EQ(At(coverage, state.frameInfo, 1, 1), 255);

    // A three-file set keeps no border value for its coverage or inner mask. The outer mask's
    // value is pinned at 0 by this test.
    EXPECT_EQ(state.imagePolarity, LayerState::kNoBorderValue);
    EXPECT_EQ(state.innerFill, LayerState::kNoBorderValue);
    EXPECT_EQ(state.outerFill, 0);
    // Red rises 10 a column block (150..180), green 20 a row block (90..130): over the border's
    // 108 pixels (two rows of 32, two columns of 22) their means are 165 and 110.
    EXPECT_NEAR(state.colourFill[0], 165, 1);
    EXPECT_NEAR(state.colourFill[1], 110, 1);
    // Blue is 40 in every block, so its border mean is 40 whatever the weighting.
    EXPECT_NEAR(state.colourFill[2], 40, 1);
}

TEST_F(FrameLoadTest, JpgCompanionsMakeASetUnlessAThirdIsThere) {
    // WriteSet's second name gets the inner-mask pattern, so .JP2 is written as the inner mask and
    // .JP1 as the outer one.
    WriteSet("Mat.jpg", "Mat.jp2", "Mat.jp1");
    LayerState state;
    ASSERT_EQ(Quorvel::LoadFrameImage(ColourContext{}, false, Spec(folder_ / "Mat.jpg"), 0, state, true), 0);
    EXPECT_EQ(state.sourceKind, LayerState::kThreePart);
    // The first companion (.JP2) is the inner mask.
    const Bytes inner = BufferBytes(state.imageBuffers[LayerState::kInnerMask], state.partInfo[1]);
    EXPECT_EQ(At(inner, state.partInfo[1], 12, 12), 0);

    // A .JP3 beside the same .jpg turns the load into a single image. The set's files are
    // otherwise unchanged, so this file alone decides it.
    Write("Mat.jp3", FlatImage(8, 8, {0}));
    LayerState single;
    ASSERT_EQ(Quorvel::LoadFrameImage(ColourContext{}, false, Spec(folder_ / "Mat.jpg"), 0, single, true), 0);
    EXPECT_EQ(single.sourceKind, LayerState::kSingleImage);
    EXPECT_EQ(single.imagePlanes, 1);
    EXPECT_FALSE(single.imageBuffers[LayerState::kInnerMask].id);
}

TEST_F(FrameLoadTest, AFailedLoadKeepsNothingAndSaysWhy) {
    WriteSet("Odd.FRR", "Odd.FRI", "Odd.FRO");
    WriteSet("Wide.FRR", "Wide.FRI", "Wide.FRO");
    // This overwrites the outer mask with 5 block columns (40 pixels) against the colour image's
    // 32, so the set's sizes disagree.
    Write("Wide.FRO", Blocks(5, 3, 1, [](int, int, int) { return uint8_t{255}; }));  // a column wider
    WriteSet("Lone.FRR", "Lone.FRI", "Lone.FRO");
    DeleteFileW(Utf8ToUtf16(folder_ / "Lone.FRO").c_str());
    // Half.jpg keeps only the first half of an encoded stream.
    const Bytes half = EncodeJpeg(FlatImage(64, 64, {9, 9, 9}));
    WriteBytes(folder_ / "Half.jpg", Bytes(half.begin(), half.begin() + half.size() / 2));
    WriteHugeHeader("Huge.jpg");

    struct Case {
        const char* name;
        bool inHostMode;
        ErrorCode code;
        const char* alert;
    };
    const Case cases[] = {
        {"Wide.FRR", false, Err::ImageNotParsable, "alert 16015 answered 1: Could not load the frame image \"Wide.FRR.\""},
        {"Lone.FRR", false, Err::FileMissing, "alert 16015 answered 1: Could not load the frame image \"Lone.FRR.\""},
        {"Half.jpg", false, Err::ImageNotParsable, "alert 16015"},
        {"Gone.jpg", false, Err::FileMissing, "alert 16003"},
        {"Huge.jpg", true, Err::MemoryFull,
         "alert 16002 answered 1: Could not load the frame image \"Huge.jpg.\" The frame needs more memory than the host gives"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayerState state;
        // Each case starts from a state that holds a good three-file set. That way the checks
        // below show the failing load emptied it rather than never filling it.
        ASSERT_EQ(Quorvel::LoadFrameImage(ColourContext{}, false, Spec(folder_ / "Odd.FRR"), 0, state, true), 0);
        // The capture starts after the good load, so the log holds only what the failing load
        // says.
        AlertCapture alerts;
        // Only the memory case runs in host mode, where the file's three claimed planes are asked
        // for.
        EXPECT_EQ(Quorvel::LoadFrameImage(ColourContext{}, c.inHostMode, Spec(folder_ / c.name), 0, state, false), c.code);
        EXPECT_TRUE(state.loadFailed);
        EXPECT_TRUE(HoldsNoImage(state));
        // Even on failure the state records the path that was asked for.
        EXPECT_TRUE(FileSpec::Equals(state.framePath, Spec(folder_ / c.name)));
        EXPECT_NE(alerts.Text().find(c.alert), std::string::npos) << alerts.Text();
    }
}

// A frame whose file is there but cannot be read is told what is wrong with which file, and that
// the image stays as it was, in one alert; only a frame whose file is not there is sent looking for
// it (16003).
TEST_F(FrameLoadTest, AnUnreadableFrameSaysWhatIsWrongWithWhichFile) {
    const Bytes jpeg = EncodeJpeg(FlatImage(64, 64, {9, 9, 9}));
    // The first frame header (SOF0) of the stream: its marker's second byte, then the precision.
    const size_t sof = [&] {
        for (size_t i = 2; i + 1 < jpeg.size(); ++i)
            if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) return i;
        return size_t{0};
    }();
    ASSERT_NE(sof, 0u);
    Bytes twelveBit = jpeg, lossless = jpeg, corrupt = jpeg;
    // sof + 4 is the precision byte, after the two marker bytes and the two length bytes.
    twelveBit[sof + 4] = 12;
    // Changing the marker's second byte to C3 makes the header a lossless SOF3 frame, which the
    // loader must refuse.
    lossless[sof + 1] = 0xC3;
    // Overwrites from the middle up to the last two bytes, so the stream keeps its ending but its
    // coded data is destroyed.
    for (size_t i = corrupt.size() / 2; i + 2 < corrupt.size(); ++i) corrupt[i] = 0xFF;
    // Starts like a PNG file (signature, then the start of an IHDR chunk), so its first bytes are
    // not a JPEG's.
    const Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0, 8};
    Bytes container = MakeAfx(jpeg, 300, nullptr);  // its JPEG said to lie past its end
    // The value written is the container's size plus 10, so the data it refers to cannot lie
    // within the file.
    BigEndian::Write32(container.data() + 284, static_cast<uint32_t>(container.size() + 10));

    WriteBytes(folder_ / "Half.jpg", Bytes(jpeg.begin(), jpeg.begin() + jpeg.size() / 2));
    WriteBytes(folder_ / "Corrupt.jpg", corrupt);
    WriteBytes(folder_ / "Picture.jpg", png);
    WriteBytes(folder_ / "Twelve.jpg", twelveBit);
    WriteBytes(folder_ / "Lossless.jpg", lossless);
    WriteBytes(folder_ / "Empty.AFX", {});
    WriteBytes(folder_ / "Beyond.AFX", container);
    WriteSet("Wide.FRR", "Wide.FRI", "Wide.FRO");
    // This time the inner mask is 40 pixels wide, so the alert must name the .FRI as the file that
    // is wrong.
    Write("Wide.FRI", Blocks(5, 3, 1, [](int, int, int) { return uint8_t{255}; }));
    WriteSet("Lone.FRR", "Lone.FRI", "Lone.FRO");
    DeleteFileW(Utf8ToUtf16(folder_ / "Lone.FRO").c_str());
    WriteSet("Mat.jpg", "Mat.jp2", "Mat.jp1");
    // Only the outer companion is cut to 40 bytes. The alert must name Mat.jp1, not the Mat.jpg
    // that was asked for.
    WriteBytes(folder_ / "Mat.jp1", Bytes(jpeg.begin(), jpeg.begin() + 40));
    // A folder given a .jpg name, so the path exists but is not a file.
    CreateDirectoryW(Utf8ToUtf16(folder_ / "Folder.jpg").c_str(), nullptr);
    Write("Held.jpg", FlatImage(8, 8, {1}));
    // Opened with share mode 0, so every other open fails while `held` lives, which is until the
    // test ends.
    const OwnedFile held(CreateFileW(Utf8ToUtf16(folder_ / "Held.jpg").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held);
    {
        // 2 GB of nothing: a file with its end set that far holds no data on disk.
        const OwnedFile large(CreateFileW(Utf8ToUtf16(folder_ / "Large.jpg").c_str(), GENERIC_WRITE, 0, nullptr,
                                          CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(large);
        LARGE_INTEGER end;
        // 2^31 = 2,147,483,648 bytes, the smallest size that counts as 2 GB.
        end.QuadPart = int64_t{1} << 31;
        ASSERT_TRUE(SetFilePointerEx(large.Get(), end, nullptr, FILE_BEGIN) && SetEndOfFile(large.Get()));
    }

    const std::string left = " The image is left as it was.";
    struct Case {
        std::string name;
        ErrorCode code;
        std::string alert;  // the alert's number and text
    };
    const auto unreadable = [&](const std::string& frame, const std::string& reason) {
        // Every unreadable-file alert shares the opening, the frame's name, the reason and the
        // closing sentence. Only a missing frame gets a different text.
        return "16015 answered 1: Could not load the frame image \"" + frame + ".\" " + reason + left;
    };
    const Case cases[] = {
        {"Half.jpg", Err::ImageNotParsable,
         unreadable("Half.jpg", "The file \"Half.jpg\" is damaged: its image data is cut short or corrupted.")},
        {"Corrupt.jpg", Err::ImageNotParsable,
         unreadable("Corrupt.jpg", "The file \"Corrupt.jpg\" is damaged: its image data is cut short or corrupted.")},
        {"Beyond.AFX", Err::ImageNotParsable,
         unreadable("Beyond.AFX", "The file \"Beyond.AFX\" is damaged: its image data is cut short or corrupted.")},
        {"Picture.jpg", Err::ImageNotParsable,
         unreadable("Picture.jpg",
                    "The file \"Picture.jpg\" is not an image the plug-in reads: frames are JPEG or .AFX files.")},
        {"Twelve.jpg", Err::ImageNotParsable,
         unreadable("Twelve.jpg", "The file \"Twelve.jpg\" is a JPEG the plug-in does not read: frames are 8-bit grey, "
                                  "RGB or CMYK JPEGs, at most 32767 pixels a side.")},
        {"Lossless.jpg", Err::ImageNotParsable,
         unreadable("Lossless.jpg", "The file \"Lossless.jpg\" is a JPEG the plug-in does not read: frames are 8-bit "
                                    "grey, RGB or CMYK JPEGs, at most 32767 pixels a side.")},
        {"Empty.AFX", Err::ImageNotParsable, unreadable("Empty.AFX", "The file \"Empty.AFX\" is empty.")},
        {"Wide.FRR", Err::ImageNotParsable,
         unreadable("Wide.FRR", "Its file \"Wide.FRI\" is not the size of its colour image: the frame's three files "
                                "must be of one size.")},
        {"Lone.FRR", Err::FileMissing,
         unreadable("Lone.FRR",
                    "Its file \"Lone.FRO\" is missing: the frame is made of three files, and needs all three.")},
        {"Mat.jpg", Err::ImageNotParsable,
         unreadable("Mat.jpg", "The file \"Mat.jp1\" is damaged: its image data is cut short or corrupted.")},
        {"Folder.jpg", Err::FileNotOpenable,
         unreadable("Folder.jpg", "\"Folder.jpg\" is a folder or a device, not an image file.")},
        {"nul.jpg", Err::FileNotOpenable, unreadable("nul.jpg", "\"nul.jpg\" is a folder or a device, not an image file.")},
        {"Held.jpg", Err::FileNotOpenable,
         unreadable("Held.jpg",
                    "The file \"Held.jpg\" cannot be opened: it may be locked or in use by another program.")},
        {"Large.jpg", Err::ImageNotParsable,
         unreadable("Large.jpg", "The file \"Large.jpg\" is 2 GB or larger, more than a frame image can be.")},
        {"Gone.jpg", Err::FileMissing,
         "16003 answered 1: Could not load the frame image \"Gone.jpg.\" The disk, CD, or server may be off-line, or "
         "the file has been moved."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AlertCapture alerts;
        LayerState state;
        EXPECT_EQ(Quorvel::LoadFrameImage(ColourContext{}, false, Spec(folder_ / c.name), 0, state, false), c.code);
        EXPECT_TRUE(state.loadFailed);
        // The whole log must equal one line, so each failure raises exactly one alert.
        EXPECT_EQ(alerts.Text(), "alert " + c.alert + "\n");
    }
    // A device of the system underneath, which has no name of a device: told by what it opens as.
    const std::string zero = "Z:\\dev\\zero";
    // First opens the device with no access rights, only to prove it can be reached; otherwise the
    // assertion stops the test with its message.
    ASSERT_TRUE(OwnedFile(CreateFileW(Utf8ToUtf16(zero).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, 0, nullptr)))
        << "Wine's drive Z: shows the root of the system underneath";
    AlertCapture alerts;
    LayerState state;
    // The name has no extension to take the type from, so '.JPG' is passed as the type.
    EXPECT_EQ(Quorvel::LoadFrameImage(ColourContext{}, false, Spec(zero), '.JPG', state, false), Err::FileNotOpenable);
    EXPECT_EQ(alerts.Text(), "alert " + unreadable("zero", "\"zero\" is a folder or a device, not an image file.") + "\n");
}

// A path the loader cannot use is the file's alert, whatever its code: a kind of spec this system
// does not know names no file, and a path too long to be opened is no shortage of memory.
TEST_F(FrameLoadTest, PathsTheLoaderCannotUseTellOfTheFile) {
    FileSpec unknown;
    // A spec with a kind byte the loader does not handle and a name behind it. The load must fail
    // with a file I/O code but still raise the missing-file alert.
    unknown.bytes[3] = 7;
    std::memcpy(unknown.bytes + 4, "Frame.jpg", 9);
    // The library folder is process-wide state. It is kept here and put back after the loop, so
    // later tests see the same folder.
    const std::string keptFolder = FrameLibraryFolder();
    SetFrameLibraryFolder(folder_.Path());
    // A 1014-character relative name, resolved against the library folder. The ASSERT makes sure
    // the spec is not empty, so the case tests the length and not an empty spec.
    const FileSpec tooLong = FileSpec::FromRelativePath(std::string(1010, 'a') + ".jpg");
    ASSERT_FALSE(tooLong.IsEmpty());
    const struct {
        const char* what;
        FileSpec spec;
        ErrorCode code;
    } cases[] = {
        {"an unknown kind", unknown, Err::FileIO},
        {"a path too long", tooLong, Err::MemoryFull},
    };
    for (const auto& c : cases) {
        AlertCapture alerts;
        LayerState state;
        EXPECT_EQ(Quorvel::LoadFrameImage(ColourContext{}, false, c.spec, 0, state, false), c.code) << c.what;
        EXPECT_TRUE(state.loadFailed) << c.what;
        // rfind with a start of 0 matches only at the beginning, so this checks that the log opens
        // with the missing-file alert.
        EXPECT_EQ(alerts.Text().rfind("alert 16003", 0), 0u) << c.what << ": " << alerts.Text();
    }
    SetFrameLibraryFolder(keptFolder);
}

// An older preset keeps its frame's path in the system code page: the frame of an accented name
// loads from it.
TEST_F(FrameLoadTest, APathInTheSystemCodePageLoadsItsFrame) {
    const std::string path = Write("Rosé d'été.jpg", FlatImage(8, 8, {128}));
    char stored[MAX_PATH] = {};
    BOOL lossy = FALSE;
    // WC_NO_BEST_FIT_CHARS with the lossy flag reports any character the code page would have to
    // replace.
    ASSERT_GT(WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, Utf8ToUtf16(path).c_str(), -1, stored, sizeof stored,
                                  nullptr, &lossy), 0);
    ASSERT_FALSE(lossy) << "the system code page holds the name";
    // The accented letters become single high bytes, which are not valid UTF-8. This makes sure
    // the load really goes through the code-page path and not the UTF-8 one.
    ASSERT_FALSE(IsValidUtf8(stored)) << "the system code page is not UTF-8";
    FileSpec spec;
    // The bytes are copied without their terminating zero, so the spec's own zero bytes must end
    // the name.
    std::memcpy(spec.bytes, stored, std::strlen(stored));
    AlertCapture alerts;
    LayerState state;
    EXPECT_EQ(Quorvel::LoadFrameImage(ColourContext{}, false, spec, 0, state, false), 0) << alerts.Text();
    EXPECT_FALSE(state.loadFailed);
    // An empty log shows that a successful load raises no alert at all.
    EXPECT_EQ(alerts.Text(), "");
}

TEST_F(FrameLoadTest, SilencedFrameAlertsStillTellOfMemory) {
    WriteHugeHeader("Huge.jpg");
    AlertCapture alerts;
    LayerState state;
    // Silencing is process-wide, so it is turned off again before the log is checked.
    Quorvel::SilenceFrameAlerts(true);
    // A missing file while silenced gives its code but logs nothing.
    EXPECT_EQ(Quorvel::LoadFrameImage(ColourContext{}, false, Spec(folder_ / "Missing.jpg"), 0, state, false), Err::FileMissing);
    EXPECT_EQ(alerts.Text(), "");
    // Memory shortage is not silenced. The log must open with 16002 even while frame alerts are
    // off.
    EXPECT_EQ(Quorvel::LoadFrameImage(ColourContext{}, true, Spec(folder_ / "Huge.jpg"), 0, state, false), Err::MemoryFull);
    Quorvel::SilenceFrameAlerts(false);
    EXPECT_EQ(alerts.Text().rfind("alert 16002", 0), 0u) << alerts.Text();
}

TEST_F(FrameLoadTest, TheFileTypeComesFromTheCallerOrTheName) {
    const std::string path = Write("Frame.dat", FlatImage(8, 8, {128}));
    LayerState state;
    // A .dat name gives no type, so a 0 type is refused. Passing '.JPG' loads the same bytes. A
    // resource spec fails with a file I/O code.
    EXPECT_EQ(Quorvel::LoadFrameImage(ColourContext{}, false, Spec(path), 0, state, true), Err::UnsupportedImageType);
    EXPECT_EQ(Quorvel::LoadFrameImage(ColourContext{}, false, Spec(path), '.JPG', state, true), 0);
    EXPECT_EQ(Quorvel::LoadFrameImage(ColourContext{}, false, FileSpec::FromResource('JPEG', 1), 0, state, true), Err::FileIO);
}

TEST_F(FrameLoadTest, CopyingAFrameTakesItsCompanionsAlong) {
    WriteSet("Carved.FRR", "Carved.FRI", "Carved.FRO");
    Write("Plain.jpg", FlatImage(8, 8, {1}));
    TempFolder destination("Quorvel Copied Frames");
    struct Case {
        const char* name;
        std::vector<const char*> copied;
    };
    const Case cases[] = {{"Carved.FRR", {"Carved.FRR", "Carved.FRI", "Carved.FRO"}}, {"Plain.jpg", {"Plain.jpg"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileSpec copied;
        // The 0 type is passed on as in the loads. copied receives the path of the copy's main
        // file.
        ASSERT_EQ(Quorvel::CopyFrameFileSet(Spec(folder_ / c.name), 0, destination.Path(), copied), 0);
        EXPECT_EQ(std::string(copied.Text()), destination / c.name);
        for (const char* name : c.copied) {
            EXPECT_EQ(ReadBytes(destination / name), ReadBytes(folder_ / name)) << name;
        }
    }
    // A single image gets no companion made up for it.
    EXPECT_FALSE(FileExists(destination / "Plain.jp1"));

    FileSpec untouched = FileSpec::FromPath("C:\\kept");
    // An empty destination succeeds without copying and leaves the out-parameter as it was.
    EXPECT_EQ(Quorvel::CopyFrameFileSet(Spec(folder_ / "Carved.FRR"), 0, "", untouched), 0);
    EXPECT_EQ(std::string(untouched.Text()), "C:\\kept");

    DeleteFileW(Utf8ToUtf16(folder_ / "Carved.FRI").c_str());
    TempFolder other("Quorvel Copied Frames");
    // With .FRI gone, the copy fails. The checks show that no file of the set is left behind in
    // the new folder, not even those that could be copied.
    EXPECT_EQ(Quorvel::CopyFrameFileSet(Spec(folder_ / "Carved.FRR"), 0, other.Path(), untouched), Err::FileMissing);
    EXPECT_FALSE(FileExists(other / "Carved.FRO"));
    EXPECT_FALSE(FileExists(other / "Carved.FRR"));
}

// A copy takes the first name of the folder under which neither its files nor any file that a
// frame of that name would be taken with are there; what was there keeps its bytes.
TEST_F(FrameLoadTest, ACopyTakesTheFirstFreeNameForAllItsFiles) {
    WriteSet("Carved.FRR", "Carved.FRI", "Carved.FRO");
    Write("Plain.jpg", FlatImage(8, 8, {1}));
    WriteSet("Set.jpg", "Set.jp2", "Set.jp1");
    struct Case {
        const char* name;
        std::vector<const char*> there;   // in the destination before
        std::vector<const char*> copied;  // the copy's files, its main file first
    };
    const Case cases[] = {
        {"Plain.jpg", {}, {"Plain.jpg"}},
        {"Plain.jpg", {"plain.JPG"}, {"Plain (2).jpg"}},
        {"Plain.jpg", {"Plain.jp3"}, {"Plain (2).jpg"}},
        {"Plain.jpg", {"Plain.frr", "Plain (2).jpg"}, {"Plain (3).jpg"}},
        {"Carved.FRR", {"Carved.FRO"}, {"Carved (2).FRR", "Carved (2).FRi", "Carved (2).FRo"}},
        {"Carved.FRR", {"Carved.FRI", "Carved (2).FRO"}, {"Carved (3).FRR", "Carved (3).FRi", "Carved (3).FRo"}},
        // A three-file .jpg stays one: no .JP3 may lie beside its copy.
        {"Set.jpg", {"Set.jp3"}, {"Set (2).jpg", "Set (2).jp2", "Set (2).jp1"}},
    };
    const Bytes theirs = {'t', 'h', 'e', 'i', 'r', 's'};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " beside " + (c.there.empty() ? "nothing" : c.there.front()));
        TempFolder destination("Quorvel Copied Frames");
        for (const char* name : c.there) ASSERT_TRUE(WriteBytes(destination / name, theirs));
        {
            FrameFileCopy copy;
            ASSERT_EQ(copy.Make(Spec(folder_ / c.name), 0, destination.Path()), 0);
            EXPECT_EQ(copy.MainPath(), destination / c.copied.front());
            // Keep is called before the copy's scope ends, because a copy not kept is removed when
            // it ends.
            copy.Keep();
        }
        // Files already in the destination must keep their bytes.
        for (const char* name : c.there) EXPECT_EQ(ReadBytes(destination / name), theirs) << name;
        const std::string base = std::string(c.name).substr(0, std::string(c.name).rfind('.'));
        for (const char* name : c.copied) {
            const std::string extension = std::string(name).substr(std::string(name).rfind('.'));
            // Each copied file is compared with the source file of the same extension. Because
            // Windows ignores case, ".FRi" reads the source's .FRI.
            EXPECT_EQ(ReadBytes(destination / name), ReadBytes(folder_ / (base + extension))) << name;
        }
        // The copy's main name must still be recognised as a three-file frame exactly when three
        // files were copied, so the .JP3 case must stay a set.
        EXPECT_EQ(Quorvel::NamesThreePartFrame(Spec(destination / c.copied.front())), c.copied.size() == 3);
    }
}

// A copy that fails on any of its files leaves none of them, and one not kept goes when it ends;
// a move to a name that is free takes every file along, one to a name held takes none.
TEST_F(FrameLoadTest, ACopyIsWholeOrGoneAndMovesWhole) {
    WriteSet("Carved.FRR", "Carved.FRI", "Carved.FRO");
    TempFolder destination("Quorvel Copied Frames");
    const auto failing = [](const char* ending, uint32_t error) {
        // Stands in for the copy step. It fails with the given error only for targets ending in
        // `ending`, compared with case, and hands every other target to CopyAsNewFile.
        return [=](const std::string& source, const std::string& target, OwnedFile* made) -> uint32_t {
            if (target.size() >= std::strlen(ending) && target.compare(target.size() - std::strlen(ending), std::string::npos, ending) == 0)
                return error;
            return FileSpec::CopyAsNewFile(source, target, made);
        };
    };
    const auto empty = [&] {
        // True when the destination holds no files. Directory entries, such as . and .., are
        // skipped.
        WIN32_FIND_DATAW found{};
        const HANDLE search = FindFirstFileW(Utf8ToUtf16(destination / "*.*").c_str(), &found);
        bool none = true;
        if (search != INVALID_HANDLE_VALUE) {
            do {
                if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) none = false;
            } while (FindNextFileW(search, &found));
            FindClose(search);
        }
        return none;
    };
    for (const char* ending : {".FRi", ".FRo", ".FRR"}) {
        SCOPED_TRACE(ending);
        FrameFileCopy copy;
        // Whichever of the three files fails, the copy reports a write failure and keeps the
        // system's error code. It also leaves no main path and no file in the destination.
        EXPECT_EQ(copy.Make(Spec(folder_ / "Carved.FRR"), 0, destination.Path(), failing(ending, ERROR_DISK_FULL)),
                  Err::FileWriteFailed);
        EXPECT_EQ(copy.SystemError(), uint32_t{ERROR_DISK_FULL});
        EXPECT_TRUE(copy.MainPath().empty());
        EXPECT_TRUE(empty());
    }
    // A name another copy takes meantime moves this one on to the next.
    {
        FrameFileCopy copy;
        // The first try at Carved.FRR is told the name already exists, so the copy moves on to the
        // next free name, Carved (2).FRR.
        ASSERT_EQ(copy.Make(Spec(folder_ / "Carved.FRR"), 0, destination.Path(), failing("Carved.FRR", ERROR_FILE_EXISTS)), 0);
        EXPECT_EQ(copy.MainPath(), destination / "Carved (2).FRR");
        EXPECT_FALSE(FileExists(destination / "Carved.FRi")) << "the companions of the name given up went";
    }
    // The copy above was never kept, so its files went when its scope ended.
    EXPECT_TRUE(empty()) << "a copy not kept goes";

    FrameFileCopy copy;
    ASSERT_EQ(copy.Make(Spec(folder_ / "Carved.FRR"), 0, destination.Path()), 0);
    // Held.FRO takes a companion name of Held.FRR, so a move there must fail.
    ASSERT_TRUE(WriteBytes(destination / "Held.FRO", Bytes{1}));
    // A failed move leaves the main path and every file where they were.
    EXPECT_FALSE(copy.MoveTo(destination / "Held.FRR"));
    EXPECT_EQ(copy.MainPath(), destination / "Carved.FRR");
    EXPECT_TRUE(FileExists(destination / "Carved.FRi"));
    EXPECT_TRUE(copy.MoveTo(destination / "Moved.FRR"));
    EXPECT_EQ(copy.MainPath(), destination / "Moved.FRR");
    for (const char* name : {"Moved.FRR", "Moved.FRi", "Moved.FRo"})
        EXPECT_EQ(ReadBytes(destination / name), ReadBytes(folder_ / (std::string("Carved") + (name + 5)))) << name;
    EXPECT_FALSE(FileExists(destination / "Carved.FRR"));
    // Remove deletes all three moved files. The unrelated Held.FRO keeps its one byte.
    copy.Remove();
    for (const char* name : {"Moved.FRR", "Moved.FRi", "Moved.FRo"}) EXPECT_FALSE(FileExists(destination / name)) << name;
    EXPECT_EQ(ReadBytes(destination / "Held.FRO"), Bytes{1});
}

// The repository's sample frames, made by scripts/make-sample-frames.py.
std::string SampleFrames() {
    // If QUORVEL_SOURCE is unset, the path falls back to the root of drive Z:.
    const char* source = std::getenv("QUORVEL_SOURCE");
    std::string path = std::string("Z:") + (source ? source : "") + "/samples/frames";
    // Slashes become backslashes. For example, a source of "/src/q" gives
    // "Z:\src\q\samples\frames".
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

TEST(SampleFrames, EachLoadsAsTheFrameItIs) {
    const std::string folder = SampleFrames();
    struct Case {
        const char* name;
        uint32_t kind;
        bool darkBorder;
    };
    const Case cases[] = {
        {"Oval Mat.jpg", LayerState::kSingleImage, true},
        {"Carved.FRR", LayerState::kThreePart, false},
        {"Deckle.AFX", LayerState::kSingleImage, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AlertCapture alerts;
        LayerState state;
        const FileSpec spec = FileSpec::FromPath(folder + "\\" + c.name);
        // Every sample must load without any alert, and must be read as the kind of frame given in
        // its case.
        ASSERT_EQ(Quorvel::LoadFrameImage(ColourContext{}, false, spec, 0, state, false), 0);
        EXPECT_EQ(alerts.Text(), "");
        EXPECT_EQ(state.sourceKind, c.kind);
        const Bytes coverage = BufferBytes(state.imageBuffers[LayerState::kFrameImage], state.frameInfo);
        const int32_t width = state.frameInfo.Width(), height = state.frameInfo.Height();
        EXPECT_GE(width, 200);
        // Light in the middle, where the photo shows; the frame is dark round it.
        EXPECT_GT(At(coverage, state.frameInfo, width / 2, height / 2), 200);
        // y = 4 is near the top edge in the middle column, which must be frame and so dark.
        EXPECT_LT(At(coverage, state.frameInfo, width / 2, 4), 60);
        // Only the single images keep a border value to check. A three-file set keeps
        // kNoBorderValue there.
        if (c.darkBorder) {
            EXPECT_LT(state.imagePolarity, 60);
        }
    }
    // Opens the .AFX container directly and reads only the JPEG header of its thumbnail image.
    ImageFile container(FileSpec::FromPath(folder + "\\Deckle.AFX"), 0);
    ImageInfo thumbnail;
    ASSERT_EQ(ReadJpegHeader(container, &thumbnail, kThumbnailImage), 0);
    EXPECT_TRUE(container.ThumbnailFound());
    // The thumbnail is at most 256 pixels on each side.
    EXPECT_LE(thumbnail.Width(), 256);
    EXPECT_LE(thumbnail.Height(), 256);
}

}  // namespace
