// The settings of one run of the outside batch runner: the frame stack to apply, where the images
// come from and go to, how the output files are named, their type, quality, size and colour
// profile, an additional JPEG copy and a watermark. The runner makes a job (BatchJob) that holds
// one record, hands its address to the filter through the scripting descriptor ('FbsT'), lets the
// user edit the record in the batch dialog and processes the images itself once the preview dialog
// has closed. The record stores itself as an XML property list (batch presets, ".qvq", and the
// last-used file). Every string in it is UTF-8.
//
// Reading and writing the stored form are functions of bytes alone (BatchSettings.cpp); the
// last-used file, which needs the file system, is in BatchSettings.Win.cpp.
#pragma once

#include <cstddef>
#include <string_view>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class BatchSettings {
public:
    // The ranges the runner relies on.
    static constexpr int32_t kMaxPixels = 30000;
    static constexpr int32_t kMaxPercent = 1600;
    static constexpr double kMinResolution = 1.0;
    static constexpr double kMaxResolution = 9999.0;
    static constexpr int32_t kMaxJpegQuality = 12;
    // The longest string a stored file may hold; a longer one is left out, so that the field keeps
    // its default and validation names it, rather than a cut path naming another folder.
    static constexpr size_t kMaxStoredStringBytes = 32 * 1024;
    // The dialog shows at most this many naming elements, and a file holding more keeps the first.
    static constexpr size_t kMaxNamingElements = 6;
    // A serial number is typed as at most this many digits; a stored one that is not leaves its
    // text empty, and the load says so (LoadNotes), rather than number files from a value no user
    // chose.
    static constexpr size_t kMaxSerialDigits = 8;

    // StackType.
    static constexpr int32_t kStackCurrent = 0;
    static constexpr int32_t kStackNone = 1;
    static constexpr int32_t kStackSeparator = 2;
    static constexpr int32_t kStackRandomizer = 3;
    static constexpr int32_t kStackPreset = 4;

    enum SourceKind : int32_t { kSourceFolder = 0, kSourceOpenFiles = 1 };
    enum DstType : int32_t { kDestinationFolder = 0, kDestinationSaveAndClose = 1 };
    enum FileType : int32_t { kSameAsSource = 0, kPsd = 1, kTiff = 2, kJpeg = 3 };
    enum WatermarkPosition : int32_t { kTopLeft = 0, kTopRight = 1, kCenter = 2, kBottomLeft = 3, kBottomRight = 4 };

    struct ResizeOptions {
        enum SizeUnit : int32_t { kPercent = 0, kPixels = 1, kInches = 2, kCm = 3 };
        enum ResolutionUnit : int32_t { kPixelsPerInch = 0, kPixelsPerCm = 1 };

        bool ResizeToFit = false;
        int32_t Width = 0;
        int32_t Height = 0;
        int32_t Percent = 100;
        int32_t SizeUnit = kPercent;
        double Resolution = 72.0;
        int32_t ResolutionUnit = kPixelsPerInch;
        bool ProfileConvert = false;
        bool ProfileEmbed = true;
        std::string ProfileName;

        // Width and height in the current unit (Percent gives the shared percentage).
        double GetWidth() const { return Get(Width); }
        double GetHeight() const { return Get(Height); }
        // Store a value given in the current unit. True when it had to be clamped to the range, and
        // then the clamped value, in the unit, is written back into value. A value that is not a
        // number changes nothing and answers false; a unit outside the four changes nothing.
        bool SetWidth(double& value) { return Set(Width, value); }
        bool SetHeight(double& value) { return Set(Height, value); }
        // The resolution in the current resolution unit.
        double GetResolution() const;
        // Stores the resolution given in the current resolution unit, clamped to 1..9999 pixels per
        // inch; with a physical size unit (inches, cm) the pixels are rescaled first so that the
        // physical size stays, and held to 0..30000 pixels. True when the value was clamped, which is
        // then written back. A value that is not a number changes nothing.
        bool SetResolution(double& value);

    private:
        double Get(int32_t pixels) const;
        bool Set(int32_t& pixels, double& value);
    };

    class BatchNaming {
    public:
        enum BatchNamingType : int32_t { kCurrentName = 0, kCurrentNameAndExtension = 1, kText = 2, kSerialNumber = 3, kDate = 4 };

        explicit BatchNaming(BatchSettings* owner) : owner_(owner) {}
        BatchSettings* Owner() const { return owner_; }
        // Sets the type; a different one resets the text to what that type starts with.
        void SetType(int32_t type);
        // Whether the user types this element's text (Text, Serial Number).
        bool EnableEdit() const { return NamingType == kText || NamingType == kSerialNumber; }

        int32_t NamingType = kText;
        std::string NamingText;

    private:
        friend class BatchSettings;
        BatchSettings* owner_;
    };

    // The defaults; the date text is today's, in local time.
    BatchSettings();
    // Copies every field; the copied naming elements belong to the new record.
    BatchSettings(const BatchSettings& other);
    BatchSettings& operator=(const BatchSettings& other);
    ~BatchSettings();

    // 0 when the settings can run, else the number 1..10 of the first rule they break; its message
    // is string kValidationCaption + that number.
    int Validate() const;
    static constexpr int kValidationCaption = 37100;  // "Incomplete Batch Settings"
    static constexpr int kUserGuideAddress = 37111;

    size_t CountBatchNamings() const { return naming_.size(); }
    BatchNaming* GetBatchNamingAt(size_t index) const;
    // A new Text element with an empty text before the element at index (at the end for an index
    // at or past it).
    BatchNaming* InsertBatchNamingAt(size_t index);
    void DeleteBatchNamingAt(size_t index);

    // A file name rewritten through the naming list (no extension added).
    std::string RewriteFileName(std::string_view fileName) const;
    // The sample name with its extension, rewritten: the dialog's example line.
    void GetSampleFileName(std::string& name) const { name = RewriteFileName(SampleNameWithExtension); }

    // The stored form, an XML property list. False when it cannot be made (a string that is not
    // UTF-8 among them).
    bool Save(std::vector<uint8_t>& bytes) const;
    // What a load could not take as it was stored, for the dialog to tell the user: the serial
    // numbers that were no serial number (not digits, or more than kMaxSerialDigits), whose fields
    // it left empty.
    struct LoadNotes {
        size_t serialsSetAside = 0;
    };
    // Replaces the record by the settings of a stored form: fields it lacks take their defaults,
    // the date text and the sample names stay. False, with the record unchanged, for bytes that are
    // no property list with a dictionary at its root. notes, when given, learns what was set aside.
    bool Load(std::span<const uint8_t> bytes, LoadNotes* notes = nullptr);

    // The last-used file, "QVBatchLastUsed.qvq" in the application-data folder.
    static std::string LastUsedPath();
    bool SaveLastUsed() const;
    bool LoadLastUsed(LoadNotes* notes = nullptr);
    // Both with the file named (the tests' own folders).
    bool SaveTo(const std::string& path) const;
    bool LoadFrom(const std::string& path, LoadNotes* notes = nullptr);
    // The largest stored file either reads, the dialog's Load... as the last-used file.
    static constexpr size_t kMaxFileBytes = 65536;

    // The stack type to hand to the runner: a preset's row number (above 4) is a preset, a negative
    // value or the separator the current stack.
    int32_t NormalisedStackType() const;

    int32_t StackType = kStackCurrent;
    std::string StackPresetName;
    int32_t SourceType = kSourceFolder;
    std::string SourceFolder;
    bool SourceIncludeSubfolders = false;
    int32_t DestinationType = kDestinationFolder;
    std::string DestinationFolder;
    bool DestinationMatchSubfolders = false;

    // Where the naming list lies in the record, for the check of a record handed in from outside,
    // which reads the list's pointers before it trusts them.
    static size_t NamingListOffset();

private:
    std::vector<std::unique_ptr<BatchNaming>> naming_;

public:
    int32_t FileType = kSameAsSource;
    int32_t FileJpegQuality = 10;
    int32_t FileTiffLZW = 0;
    bool FileFlattenLeyers = false;
    ResizeOptions FileResize;
    bool JpegSaveAdditional = false;
    int32_t JpegJpegQuality = 10;
    ResizeOptions JpegResize;
    bool WatermarkEnabled = false;
    bool WatermarkJpegOnly = false;
    int32_t WatermarkPostion = kCenter;
    std::string WatermarkFile;
    std::string DateText;
    std::string SampleCurrentName;
    std::string SampleNameWithExtension;

private:
    void ResetNaming();
};

// The batch runner's job as the filter sees it: the runner owns it and passes its address. The
// first eight bytes are the runner's; the run flag, the settings and the copy of the parameter
// block follow at the places the runner reads them, whatever the record's own size.
struct BatchJob {
    static constexpr size_t kSettingsSpace = 560;

    BatchJob() : settings() {}
    ~BatchJob() { settings.~BatchSettings(); }
    BatchJob(const BatchJob&) = delete;
    BatchJob& operator=(const BatchJob&) = delete;

    uint8_t runnerHeader[8] = {};
    uint8_t runRequested = 0;
    uint8_t reserved[7] = {};
    union {
        BatchSettings settings;
        uint8_t settingsSpace[kSettingsSpace];
    };
    uint8_t* parameterCopy = nullptr;
    uint64_t parameterCopyLength = 0;
};

namespace BatchJobLayout {
inline constexpr size_t kRunRequested = 8;
inline constexpr size_t kSettings = 16;
inline constexpr size_t kParameterCopy = 576;
inline constexpr size_t kParameterCopyLength = 584;
}  // namespace BatchJobLayout

// The runner reads the job at these places: a change of the record that moves them fails the build.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(sizeof(BatchSettings) <= BatchJob::kSettingsSpace, "the settings must fit before the copy's pointer");
static_assert(offsetof(BatchJob, runRequested) == BatchJobLayout::kRunRequested);
static_assert(offsetof(BatchJob, settings) == BatchJobLayout::kSettings);
static_assert(offsetof(BatchJob, parameterCopy) == BatchJobLayout::kParameterCopy);
static_assert(offsetof(BatchJob, parameterCopyLength) == BatchJobLayout::kParameterCopyLength);
inline size_t BatchSettings::NamingListOffset() { return offsetof(BatchSettings, naming_); }
#pragma GCC diagnostic pop
