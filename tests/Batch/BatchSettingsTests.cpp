// The batch settings record as the runner and the dialog rely on it: its defaults and rules, the
// naming of output files, the unit arithmetic of the resize options within the record's ranges,
// its stored form read back field by field with every rule of reading, and copies that own their
// naming elements.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "BatchSettings.h"
#include "VantrelCoreFoundation.h"

namespace {

using Naming = BatchSettings::BatchNaming;
using Options = BatchSettings::ResizeOptions;

// Copies the text's characters into the byte vector that Load and Save take and give, so any test
// can hand in hand-written bytes, including ones that are no property list.
std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// A property list whose top dictionary holds `entries` (XML of key/value pairs).
std::vector<uint8_t> PropertyList(const std::string& entries) {
    // Wraps `entries` in the same header and top dictionary for every case, so only the key/value
    // pairs differ; an empty `entries` gives an empty dictionary, which loads as a record of
    // defaults.
    return Bytes("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + entries + "</dict></plist>");
}

// One element of the FileNaming array as its stored form: a dictionary of NamingType and
// NamingText. The type is written as given, so the tests can store unknown or negative types and
// see how reading treats them.
std::string NamingEntry(int type, const std::string& text) {
    return "<dict><key>NamingType</key><integer>" + std::to_string(type) + "</integer><key>NamingText</key><string>" +
           text + "</string></dict>";
}

// The naming list as (type, text) pairs in list order, so that a whole list is compared in one
// expectation and a failure prints every element.
std::vector<std::pair<int32_t, std::string>> NamingOf(const BatchSettings& settings) {
    std::vector<std::pair<int32_t, std::string>> list;
    // Indexes below CountBatchNamings always have an element; GetBatchNamingAt gives nullptr only
    // past the end.
    for (size_t i = 0; i < settings.CountBatchNamings(); ++i)
        list.emplace_back(settings.GetBatchNamingAt(i)->NamingType, settings.GetBatchNamingAt(i)->NamingText);
    return list;
}

// A record that can run: a source, a destination and texts for every naming element.
BatchSettings Runnable() {
    // The default record has two elements, an empty text and the serial number "0001", so filling
    // element 0 is all the naming rule needs; with a source and a destination added, Validate
    // answers 0.
    BatchSettings settings;
    settings.SourceFolder = "C:\\In";
    settings.DestinationFolder = "C:\\Out";
    settings.GetBatchNamingAt(0)->NamingText = "x";
    return settings;
}

}  // namespace

// The date text comes from the day it is made, so only its form is checked: six characters, every
// one a digit.
TEST(BatchSettings, DefaultsAreTheDocumentedOnes) {
    const BatchSettings settings;
    EXPECT_EQ(settings.StackType, 0);
    EXPECT_EQ(settings.FileJpegQuality, 10);
    EXPECT_EQ(settings.WatermarkPostion, BatchSettings::kCenter);
    EXPECT_EQ(settings.FileResize.Percent, 100);
    EXPECT_EQ(settings.FileResize.Resolution, 72.0);
    EXPECT_TRUE(settings.FileResize.ProfileEmbed);
    EXPECT_EQ(NamingOf(settings), (std::vector<std::pair<int32_t, std::string>>{{Naming::kText, ""}, {Naming::kSerialNumber, "0001"}}));
    ASSERT_EQ(settings.DateText.size(), 6u);
    for (char c : settings.DateText) EXPECT_TRUE(c >= '0' && c <= '9') << settings.DateText;
}

// Validate answers 0 for a record that can run, else the number of the first rule broken: 1
// source, 2 destination, 3 naming text, 4 size, 5 resolution, 6 profile, 7 to 9 the same three for
// the additional JPEG, 10 watermark.
TEST(BatchSettings, ValidationNamesTheFirstBrokenRule) {
    struct Case {
        const char* what;
        void (*change)(BatchSettings&);
        int expected;
    };
    const Case cases[] = {
        {"runnable", [](BatchSettings&) {}, 0},
        {"no source folder", [](BatchSettings& s) { s.SourceFolder.clear(); }, 1},
        {"open files without a watermark", [](BatchSettings& s) { s = BatchSettings(); s.SourceType = BatchSettings::kSourceOpenFiles; }, 0},
        {"open files skip every rule but the watermark's",
         [](BatchSettings& s) {
             // Starting again from defaults leaves no source, no destination and an empty naming
             // text, so only the open-files source can be what lets rules 1 to 9 pass; the profile
             // to convert to has no name, which would otherwise be rule 6.
             s = BatchSettings();
             s.SourceType = BatchSettings::kSourceOpenFiles;
             s.FileResize.ProfileConvert = true;
             s.WatermarkEnabled = true;
         },
         10},
        {"no destination folder", [](BatchSettings& s) { s.DestinationFolder.clear(); }, 2},
        {"an empty naming text", [](BatchSettings& s) { s.GetBatchNamingAt(1)->NamingText.clear(); }, 3},
        // The current name and the date come from the file and the day, not from a text typed.
        {"the current name and the date with no sample to show",
         [](BatchSettings& s) {
             // Each insert at 0 pushes the earlier ones down, leaving the date first, then the
             // name with extension, then the current name, ahead of the "x" text and the serial
             // number.
             s.InsertBatchNamingAt(0)->SetType(Naming::kCurrentName);
             s.InsertBatchNamingAt(0)->SetType(Naming::kCurrentNameAndExtension);
             s.InsertBatchNamingAt(0)->SetType(Naming::kDate);
             s.DateText.clear();
             // Element 0 is the date here; its text and the date text are both cleared, and the
             // answer is still 0, since these types are not checked for a typed text.
             s.GetBatchNamingAt(0)->NamingText.clear();
         },
         0},
        {"save and close ignores destination and naming",
         [](BatchSettings& s) {
             // Saving and closing writes back to the source, so rules 2 and 3 are not checked.
             s.DestinationType = BatchSettings::kDestinationSaveAndClose;
             s.DestinationFolder.clear();
             s.GetBatchNamingAt(0)->NamingText.clear();
         },
         0},
        {"percent 0", [](BatchSettings& s) { s.FileResize.ResizeToFit = true; s.FileResize.Percent = 0; }, 4},
        {"pixels without a height",
         [](BatchSettings& s) {
             // The height is left as the default record has it, and the case expects rule 4 to
             // name it.
             s.FileResize.ResizeToFit = true;
             s.FileResize.SizeUnit = Options::kPixels;
             s.FileResize.Width = 10;
         },
         4},
        {"no resolution",
         [](BatchSettings& s) {
             // A zero resolution is refused only while resizing is on; rule 5 follows rule 4,
             // which the default percent of 100 passes.
             s.FileResize.ResizeToFit = true;
             s.FileResize.Resolution = 0;
         },
         5},
        {"a profile without a name, resizing off", [](BatchSettings& s) { s.FileResize.ProfileConvert = true; }, 6},
        {"JPEG rules skipped without the JPEG",
         [](BatchSettings& s) {
             // Every JPEG option here would break rules 7 to 9, but without JpegSaveAdditional
             // none of them is checked.
             s.JpegResize.ResizeToFit = true;
             s.JpegResize.Percent = 0;
             s.JpegResize.ProfileConvert = true;
         },
         0},
        {"JPEG size", [](BatchSettings& s) { s.JpegSaveAdditional = true; s.JpegResize.ResizeToFit = true; s.JpegResize.Percent = 0; }, 7},
        {"JPEG resolution",
         [](BatchSettings& s) {
             s.JpegSaveAdditional = true;
             s.JpegResize.ResizeToFit = true;
             s.JpegResize.Resolution = -1;
         },
         8},
        {"JPEG profile", [](BatchSettings& s) { s.JpegSaveAdditional = true; s.JpegResize.ProfileConvert = true; }, 9},
        {"watermark without a file", [](BatchSettings& s) { s.WatermarkEnabled = true; }, 10},
        {"the first rule wins", [](BatchSettings& s) { s.SourceFolder.clear(); s.WatermarkEnabled = true; }, 1},
    };
    // Each case starts from a runnable record, so one change breaks one rule; "the first rule
    // wins" breaks rules 1 and 10 and expects the lower number.
    for (const Case& c : cases) {
        BatchSettings settings = Runnable();
        c.change(settings);
        EXPECT_EQ(settings.Validate(), c.expected) << c.what;
    }
}

TEST(BatchSettings, NamingRewritesTheFileName) {
    BatchSettings settings;
    // The list becomes current name, "_", then the serial number "007", after the insert at 1
    // below moves the serial to index 2.
    settings.GetBatchNamingAt(0)->NamingType = Naming::kCurrentName;
    settings.GetBatchNamingAt(1)->NamingText = "007";
    settings.InsertBatchNamingAt(1)->NamingText = "_";
    // Only the last extension is dropped: "photo.day.jpg" gives "photo.day", then "_" and "007".
    // The output name carries no extension of its own, and a name with no dot is kept whole.
    EXPECT_EQ(settings.RewriteFileName("photo.day.jpg"), "photo.day_007");
    EXPECT_EQ(settings.RewriteFileName("noextension"), "noextension_007");

    struct Case {
        const char* serial;
        const char* expected;
    };
    // The number is printed to the width of its text; one too large to hold is kept as typed.
    for (const Case& c : {Case{"42", "42"}, Case{"0001", "0001"}, Case{"00099", "00099"},
                          Case{"99999999999999999999999", "99999999999999999999999"}}) {
        BatchSettings serial;
        // With the text deleted, the serial number is the only element, so the output is the
        // number alone.
        serial.DeleteBatchNamingAt(0);
        serial.GetBatchNamingAt(0)->NamingText = c.serial;
        EXPECT_EQ(serial.RewriteFileName("a.jpg"), c.expected) << c.serial;
    }

    // The name with its extension as the only element: the sample shows SampleNameWithExtension as
    // it stands, extension included.
    BatchSettings whole;
    whole.GetBatchNamingAt(0)->NamingType = Naming::kCurrentNameAndExtension;
    whole.DeleteBatchNamingAt(1);
    whole.SampleNameWithExtension = "IMG_0001.JPG";
    std::string sample;
    whole.GetSampleFileName(sample);
    EXPECT_EQ(sample, "IMG_0001.JPG");
}

TEST(BatchSettings, NamingListEdits) {
    BatchSettings settings;
    // The default list has two elements, so index 2 is past the end.
    EXPECT_EQ(settings.GetBatchNamingAt(2), nullptr);
    // An index past the end appends: the list grows to three and the new element is a text.
    Naming* last = settings.InsertBatchNamingAt(99);
    EXPECT_EQ(settings.CountBatchNamings(), 3u);
    EXPECT_EQ(settings.GetBatchNamingAt(2), last);
    EXPECT_EQ(last->NamingType, Naming::kText);
    settings.DeleteBatchNamingAt(99);  // nothing there: nothing happens
    EXPECT_EQ(settings.CountBatchNamings(), 3u);
    // Deleting the first element moves the serial number to the front; the list is now serial
    // number, then the text appended above.
    settings.DeleteBatchNamingAt(0);
    EXPECT_EQ(settings.GetBatchNamingAt(0)->NamingType, Naming::kSerialNumber);

    // A type's text comes with the type; the same type again changes nothing.
    settings.SampleCurrentName = "IMG_1";
    settings.SampleNameWithExtension = "IMG_1.tif";
    // Index 1 is the text element appended at 99, which moved down when element 0 was deleted.
    Naming* element = settings.GetBatchNamingAt(1);
    element->NamingText = "typed";
    element->SetType(Naming::kText);
    EXPECT_EQ(element->NamingText, "typed");
    // The types are set in this order so that each call changes the type: the serial number starts
    // at "0001", the two names come from the record's samples, the date from DateText, and a text
    // starts empty. Only a text and a serial number can be edited.
    const std::pair<int32_t, std::string> types[] = {{Naming::kSerialNumber, "0001"}, {Naming::kCurrentName, "IMG_1"},
                                                     {Naming::kCurrentNameAndExtension, "IMG_1.tif"},
                                                     {Naming::kDate, settings.DateText}, {Naming::kText, ""}};
    for (const auto& [type, text] : types) {
        element->SetType(type);
        EXPECT_EQ(element->NamingText, text) << type;
        EXPECT_EQ(element->EnableEdit(), type == Naming::kText || type == Naming::kSerialNumber) << type;
    }
}

TEST(BatchSettings, CopiedNamingElementsBelongToTheCopy) {
    auto original = std::make_unique<BatchSettings>();
    original->SampleCurrentName = "original";
    // Both the copy constructor and assignment are checked, since each has to give the copy
    // elements of its own.
    BatchSettings copy(*original);
    BatchSettings assigned;
    assigned = *original;
    original.reset();  // a member-wise copy would now point at freed memory
    for (BatchSettings* settings : {&copy, &assigned}) {
        settings->SampleCurrentName = "mine";
        ASSERT_EQ(settings->CountBatchNamings(), 2u);
        // Every element names the copy as its owner, not the freed original.
        for (size_t i = 0; i < settings->CountBatchNamings(); ++i) EXPECT_EQ(settings->GetBatchNamingAt(i)->Owner(), settings);
        // Setting the current-name type reads the sample through the element's owner, so "mine"
        // shows the element reads its own record.
        settings->GetBatchNamingAt(0)->SetType(Naming::kCurrentName);
        EXPECT_EQ(settings->GetBatchNamingAt(0)->NamingText, "mine");
    }
}

TEST(BatchSettings, UnitArithmeticStaysInTheRecordsRange) {
    Options options;
    options.SizeUnit = Options::kPixels;
    // SetWidth answers true when it held the typed value to a range and wrote the held value back:
    // 40000 pixels past the 30000 maximum becomes 30000 in both places.
    double value = 40000;
    EXPECT_TRUE(options.SetWidth(value));
    EXPECT_EQ(options.Width, 30000);
    EXPECT_EQ(value, 30000);
    // Rounding to whole pixels is not holding to a range: 72.4 is stored as 72, the answer is
    // false and the typed value is left alone.
    value = 72.4;
    EXPECT_FALSE(options.SetHeight(value));
    EXPECT_EQ(options.Height, 72);
    EXPECT_EQ(value, 72.4);  // left as it was

    options.SizeUnit = Options::kCm;
    value = 1;
    EXPECT_FALSE(options.SetWidth(value));
    EXPECT_EQ(options.Width, 28);  // 72 / 2.54 + 0.5, truncated
    // Reading back converts pixels to centimetres at the default 72 pixels per inch: 28 × 2.54 /
    // 72 ≈ 0.988 cm, not the 1 cm typed.
    EXPECT_NEAR(options.GetWidth(), 28 * 2.54 / 72, 1e-9);

    options.SizeUnit = Options::kPercent;
    // Percent has its own range: 2000 is held to 1600, and that one percentage serves as both the
    // width and the height.
    value = 2000;
    EXPECT_TRUE(options.SetWidth(value));
    EXPECT_EQ(options.Percent, 1600);
    EXPECT_EQ(options.GetHeight(), 1600);  // one percentage for both sides

    // Not a number, or out of any range an int holds: refused, or held in double before any
    // conversion.
    options.SizeUnit = Options::kPixels;
    // A known width of 500 makes a refused value visible: it stays 500.
    options.Width = 500;
    // Neither NaN nor infinity is stored; SetWidth answers false and leaves both the width and the
    // typed value as they were.
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        double typed = bad;
        EXPECT_FALSE(options.SetWidth(typed));
        EXPECT_EQ(options.Width, 500);
    }
    // Held in double before conversion to int: 1e300 and 3e9, both past what an int holds, become
    // 30000, and -1e300 becomes 0, with no overflow on the way.
    for (const auto& [typed, pixels] : {std::pair{1e300, 30000}, std::pair{-1e300, 0}, std::pair{3e9, 30000}}) {
        double v = typed;
        EXPECT_TRUE(options.SetWidth(v));
        EXPECT_EQ(options.Width, pixels) << typed;
    }
    // An unknown unit has no conversion: SetWidth refuses and GetWidth reads 0.
    options.SizeUnit = 7;
    options.Width = 640;
    value = 12;
    EXPECT_FALSE(options.SetWidth(value));
    EXPECT_EQ(options.Width, 640);
    EXPECT_EQ(options.GetWidth(), 0.0);
}

TEST(BatchSettings, ResolutionKeepsThePhysicalSizeWithinRange) {
    Options inches;
    inches.SizeUnit = Options::kInches;
    // 300 × 200 pixels at the default 72 pixels per inch is 4.17 × 2.78 inches; at 144 the same
    // inches take 600 × 400 pixels, and since nothing was held, the answer is false.
    inches.Width = 300;
    inches.Height = 200;
    double resolution = 144;
    EXPECT_FALSE(inches.SetResolution(resolution));
    EXPECT_EQ(inches.Width, 600);
    EXPECT_EQ(inches.Height, 400);

    // With pixels as the unit, the pixel count is the size itself, so a new resolution leaves it
    // unchanged.
    Options pixels;
    pixels.SizeUnit = Options::kPixels;
    pixels.Width = 300;
    EXPECT_FALSE(pixels.SetResolution(resolution));
    EXPECT_EQ(pixels.Width, 300);

    // 30000 pixels at 72 to 9999 pixels per inch would be 4,166,250 pixels: held to the range.
    Options large;
    large.SizeUnit = Options::kCm;
    large.Width = large.Height = 30000;
    resolution = 20000;
    // The answer is true because 20000 was held to 9999 and written back; the pixel sizes are
    // already at the maximum, where they stay.
    EXPECT_TRUE(large.SetResolution(resolution));
    EXPECT_EQ(resolution, 9999.0);
    EXPECT_EQ(large.Width, 30000);
    EXPECT_EQ(large.Height, 30000);

    Options perCm;
    // The resolution is stored in pixels per inch whatever the unit shown: 100 per centimetre is
    // stored as 254 and read back as 100.
    perCm.ResolutionUnit = Options::kPixelsPerCm;
    resolution = 100;
    EXPECT_FALSE(perCm.SetResolution(resolution));
    EXPECT_DOUBLE_EQ(perCm.Resolution, 254.0);
    EXPECT_DOUBLE_EQ(perCm.GetResolution(), 100.0);
    // 0.1 per centimetre is 0.254 per inch, below the minimum of 1; the stored value becomes 1 and
    // the typed value is written back as 1/2.54 per centimetre.
    resolution = 0.1;
    EXPECT_TRUE(perCm.SetResolution(resolution));
    EXPECT_DOUBLE_EQ(perCm.Resolution, 1.0);
    EXPECT_DOUBLE_EQ(resolution, 1.0 / 2.54);
    // NaN is refused and the stored resolution stays at 1.
    resolution = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(perCm.SetResolution(resolution));
    EXPECT_DOUBLE_EQ(perCm.Resolution, 1.0);
}

TEST(BatchSettings, StackTypeReachesTheRunnerAsOneItKnows) {
    // Types 0, 1, 3 and 4 pass as they are; 2 and any negative type become 0, and anything above 4
    // becomes 4.
    for (const auto& [stored, handed] : {std::pair{0, 0}, std::pair{1, 1}, std::pair{2, 0}, std::pair{3, 3}, std::pair{4, 4},
                                         std::pair{9, 4}, std::pair{-3, 0}}) {
        BatchSettings settings;
        settings.StackType = stored;
        EXPECT_EQ(settings.NormalisedStackType(), handed) << stored;
    }
    BatchSettings preset;
    // Stored as 5, the type comes back as 4 once saved and loaded, so a preset never hands the
    // runner a type it does not know.
    preset.StackType = 5;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(preset.Save(bytes));
    BatchSettings loaded;
    ASSERT_TRUE(loaded.Load(bytes));
    EXPECT_EQ(loaded.StackType, 4);
}

TEST(BatchSettings, EveryFieldComesBackFromItsStoredForm) {
    BatchSettings settings;
    settings.StackType = 4;
    settings.StackPresetName = "Weddings\\Gold Frame.qvo";
    settings.SourceType = 1;
    // Non-ASCII paths with Cyrillic letters and an emoji check that strings are stored as UTF-8
    // and come back whole.
    settings.SourceFolder = "C:\\Фото\\in 😀";
    settings.SourceIncludeSubfolders = true;
    settings.DestinationType = 1;
    settings.DestinationFolder = "D:\\out";
    settings.DestinationMatchSubfolders = true;
    settings.GetBatchNamingAt(0)->NamingText = "Party_";
    settings.InsertBatchNamingAt(2)->SetType(Naming::kDate);
    settings.FileType = BatchSettings::kTiff;
    settings.FileJpegQuality = 3;
    settings.FileTiffLZW = 1;
    settings.FileFlattenLeyers = true;
    // The braces fill ResizeOptions in member order; the JPEG options below use 30000, 1600 and
    // 9999, so the top of each range also survives the trip.
    settings.FileResize = {true, 1200, 800, 50, Options::kInches, 300.5, Options::kPixelsPerCm, true, false, "sRGB IEC61966-2.1"};
    settings.JpegSaveAdditional = true;
    settings.JpegJpegQuality = 12;
    settings.JpegResize = {false, 30000, 0, 1600, Options::kCm, 9999, Options::kPixelsPerInch, false, true, "Display"};
    settings.WatermarkEnabled = true;
    settings.WatermarkJpegOnly = true;
    settings.WatermarkPostion = BatchSettings::kBottomRight;
    settings.WatermarkFile = "C:\\mark.png";
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(settings.Save(bytes));

    BatchSettings loaded;
    ASSERT_TRUE(loaded.Load(bytes));
    std::vector<uint8_t> again;
    ASSERT_TRUE(loaded.Save(again));
    // Saving again what was loaded gives the same bytes, which shows that every stored field was
    // read back; the expectations below only pick a few to name in a failure.
    EXPECT_EQ(std::string(again.begin(), again.end()), std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(loaded.SourceFolder, settings.SourceFolder);
    EXPECT_EQ(loaded.FileResize.Resolution, 300.5);
    EXPECT_EQ(loaded.JpegResize.ProfileName, "Display");
    EXPECT_EQ(NamingOf(loaded).size(), 3u);
    // The date element's text is the loaded record's DateText.
    EXPECT_EQ(loaded.GetBatchNamingAt(2)->NamingText, loaded.DateText);
}

TEST(BatchSettings, ReadingHoldsEachFieldToItsRules) {
    struct Case {
        const char* what;
        std::string entries;
        bool (*check)(const BatchSettings&);
    };
    const Case cases[] = {
        {"position 9 is the centre", "<key>WatermarkPostion</key><integer>9</integer>",
         [](const BatchSettings& s) { return s.WatermarkPostion == BatchSettings::kCenter; }},
        {"stack type 7 is the current stack", "<key>StackType</key><integer>7</integer>",
         [](const BatchSettings& s) { return s.StackType == 0; }},
        {"the separator is the current stack", "<key>StackType</key><integer>2</integer>",
         [](const BatchSettings& s) { return s.StackType == 0; }},
        {"quality 20 is 12", "<key>FileJpegQuality</key><integer>20</integer>",
         [](const BatchSettings& s) { return s.FileJpegQuality == 12; }},
        {"quality -4 is 0", "<key>JpegJpegQuality</key><integer>-4</integer>",
         [](const BatchSettings& s) { return s.JpegJpegQuality == 0; }},
        {"resolution 0.5 is 1", "<key>FileResizeOptions</key><dict><key>Resolution</key><real>0.5</real></dict>",
         [](const BatchSettings& s) { return s.FileResize.Resolution == 1.0; }},
        {"a dictionary without a resolution has 72",
         "<key>FileResizeOptions</key><dict><key>Width</key><integer>5</integer></dict>",
         [](const BatchSettings& s) { return s.FileResize.Resolution == 72.0 && s.FileResize.Width == 5; }},
        {"an unknown resolution unit resets the resolution",
         "<key>JpegResizeOptions</key><dict><key>Resolution</key><real>300</real><key>ResolutionUnit</key><integer>5</integer></dict>",
         [](const BatchSettings& s) { return s.JpegResize.Resolution == 72.0 && s.JpegResize.ResolutionUnit == 0; }},
        {"sizes beyond any int are held to the range",
         "<key>FileResizeOptions</key><dict><key>Width</key><integer>99999999999</integer><key>Height</key><integer>-99999999999</integer><key>Percent</key><integer>5000</integer></dict>",
         [](const BatchSettings& s) { return s.FileResize.Width == 30000 && s.FileResize.Height == 0 && s.FileResize.Percent == 1600; }},
        {"a value of another type takes the default", "<key>FileType</key><string>3</string><key>SourceFolder</key><integer>1</integer>",
         [](const BatchSettings& s) { return s.FileType == 0 && s.SourceFolder.empty(); }},
        {"a missing destination leaves none", "<key>SourceFolder</key><string>C:\\in</string>",
         [](const BatchSettings& s) { return s.DestinationFolder.empty() && s.SourceFolder == "C:\\in"; }},
        {"TIFF compression is a flag", "<key>FileTiffLZW</key><true/>", [](const BatchSettings& s) { return s.FileTiffLZW == 1; }},
        {"no naming list gives the default list", "",
         [](const BatchSettings& s) { return s.CountBatchNamings() == 2 && s.GetBatchNamingAt(1)->NamingText == "0001"; }},
        {"an empty naming list gives the default list", "<key>FileNaming</key><array/>",
         [](const BatchSettings& s) { return s.CountBatchNamings() == 2 && s.GetBatchNamingAt(0)->NamingText.empty(); }},
        {"three elements give exactly those",
         "<key>FileNaming</key><array>" + NamingEntry(2, "a") + "<string>skipped</string>" + NamingEntry(9, "b") +
             NamingEntry(3, "0042") + "</array>",
         [](const BatchSettings& s) {
             // The <string> among the array's dictionaries is skipped, and the unknown type 9 is
             // read as 2, the text type.
             return NamingOf(s) == std::vector<std::pair<int32_t, std::string>>{{2, "a"}, {2, "b"}, {3, "0042"}};
         }},
    };
    // Each case starts from a record that has a destination and three naming elements, so the
    // checks show that reading replaces fields rather than merging: a missing destination leaves
    // none, and a missing or empty naming list gives the default two elements.
    for (const Case& c : cases) {
        BatchSettings settings;
        settings.DestinationFolder = "C:\\was set";
        settings.InsertBatchNamingAt(0)->NamingText = "was there";
        ASSERT_TRUE(settings.Load(PropertyList(c.entries))) << c.what;
        EXPECT_TRUE(c.check(settings)) << c.what;
    }
}

TEST(BatchSettings, MoreNamingElementsThanRowsKeepTheFirstSix) {
    std::string array = "<key>FileNaming</key><array>";
    // Eight elements are stored; reading keeps kMaxNamingElements of them in their order, so index
    // 5 holds "part5".
    for (int i = 0; i < 8; ++i) array += NamingEntry(2, "part" + std::to_string(i));
    BatchSettings settings;
    ASSERT_TRUE(settings.Load(PropertyList(array + "</array>")));
    ASSERT_EQ(settings.CountBatchNamings(), BatchSettings::kMaxNamingElements);
    EXPECT_EQ(settings.GetBatchNamingAt(5)->NamingText, "part5");
}

TEST(BatchSettings, StringsAreReadWholeOrNotAtAll) {
    // A long path (past 255 bytes, cut in a two-byte character there) comes back whole; one past
    // the limit is left out, so validation names it rather than the runner using another folder.
    std::string longPath = "C:\\" + std::string(250, 'a') + "\\Ωmega\\" + std::string(600, 'b');
    // "C:\" plus kMaxStoredStringBytes characters is three bytes past the limit.
    std::string tooLong = "C:\\" + std::string(BatchSettings::kMaxStoredStringBytes, 'c');
    BatchSettings settings;
    ASSERT_TRUE(settings.Load(PropertyList("<key>SourceFolder</key><string>" + longPath +
                                           "</string><key>DestinationFolder</key><string>" + tooLong + "</string>")));
    // "C:\", 250 characters and a backslash fill 254 bytes, so the two-byte character starts at
    // byte 254; the path still comes back whole.
    EXPECT_EQ(settings.SourceFolder, longPath);
    EXPECT_TRUE(settings.DestinationFolder.empty());
    settings.GetBatchNamingAt(0)->NamingText = "x";
    // With the naming text filled, the source passes and the dropped destination is what Validate
    // names, rule 2.
    EXPECT_EQ(settings.Validate(), 2);
}

TEST(BatchSettings, WhatIsNoStoredFormChangesNothing) {
    BatchSettings settings;
    settings.SourceFolder = "kept";
    for (const std::string& bad : {std::string(), std::string("not xml"),
                                   std::string("<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>"),
                                   std::string("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key></plist>")}) {
        // Empty bytes, text that is no XML, a top array and an unclosed dictionary are each
        // refused, and the record keeps its source folder.
        EXPECT_FALSE(settings.Load(Bytes(bad))) << bad;
        EXPECT_EQ(settings.SourceFolder, "kept");
    }
    // A string that is not UTF-8 has no stored form.
    settings.WatermarkFile = "\xFF\xFE";
    std::vector<uint8_t> bytes;
    // Save refuses rather than write a stored form that could not be read back.
    EXPECT_FALSE(settings.Save(bytes));
}

TEST(BatchJob, TheRunnerFindsItsFieldsWhereItReadsThem) {
    auto job = std::make_unique<BatchJob>();
    const auto* base = reinterpret_cast<const uint8_t*>(job.get());
    // The runner reads the job by byte offset: the run flag at 8, the settings record from 16, and
    // the parameter copy and its length at 576 and 584, so any change in the size of BatchSettings
    // moves the last two.
    EXPECT_EQ(&job->runRequested, base + 8);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&job->settings), base + 16);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&job->parameterCopy), base + 576);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&job->parameterCopyLength), base + 584);
    // The naming elements of a job's record name that record as their owner, just as those of a
    // record standing alone do.
    EXPECT_EQ(job->settings.GetBatchNamingAt(0)->Owner(), &job->settings);
}

// Files made to hurt: each is refused with the record unchanged, or read with every field held to
// its range; none crashes, whatever it holds.
TEST(BatchSettings, HostileFilesAreRefusedOrHeldToTheirRanges) {
    std::string thousandRows = "<key>FileNaming</key><array>";
    // The thousand elements are serial numbers, each a valid number text.
    for (int i = 0; i < 1000; ++i) thousandRows += NamingEntry(3, std::to_string(i));
    thousandRows += "</array>";
    // 8000 arrays nested inside one another; reading refuses the file rather than going that deep.
    std::string deep;
    for (int i = 0; i < 8000; ++i) deep += "<array>";
    for (int i = 0; i < 8000; ++i) deep += "</array>";
    const std::string resolution = "<key>FileResizeOptions</key><dict><key>Resolution</key><real>";
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool loads;
        bool (*check)(const BatchSettings&);
        // The serial texts that reading clears, counted in LoadNotes; most cases expect none.
        size_t serialsSetAside = 0;
    };
    // A refused load leaves the record as it was, so its source folder still reads "kept".
    const auto kept = [](const BatchSettings& s) { return s.SourceFolder == "kept"; };
    const Case cases[] = {
        {"an unclosed element", PropertyList("<key>SourceFolder</key><string>x"), false, kept},
        {"a key without a value", PropertyList("<key>SourceFolder</key>"), false, kept},
        {"arrays nested thousands deep", PropertyList("<key>FileNaming</key>" + deep), false, kept},
        {"not a property list", Bytes("<html><body>SourceFolder</body></html>"), false, kept},
        {"binary bytes", std::vector<uint8_t>(300, 0xFF), false, kept},
        {"every value of the wrong type",
         PropertyList("<key>SourceFolder</key><dict/><key>StackType</key><string>3</string><key>FileNaming</key>"
                      "<string>x</string><key>FileResizeOptions</key><array/><key>FileJpegQuality</key><real>5</real>"
                      "<key>WatermarkEnabled</key><integer>1</integer>"),
         true,
         [](const BatchSettings& s) {
             // Each value of the wrong type takes the field's default, and the rest of the file is
             // still read.
             return s.SourceFolder.empty() && s.StackType == 0 && s.CountBatchNamings() == 2 &&
                    s.FileResize.Resolution == 72.0 && s.FileJpegQuality == 10 && !s.WatermarkEnabled;
         }},
        {"a string over the record's limit",
         PropertyList("<key>WatermarkFile</key><string>" + std::string(BatchSettings::kMaxStoredStringBytes + 1, 'w') +
                      "</string>"),
         true, [](const BatchSettings& s) { return s.WatermarkFile.empty(); }},
        // The property-list reader takes no number that is not finite, nor one past 64 bits.
        {"a resolution that is no number", PropertyList(resolution + "nan</real></dict>"), false, kept},
        {"an infinite resolution", PropertyList(resolution + "-inf</real></dict>"), false, kept},
        {"a resolution past any double", PropertyList(resolution + "1e400</real></dict>"), false, kept},
        {"a size past 64 bits",
         PropertyList("<key>FileResizeOptions</key><dict><key>Width</key><integer>999999999999999999999999</integer></dict>"),
         false, kept},
        {"a resolution past the range", PropertyList(resolution + "1e300</real></dict>"), true,
         [](const BatchSettings& s) { return s.FileResize.Resolution == 9999.0; }},
        {"unknown naming elements",
         PropertyList("<key>FileNaming</key><array>" + NamingEntry(99, "a") + NamingEntry(-5, "b") +
                      "<dict><key>NamingText</key><string>c</string></dict><integer>3</integer><array/></array>"),
         true,
         [](const BatchSettings& s) {
             // Types 99 and -5 and a dictionary with no type are read as text elements; the
             // integer and the empty array in the list are skipped.
             return NamingOf(s) == std::vector<std::pair<int32_t, std::string>>{{2, "a"}, {2, "b"}, {2, "c"}};
         }},
        {"a serial number of 20 digits", PropertyList("<key>FileNaming</key><array>" + NamingEntry(3, std::string(20, '9')) +
                                                      NamingEntry(3, "12345678") + NamingEntry(3, "12a") + "</array>"),
         true,
         [](const BatchSettings& s) {
             // Twenty nines and "12a" are no serial number that can be held, so their texts are
             // cleared and counted as two set aside; eight digits are kept.
             return NamingOf(s) == std::vector<std::pair<int32_t, std::string>>{{3, ""}, {3, "12345678"}, {3, ""}};
         },
         2},
        {"a thousand naming rows", PropertyList(thousandRows), true,
         [](const BatchSettings& s) { return s.CountBatchNamings() == BatchSettings::kMaxNamingElements; }},
        {"a profile to convert to without a name",
         PropertyList("<key>SourceType</key><integer>1</integer><key>FileProfileOptions</key><dict><key>ProfileConvert</key>"
                      "<true/></dict>"),
         true, [](const BatchSettings& s) { return s.FileResize.ProfileName.empty(); }},
    };
    for (const Case& c : cases) {
        BatchSettings settings;
        settings.SourceFolder = "kept";
        BatchSettings::LoadNotes notes;
        notes.serialsSetAside = 99;  // a failed load leaves the notes as they were
        EXPECT_EQ(settings.Load(c.bytes, &notes), c.loads) << c.what;
        // A load that succeeds sets the count to what it set aside; a refused load leaves the 99
        // put there.
        EXPECT_EQ(notes.serialsSetAside, c.loads ? c.serialsSetAside : 99u) << c.what;
        EXPECT_TRUE(c.check(settings)) << c.what;
        std::vector<uint8_t> stored;
        // Whatever reading accepts, with every field held to its range, can be saved again.
        EXPECT_TRUE(settings.Save(stored)) << c.what << ": what was read has a stored form";
    }
}
