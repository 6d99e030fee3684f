// The batch settings record: its defaults, rules, naming, unit arithmetic and stored form. Nothing
// here touches the system: the stored form goes in and out as bytes.
#include "BatchSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <optional>

#include "VantrelCoreFoundation.h"

namespace {

// Factor between the two resolution units: Resolution is held in pixels per inch, and the
// per-centimetre form is derived from it by this factor.
constexpr double kCmPerInch = 2.54;

// Builds today's local date as six digits: two each for the year, the month and the day, all
// zero-padded. localtime_s and localtime_r fill a caller's struct rather than a shared one.
std::string TodayText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    char text[16] = {};
    std::snprintf(text, sizeof text, "%02d%02d%02d", (local.tm_year + 1900 - 2000) % 100, local.tm_mon + 1, local.tm_mday);
    return text;
}

// A number rounded as the dialog rounds what the user typed, held to [low, high] while still a
// double, so that no value outside an int's range is ever converted. Whether it had to be held.
struct Held {
    int32_t value;
    bool clamped;
};
Held RoundAndHold(double value, int32_t low, int32_t high) {
    const double rounded = std::trunc(value + 0.5);
    if (rounded < low) return {low, true};
    if (rounded > high) return {high, true};
    return {static_cast<int32_t>(rounded), false};
}

// Only the pixel bound matters here; whether it was hit is dropped, since SetResolution rescales
// sizes without telling the caller.
int32_t ClampPixels(double pixels) { return RoundAndHold(pixels, 0, BatchSettings::kMaxPixels).value; }

// ---- Reading the stored form

std::optional<int64_t> ReadInteger(const cf::Dictionary& dictionary, std::string_view key) {
    // Only a stored integer counts: a real or a string under the key gives none, and each caller
    // then falls back to its default.
    const cf::Value* value = dictionary.Find(key);
    if (!value || value->GetType() != cf::Type::Integer) return std::nullopt;
    return value->ToInt64();
}

// An out-of-range choice is not moved to the nearest one: with last 3, a stored 7 or -1 gives the
// fallback, because a neighbouring index would be a different choice.
int32_t ReadChoice(const cf::Dictionary& dictionary, std::string_view key, int32_t last, int32_t fallback) {
    const std::optional<int64_t> value = ReadInteger(dictionary, key);
    if (!value) return fallback;
    return *value < 0 || *value > last ? fallback : static_cast<int32_t>(*value);
}

// Unlike ReadChoice, a number out of range is held to the nearest bound, e.g. a stored Percent of
// -5 reads as 0. The clamp runs in 64 bits, so the narrowing cast cannot overflow.
int32_t ReadClamped(const cf::Dictionary& dictionary, std::string_view key, int32_t low, int32_t high, int32_t fallback) {
    const std::optional<int64_t> value = ReadInteger(dictionary, key);
    if (!value) return fallback;
    return static_cast<int32_t>(std::clamp<int64_t>(*value, low, high));
}

// A stored integer such as 1 is not taken as true; anything but a boolean gives the fallback.
bool ReadFlag(const cf::Dictionary& dictionary, std::string_view key, bool fallback) {
    const cf::Value* value = dictionary.Find(key);
    if (!value || value->GetType() != cf::Type::Boolean) return fallback;
    return value->ToBoolean().value_or(fallback);
}

// A string of at most kMaxStoredStringBytes: a longer one is left out whole, never cut, so the
// field keeps its default (which validation reports) instead of naming another place.
std::string ReadText(const cf::Dictionary& dictionary, std::string_view key) {
    const std::string* text = dictionary.GetString(key);
    if (!text || text->size() > BatchSettings::kMaxStoredStringBytes) return {};
    return *text;
}

// A serial number's text as the dialog lets it be typed: digits only, at most kMaxSerialDigits.
// None for a stored text that is not one.
std::optional<std::string> ReadSerial(const cf::Dictionary& entry) {
    // A missing text reads as an empty serial, not as one to set aside. An empty stored text
    // passes too, since all_of is true on no characters.
    const std::string* stored = entry.GetString("NamingText");
    if (!stored) return std::string();
    const bool digits = std::all_of(stored->begin(), stored->end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits || stored->size() > BatchSettings::kMaxSerialDigits) return std::nullopt;
    return *stored;
}

// A missing dictionary leaves the options as they were, which in Load are the fresh record's
// defaults. Each key present falls back on its own.
void ReadResize(const cf::Dictionary& container, std::string_view key, BatchSettings::ResizeOptions& options) {
    const cf::Dictionary* resize = container.GetDictionary(key);
    if (!resize) return;
    using Options = BatchSettings::ResizeOptions;
    options.ResizeToFit = ReadFlag(*resize, "ResizeToFit", false);
    options.Width = ReadClamped(*resize, "Width", 0, BatchSettings::kMaxPixels, 0);
    options.Height = ReadClamped(*resize, "Height", 0, BatchSettings::kMaxPixels, 0);
    options.Percent = ReadClamped(*resize, "Percent", 0, BatchSettings::kMaxPercent, 100);
    options.SizeUnit = ReadChoice(*resize, "SizeUnit", Options::kCm, Options::kPercent);
    // The resolution may be stored as a real or an integer; a non-finite number is ignored and 72
    // is kept before the clamp.
    double resolution = 72.0;
    if (const cf::Value* value = resize->Find("Resolution");
        value && (value->GetType() == cf::Type::Real || value->GetType() == cf::Type::Integer)) {
        const std::optional<double> number = value->ToDouble();
        if (number && std::isfinite(*number)) resolution = *number;
    }
    options.Resolution = std::clamp(resolution, BatchSettings::kMinResolution, BatchSettings::kMaxResolution);
    // A missing unit means per inch and keeps the stored resolution; only a unit that is present
    // but unknown also resets the resolution.
    const std::optional<int64_t> unit = ReadInteger(*resize, "ResolutionUnit");
    options.ResolutionUnit = Options::kPixelsPerInch;
    if (unit && (*unit == Options::kPixelsPerInch || *unit == Options::kPixelsPerCm)) {
        options.ResolutionUnit = static_cast<int32_t>(*unit);
    } else if (unit) {
        options.Resolution = 72.0;  // a resolution in an unknown unit means nothing
    }
}

// ProfileEmbed defaults to true, the other two to off and empty. A name read as empty while
// ProfileConvert is on makes Validate report the profile code.
void ReadProfile(const cf::Dictionary& container, std::string_view key, BatchSettings::ResizeOptions& options) {
    const cf::Dictionary* profile = container.GetDictionary(key);
    if (!profile) return;
    options.ProfileConvert = ReadFlag(*profile, "ProfileConvert", false);
    options.ProfileEmbed = ReadFlag(*profile, "ProfileEmbed", true);
    options.ProfileName = ReadText(*profile, "ProfileName");
}

// These keys and ProfileDictionary's must match those ReadResize and ReadProfile look for; a key
// renamed in one place only is read back as its default.
cf::Dictionary ResizeDictionary(const BatchSettings::ResizeOptions& options) {
    cf::Dictionary resize;
    resize.SetBoolean("ResizeToFit", options.ResizeToFit);
    resize.SetInteger("Width", options.Width);
    resize.SetInteger("Height", options.Height);
    resize.SetInteger("Percent", options.Percent);
    resize.SetInteger("SizeUnit", options.SizeUnit);
    resize.SetReal("Resolution", options.Resolution);
    resize.SetInteger("ResolutionUnit", options.ResolutionUnit);
    return resize;
}

cf::Dictionary ProfileDictionary(const BatchSettings::ResizeOptions& options) {
    cf::Dictionary profile;
    profile.SetBoolean("ProfileConvert", options.ProfileConvert);
    profile.SetBoolean("ProfileEmbed", options.ProfileEmbed);
    profile.SetString("ProfileName", options.ProfileName);
    return profile;
}

}  // namespace

// ---- Resize options

double BatchSettings::ResizeOptions::Get(int32_t pixels) const {
    // Gives the size in the dialog's unit from a pixel count, using the per-inch resolution. For
    // example, 600 pixels at 300 is 2 inches or 5.08 cm. A resolution of zero or less gives 0
    // rather than a division by it.
    switch (SizeUnit) {
        case kPercent: return Percent;
        case kPixels: return pixels;
        case kInches: return Resolution > 0 ? pixels / Resolution : 0.0;
        case kCm: return Resolution > 0 ? pixels * kCmPerInch / Resolution : 0.0;
        default: return 0.0;
    }
}

// Turns a typed value into pixels, or into Percent for the percent unit, which leaves pixels
// untouched. It returns true only when the value had to be held, and then writes the held value
// back into value for the dialog to show. A non-finite value changes nothing and returns false.
// For example, 2.54 cm at 300 per inch gives 300 pixels.
bool BatchSettings::ResizeOptions::Set(int32_t& pixels, double& value) {
    if (!std::isfinite(value)) return false;
    if (SizeUnit == kPercent) {
        const Held held = RoundAndHold(value, 0, kMaxPercent);
        Percent = held.value;
        if (held.clamped) value = held.value;
        return held.clamped;
    }
    double unrounded = 0;
    switch (SizeUnit) {
        case kPixels: unrounded = value; break;
        case kInches: unrounded = Resolution * value; break;
        case kCm: unrounded = Resolution * value / kCmPerInch; break;
        default: return false;
    }
    const Held held = RoundAndHold(unrounded, 0, kMaxPixels);
    pixels = held.value;
    // The held pixel count is shown again in the user's unit, not in pixels.
    if (held.clamped) value = Get(held.value);
    return held.clamped;
}

// For example, 72 per inch shows as about 28.35 per centimetre.
double BatchSettings::ResizeOptions::GetResolution() const {
    return ResolutionUnit == kPixelsPerCm ? Resolution / kCmPerInch : Resolution;
}

// The value arrives in the displayed unit and is converted to per inch before the clamp.
bool BatchSettings::ResizeOptions::SetResolution(double& value) {
    if (!std::isfinite(value)) return false;
    const double perInch = ResolutionUnit == kPixelsPerCm ? value * kCmPerInch : value;
    const double held = std::clamp(perInch, kMinResolution, kMaxResolution);
    // When the size is physical, Width and Height scale with the new resolution so the printed
    // size stays the same, e.g. 600 pixels at 300 becomes 1200 pixels at 600. This must use the
    // old Resolution, so it comes before the assignment below.
    if ((SizeUnit == kInches || SizeUnit == kCm) && Resolution > 0 && std::isfinite(Resolution)) {
        // The physical size stays: the pixels follow the resolution, within the record's range.
        Width = ClampPixels(Width * held / Resolution);
        Height = ClampPixels(Height * held / Resolution);
    }
    Resolution = held;
    // An exact match means the clamp changed nothing, so value is left as typed; otherwise it is
    // rewritten in the displayed unit.
    if (held == perInch) return false;
    value = GetResolution();
    return true;
}

// ---- Naming

void BatchSettings::BatchNaming::SetType(int32_t type) {
    // Choosing the type already held keeps the element's text, so a typed text survives
    // reselecting its own type. Without an owner, the sample texts are empty.
    if (type == NamingType) return;
    NamingType = type;
    switch (type) {
        case kCurrentName: NamingText = owner_ ? owner_->SampleCurrentName : std::string(); break;
        case kCurrentNameAndExtension: NamingText = owner_ ? owner_->SampleNameWithExtension : std::string(); break;
        case kSerialNumber: NamingText = "0001"; break;
        case kDate: NamingText = owner_ ? owner_->DateText : std::string(); break;
        default: NamingText.clear(); break;
    }
}

// ---- The record

BatchSettings::BatchSettings() : DateText(TodayText()) { ResetNaming(); }

// The members start from their defaults and then take the other's values through the assignment,
// so both paths share one list of fields.
BatchSettings::BatchSettings(const BatchSettings& other) { *this = other; }

// Every field is copied by name: a field added to the record must be added here too, or copies and
// Load, which ends with an assignment, will drop it. The naming elements are rebuilt rather than
// shared, each with this record as its owner.
BatchSettings& BatchSettings::operator=(const BatchSettings& other) {
    if (this == &other) return *this;
    StackType = other.StackType;
    StackPresetName = other.StackPresetName;
    SourceType = other.SourceType;
    SourceFolder = other.SourceFolder;
    SourceIncludeSubfolders = other.SourceIncludeSubfolders;
    DestinationType = other.DestinationType;
    DestinationFolder = other.DestinationFolder;
    DestinationMatchSubfolders = other.DestinationMatchSubfolders;
    // Each copied element belongs to this record, whose sample names its types take.
    std::vector<std::unique_ptr<BatchNaming>> naming;
    naming.reserve(other.naming_.size());
    for (const auto& element : other.naming_) {
        auto copy = std::make_unique<BatchNaming>(this);
        copy->NamingType = element->NamingType;
        copy->NamingText = element->NamingText;
        naming.push_back(std::move(copy));
    }
    naming_ = std::move(naming);
    FileType = other.FileType;
    FileJpegQuality = other.FileJpegQuality;
    FileTiffLZW = other.FileTiffLZW;
    FileFlattenLeyers = other.FileFlattenLeyers;
    FileResize = other.FileResize;
    JpegSaveAdditional = other.JpegSaveAdditional;
    JpegJpegQuality = other.JpegJpegQuality;
    JpegResize = other.JpegResize;
    WatermarkEnabled = other.WatermarkEnabled;
    WatermarkJpegOnly = other.WatermarkJpegOnly;
    WatermarkPostion = other.WatermarkPostion;
    WatermarkFile = other.WatermarkFile;
    DateText = other.DateText;
    SampleCurrentName = other.SampleCurrentName;
    SampleNameWithExtension = other.SampleNameWithExtension;
    return *this;
}

BatchSettings::~BatchSettings() = default;

// Gives the list its two default elements: one of BatchNaming's initial type, then a serial number
// starting at 0001.
void BatchSettings::ResetNaming() {
    naming_.clear();
    InsertBatchNamingAt(0);
    BatchNaming* serial = InsertBatchNamingAt(1);
    serial->NamingType = BatchNaming::kSerialNumber;
    serial->NamingText = "0001";
}

// An index past the end gives null rather than failing.
BatchSettings::BatchNaming* BatchSettings::GetBatchNamingAt(size_t index) const {
    return index < naming_.size() ? naming_[index].get() : nullptr;
}

// An index past the end appends: with two elements, index 9 inserts at 2. The new element is owned
// by naming_ and the returned pointer lives as long as it stays in the list.
BatchSettings::BatchNaming* BatchSettings::InsertBatchNamingAt(size_t index) {
    const auto at = naming_.begin() + static_cast<std::ptrdiff_t>(std::min(index, naming_.size()));
    return naming_.insert(at, std::make_unique<BatchNaming>(this))->get();
}

// An index out of range is ignored; deleting the last element leaves an empty list, which
// RewriteFileName turns into an empty name.
void BatchSettings::DeleteBatchNamingAt(size_t index) {
    if (index < naming_.size()) naming_.erase(naming_.begin() + static_cast<std::ptrdiff_t>(index));
}

// Any row above kStackPreset counts as a preset; a negative row or the separator counts as the
// current stack.
int32_t BatchSettings::NormalisedStackType() const {
    if (StackType > kStackPreset) return kStackPreset;
    if (StackType < 0 || StackType == kStackSeparator) return kStackCurrent;
    return StackType;
}

// Returns 0 when valid or the first failing code: 1 source folder, 2 destination folder, 3 naming
// text, 4 to 6 the file resize, 7 to 9 the JPEG resize, 10 the watermark file. For open files,
// only the watermark is checked.
int BatchSettings::Validate() const {
    if (SourceType != kSourceOpenFiles) {
        if (SourceFolder.empty()) return 1;
        if (DestinationType == kDestinationFolder) {
            if (DestinationFolder.empty()) return 2;
            // Only a text the user types can be missing: the current name and the date are the
            // file's and the day's, whatever the element holds while no file is named.
            for (const auto& element : naming_)
                if (element->EnableEdit() && element->NamingText.empty()) return 3;
        }
        // first is the base code for these options: 0 for size, 1 for resolution, 2 for profile,
        // added to it. For example, JPEG options with Percent 0 give 7, and a missing JPEG profile
        // gives 9.
        const auto check = [](const ResizeOptions& options, int first) {
            if (options.ResizeToFit) {
                const bool sized = options.SizeUnit == ResizeOptions::kPercent ? options.Percent >= 1
                                                                               : options.Width >= 1 && options.Height >= 1;
                if (!sized) return first;
                // Written as a negation so that a resolution that is not a number fails too.
                if (!(options.Resolution > 0)) return first + 1;
            }
            if (options.ProfileConvert && options.ProfileName.empty()) return first + 2;
            return 0;
        };
        if (const int broken = check(FileResize, 4)) return broken;
        if (JpegSaveAdditional)
            if (const int broken = check(JpegResize, 7)) return broken;
    }
    if (WatermarkEnabled && WatermarkFile.empty()) return 10;
    return 0;
}

// The base is the name before its last dot, so "photo.raw.jpg" gives "photo.raw" and a name
// without a dot is used whole. The elements' parts are joined in list order.
std::string BatchSettings::RewriteFileName(std::string_view fileName) const {
    const size_t dot = fileName.rfind('.');
    const std::string_view base = dot == std::string_view::npos ? fileName : fileName.substr(0, dot);
    std::string name;
    for (const auto& element : naming_) {
        switch (element->NamingType) {
            case BatchNaming::kCurrentName: name += base; break;
            case BatchNaming::kCurrentNameAndExtension: name += fileName; break;
            case BatchNaming::kSerialNumber: {
                // The leading digits as a number, printed again to the text's width; a number too
                // large to hold is kept as it was typed.
                const std::string& text = element->NamingText;
                uint64_t number = 0;
                bool overflow = false;
                for (char c : text) {
                    if (c < '0' || c > '9') break;
                    const auto digit = static_cast<uint64_t>(c - '0');
                    // This test keeps number * 10 + digit within uint64_t before it is computed.
                    if (number > (UINT64_MAX - digit) / 10) {
                        overflow = true;
                        break;
                    }
                    number = number * 10 + digit;
                }
                if (overflow) {
                    name += text;
                    break;
                }
                std::string digits = std::to_string(number);
                // The number is zero-padded back to the typed width: "0099" reads as 99 and prints
                // as "0099", and an empty text prints as "0".
                if (digits.size() < text.size()) digits.insert(0, text.size() - digits.size(), '0');
                name += digits;
                break;
            }
            default: name += element->NamingText; break;
        }
    }
    return name;
}

// ---- The stored form

bool BatchSettings::Save(std::vector<uint8_t>& bytes) const {
    cf::Dictionary top;
    // A row above kStackPreset is stored as kStackPreset, the value NormalisedStackType gives it.
    top.SetInteger("StackType", std::min(StackType, kStackPreset));
    top.SetString("StackPresetName", StackPresetName);
    top.SetInteger("SourceType", SourceType);
    top.SetString("SourceFolder", SourceFolder);
    top.SetBoolean("SourceIncludeSubfolders", SourceIncludeSubfolders);
    top.SetInteger("DestinationType", DestinationType);
    top.SetString("DestinationFolder", DestinationFolder);
    top.SetBoolean("DestinationMatchSubfolders", DestinationMatchSubfolders);
    cf::Array naming;
    for (const auto& element : naming_) {
        cf::Dictionary entry;
        entry.SetInteger("NamingType", element->NamingType);
        entry.SetString("NamingText", element->NamingText);
        naming.Append(cf::Value(std::move(entry)));
    }
    top.Set("FileNaming", cf::Value(std::move(naming)));
    top.SetInteger("FileType", FileType);
    top.SetInteger("FileJpegQuality", FileJpegQuality);
    // Stored as a boolean: only the value 1 is true, and Load reads it back as 1 or 0.
    top.SetBoolean("FileTiffLZW", FileTiffLZW == 1);
    top.SetBoolean("FileFlattenLeyers", FileFlattenLeyers);
    top.Set("FileResizeOptions", cf::Value(ResizeDictionary(FileResize)));
    top.Set("FileProfileOptions", cf::Value(ProfileDictionary(FileResize)));
    top.SetBoolean("JpegSaveAdditional", JpegSaveAdditional);
    top.SetInteger("JpegJpegQuality", JpegJpegQuality);
    top.Set("JpegResizeOptions", cf::Value(ResizeDictionary(JpegResize)));
    top.Set("JpegProfileOptions", cf::Value(ProfileDictionary(JpegResize)));
    top.SetBoolean("WatermarkEnabled", WatermarkEnabled);
    top.SetBoolean("WatermarkJpegOnly", WatermarkJpegOnly);
    top.SetInteger("WatermarkPostion", WatermarkPostion);
    top.SetString("WatermarkFile", WatermarkFile);
    // A resolution that is not a number has no stored form: the record cannot be saved as it is.
    if (!std::isfinite(FileResize.Resolution) || !std::isfinite(JpegResize.Resolution)) return false;
    const std::optional<std::string> xml = cf::PropertyList::ToXml(top);
    if (!xml) return false;
    bytes.assign(xml->begin(), xml->end());
    return true;
}

// Reads into a fresh record with defaults and assigns it only at the end, so bytes that do not
// parse to a dictionary leave this record unchanged. Once they do, every key falls back to its
// default, and the load succeeds.
bool BatchSettings::Load(std::span<const uint8_t> bytes, LoadNotes* notes) {
    const std::optional<cf::Value> root = cf::PropertyList::FromXml(bytes);
    const cf::Dictionary* top = root ? root->AsDictionary() : nullptr;
    if (!top) return false;

    BatchSettings fresh;
    // The date and sample names are not stored; they are carried over from this record so that the
    // naming elements show today's values.
    fresh.DateText = DateText;
    fresh.SampleCurrentName = SampleCurrentName;
    fresh.SampleNameWithExtension = SampleNameWithExtension;
    // The separator row is never a choice, and a preset's row number is a preset.
    int32_t stack = ReadChoice(*top, "StackType", kStackPreset, kStackCurrent);
    fresh.StackType = stack == kStackSeparator ? kStackCurrent : stack;
    fresh.StackPresetName = ReadText(*top, "StackPresetName");
    fresh.SourceType = ReadChoice(*top, "SourceType", kSourceOpenFiles, kSourceFolder);
    fresh.SourceFolder = ReadText(*top, "SourceFolder");
    fresh.SourceIncludeSubfolders = ReadFlag(*top, "SourceIncludeSubfolders", false);
    fresh.DestinationType = ReadChoice(*top, "DestinationType", kDestinationSaveAndClose, kDestinationFolder);
    fresh.DestinationFolder = ReadText(*top, "DestinationFolder");
    fresh.DestinationMatchSubfolders = ReadFlag(*top, "DestinationMatchSubfolders", false);

    LoadNotes found;
    if (const cf::Array* naming = top->GetArray("FileNaming")) {
        std::vector<std::unique_ptr<BatchNaming>> read;
        for (const cf::Value& item : *naming) {
            const cf::Dictionary* entry = item.AsDictionary();
            // Entries that are not dictionaries are skipped and do not count toward
            // kMaxNamingElements; entries past that limit are dropped.
            if (!entry) continue;
            if (read.size() == kMaxNamingElements) break;
            auto element = std::make_unique<BatchNaming>(this);
            // A type out of range reads as plain text.
            element->NamingType = ReadChoice(*entry, "NamingType", BatchNaming::kDate, BatchNaming::kText);
            switch (element->NamingType) {
                // The current name and the date take this record's sample texts, never the stored
                // text, which is ignored for these types.
                case BatchNaming::kCurrentName: element->NamingText = SampleCurrentName; break;
                case BatchNaming::kCurrentNameAndExtension: element->NamingText = SampleNameWithExtension; break;
                case BatchNaming::kDate: element->NamingText = DateText; break;
                case BatchNaming::kSerialNumber: {
                    std::optional<std::string> serial = ReadSerial(*entry);
                    if (!serial) ++found.serialsSetAside;
                    element->NamingText = serial.value_or(std::string());
                    break;
                }
                default: element->NamingText = ReadText(*entry, "NamingText"); break;
            }
            read.push_back(std::move(element));
        }
        // An absent or empty list keeps the fresh record's two default elements.
        if (!read.empty()) fresh.naming_ = std::move(read);
    }

    fresh.FileType = ReadChoice(*top, "FileType", kJpeg, kSameAsSource);
    fresh.FileJpegQuality = ReadClamped(*top, "FileJpegQuality", 0, kMaxJpegQuality, 10);
    fresh.FileTiffLZW = ReadFlag(*top, "FileTiffLZW", false) ? 1 : 0;
    fresh.FileFlattenLeyers = ReadFlag(*top, "FileFlattenLeyers", false);
    ReadResize(*top, "FileResizeOptions", fresh.FileResize);
    ReadProfile(*top, "FileProfileOptions", fresh.FileResize);
    fresh.JpegSaveAdditional = ReadFlag(*top, "JpegSaveAdditional", false);
    fresh.JpegJpegQuality = ReadClamped(*top, "JpegJpegQuality", 0, kMaxJpegQuality, 10);
    ReadResize(*top, "JpegResizeOptions", fresh.JpegResize);
    ReadProfile(*top, "JpegProfileOptions", fresh.JpegResize);
    fresh.WatermarkEnabled = ReadFlag(*top, "WatermarkEnabled", false);
    fresh.WatermarkJpegOnly = ReadFlag(*top, "WatermarkJpegOnly", false);
    fresh.WatermarkPostion = ReadChoice(*top, "WatermarkPostion", kBottomRight, kCenter);
    fresh.WatermarkFile = ReadText(*top, "WatermarkFile");
    // The copy makes the elements this record's.
    *this = fresh;
    // The notes are written only on success; serialsSetAside counts serial texts that were not
    // digits or were too long, and those read as empty.
    if (notes) *notes = found;
    return true;
}
