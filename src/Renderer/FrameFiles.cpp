// Frame files: a frame is one image file, or a set of three files that share a base name (a colour
// image and two masks). Loading decodes them into a layer's run-time state in the layouts the
// renderer reads and measures the values its images take beyond their bounds; copying takes a
// frame's files, companions included, into another folder.
#include <windows.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <new>
#include <string>

#include "Errors.h"
#include "AlertIds.h"
#include "File.h"
#include "FrameFileCopy.h"
#include "ImageFile.h"
#include "ImageModes.h"
#include "LayerState.h"
#include "PreviewOwner.h"
#include "Quorvel.h"
#include "StringIds.h"
#include "ThreePartFrame.h"
#include "Utf.h"
#include "VantrelFileUtils.h"

namespace {

constexpr ErrorCode kFrameMemoryAlert = AlertIds::kFrameMemory;  // "... The frame needs more memory than the host gives ..."
constexpr ErrorCode kFrameFileAlert = AlertIds::kFrameFile;      // "... The disk, CD, or server may be off-line, ..."
constexpr ErrorCode kFrameUnreadableAlert = AlertIds::kFrameUnreadable;  // "... "^0." ^1 The image is left as it was."

bool gFrameAlertsSilenced = false;

// A frame's files: the main file and, for a three-file frame, its two companions (each the main
// file's full path with the last character replaced).
struct FrameSet {
    uint32_t kind = LayerState::kSingleImage;
    std::string main;
    std::string first;   // the inner mask: .FRI, .JP2
    std::string second;  // the outer mask: .FRO, .JP1

    int FileCount() const { return kind == LayerState::kThreePart ? 3 : 1; }
    const std::string& Path(int i) const { return i == 0 ? main : i == 1 ? first : second; }
};

std::string WithLastCharacter(const std::string& path, char last) {
    std::string companion = path;
    if (!companion.empty()) companion.back() = last;
    return companion;
}

// A file's name as the user is shown it: a companion's character, made from the main file's name,
// takes the case of the character before it ("Carved.FRi" shows as "Carved.FRI", as the files of a
// set are written).
std::string ShownName(const std::string& path) {
    std::string name = path.substr(FileSpec::NameOffset(path));
    if (name.size() >= 2) {
        const char before = name[name.size() - 2];
        char& last = name.back();
        if (before >= 'A' && before <= 'Z' && last >= 'a' && last <= 'z') last = static_cast<char>(last - 'a' + 'A');
    }
    return name;
}

bool Exists(const std::string& path) {
    File file(FileSpec::FromPath(path), 0);
    return file.VerifyExists() == 0;
}

bool IsOfType(uint32_t typeCode, const std::string& path, uint32_t code) {
    return (typeCode & FileTypeList::kCodeMask) == code || FileSpec::ExtensionCode(path) == code;
}

// Which files make the frame its file spec names: .FRR with .FRI and .FRO; .JPG with .JP2 and .JP1 when
// both are there and no .JP3 is; anything else alone. A resource item and a spec of a kind this
// system does not know name no file on disk (20002); a relative file spec is made absolute against
// the frame library, and a path that does not fit a file spec then (or once read in UTF-8) is
// -108.
ErrorCode DecideFrameSet(const FileSpec& spec, uint32_t typeCode, FrameSet& set) {
    const FileSpec::Kind kind = spec.GetKind();
    if (kind == FileSpec::Kind::Resource || kind == FileSpec::Kind::Unknown) return Err::FileIO;
    FileSpec absolute = spec;
    if (const ErrorCode error = absolute.ToAbsolute(FrameLibraryFolder())) return error;
    set = FrameSet{};
    set.main = absolute.Text();
    if (set.main.empty()) return Err::FileMissing;
    if (set.main.size() >= FileSpec::kSize) return Err::MemoryFull;
    if (IsOfType(typeCode, set.main, '.FRR')) {
        set.kind = LayerState::kThreePart;
        set.first = WithLastCharacter(set.main, 'i');
        set.second = WithLastCharacter(set.main, 'o');
    } else if (IsOfType(typeCode, set.main, '.JPG')) {
        const std::string first = WithLastCharacter(set.main, '2'), second = WithLastCharacter(set.main, '1');
        if (Exists(first) && Exists(second) && !Exists(WithLastCharacter(set.main, '3'))) {
            set.kind = LayerState::kThreePart;
            set.first = first;
            set.second = second;
        }
    }
    return 0;
}

// The mode frame images are decoded in for the host: its document mode's 8-bit form (frame images
// are 8-bit), RGB without a document.
int16_t HostImageMode(const ColourContext& host) {
    const ImageModeInfo* mode = host.documentMode >= 0 ? FindImageMode(host.documentMode) : nullptr;
    return mode ? mode->eightBitMode : static_cast<int16_t>(ImageInfo::kModeRGB);
}

// The host's mode and its planes: 17404 for a mode that has no colour planes to decode into.
ErrorCode HostLayout(const ColourContext& host, const ImageInfo& image, ImageInfo& wanted) {
    const int16_t mode = HostImageMode(host);
    const int16_t planes = ColourPlanesOfMode(mode);
    if (planes <= 0) return Err::ImageNotDecodable;
    wanted = LayoutIn(image, static_cast<uint16_t>(mode), static_cast<uint16_t>(planes));
    return 0;
}

// Allocates buffer for the file's wanted layout (its record) and decodes the image into it.
ErrorCode DecodeInto(const ColourContext& host, ImageFile& file, BufferRecord& buffer, bool quiet) {
    const ImageInfo& wanted = file.Info();
    const int64_t bytes = int64_t{wanted.bytesPerRow} * wanted.Height();
    if (bytes <= 0) return Err::ImageNotParsable;
    if (const ErrorCode error = buffer.Allocate(bytes)) return error;
    const LockedBuffer pixels(buffer);
    if (!pixels) return Err::MemoryFull;
    return ReadJpegPixels(file, pixels.As<uint8_t>(), nullptr, kMainImage, quiet, host.services);
}

// ---- Why a load failed

// What went wrong, beyond the code: which of the frame's files (0 the main file, 1 and 2 a set's
// companions) and what is wrong with it, so that the user is told of the file that is there and
// at fault, not sent looking for one that is not missing.
struct LoadFailure {
    enum class Kind {
        kNone,          // memory, or a path that names no file the loader can open: the code says it
        kFile,          // the file's fault (ImageFault)
        kSizesDiffer,   // a set's companion that does not cover the colour image
    };
    Kind kind = Kind::kNone;
    ImageFault fault = ImageFault::kNone;
    int member = 0;
};

// The reason told in the unreadable frame's alert, "%s" standing for the file at fault.
int ReasonText(const LoadFailure& failure) {
    if (failure.kind == LoadFailure::Kind::kSizesDiffer) return StringIds::kFrameSizesDifferText;
    switch (failure.fault) {
    case ImageFault::kMissing: return StringIds::kFrameMemberMissingText;
    case ImageFault::kNotAFile: return StringIds::kFrameNotAFileText;
    case ImageFault::kLocked: return StringIds::kFrameLockedText;
    case ImageFault::kTooLarge: return StringIds::kFrameTooLargeText;
    case ImageFault::kEmpty: return StringIds::kFrameEmptyText;
    case ImageFault::kNoImage: return StringIds::kFrameOtherKindText;
    case ImageFault::kUnsupported: return StringIds::kFrameUnsupportedText;
    case ImageFault::kUnreadable: return StringIds::kFrameUnreadableText;
    case ImageFault::kDamaged:
    case ImageFault::kNone: break;
    }
    return StringIds::kFrameDamagedText;
}

// Notes the file's fault as the load's, when the read failed for a reason of the file's.
ErrorCode FailedRead(ErrorCode error, const ImageFile& file, int member, LoadFailure& failure) {
    if (error && file.Fault() != ImageFault::kNone) failure = {LoadFailure::Kind::kFile, file.Fault(), member};
    return error;
}

// ---- The load

void ForgetImages(LayerState& state) {
    for (auto buffer = state.imageBuffers.rbegin(); buffer != state.imageBuffers.rend(); ++buffer) buffer->Free();
    state.imagePlanes = 0;
    state.imageBounds = {};
}

ErrorCode LoadSingleImage(const ColourContext& host, bool inHostMode, ImageFile& file, LayerState& state, bool quiet,
                          LoadFailure& failure) {
    const ImageInfo image = file.Info();
    ImageInfo wanted = image;
    if (!inHostMode) {
        wanted = GreyLayout(image);
    } else if (!quiet) {
        if (const ErrorCode error = HostLayout(host, image, wanted)) return error;
    }
    file.SetInfo(wanted);
    if (const ErrorCode error = DecodeInto(host, file, state.imageBuffers[LayerState::kFrameImage], quiet))
        return FailedRead(error, file, 0, failure);
    state.frameInfo = wanted;
    state.imagePlanes = wanted.planes;
    state.imageBounds = wanted.bounds;
    if (!inHostMode) {
        const LockedBuffer pixels(state.imageBuffers[LayerState::kFrameImage]);
        state.imagePolarity = BorderMean(pixels.As<uint8_t>(), wanted, 0);
    }
    return 0;
}

ErrorCode LoadThreePartImage(const ColourContext& host, bool inHostMode, std::array<ImageFile, 3>& files,
                             LayerState& state, bool quiet, LoadFailure& failure) {
    const ImageInfo colour = files[0].Info();
    for (const int member : {1, 2}) {
        if (MaskCoversImage(colour, files[member].Info())) continue;
        failure = {LoadFailure::Kind::kSizesDiffer, ImageFault::kNone, member};
        return Err::ImageNotParsable;
    }
    ImageInfo colourWanted = colour;
    if (!quiet) {
        if (const ErrorCode error = HostLayout(host, colour, colourWanted)) return error;
    }
    files[0].SetInfo(colourWanted);
    files[1].SetInfo(GreyLayout(files[1].Info()));
    files[2].SetInfo(GreyLayout(files[2].Info()));
    constexpr int kBufferOf[3] = {LayerState::kColourImage, LayerState::kInnerMask, LayerState::kOuterMask};
    for (int i = 0; i < 3; ++i) {
        if (const ErrorCode error = DecodeInto(host, files[i], state.imageBuffers[kBufferOf[i]], quiet))
            return FailedRead(error, files[i], i, failure);
        state.partInfo[i] = files[i].Info();
    }
    const ImageInfo coverage = GreyLayout(colour);
    const int64_t pixels = int64_t{coverage.bytesPerRow} * coverage.Height();
    BufferRecord& frame = state.imageBuffers[LayerState::kFrameImage];
    if (const ErrorCode error = frame.Allocate(pixels)) return error;
    {
        const LockedBuffer inner(state.imageBuffers[LayerState::kInnerMask]);
        const LockedBuffer outer(state.imageBuffers[LayerState::kOuterMask]);
        const LockedBuffer out(frame);
        if (!inner || !outer || !out) return Err::MemoryFull;
        FillCoverage(inner.As<uint8_t>(), outer.As<uint8_t>(), out.As<uint8_t>(), pixels);
    }
    state.frameInfo = coverage;
    state.imagePlanes = 1;
    state.imageBounds = coverage.bounds;
    state.colourPlanes = colourWanted.planes;
    if (!inHostMode) {
        state.imagePolarity = LayerState::kNoBorderValue;
        state.innerFill = LayerState::kNoBorderValue;
        state.outerFill = 0;
        const LockedBuffer pixels(state.imageBuffers[LayerState::kColourImage]);
        const int planes = std::min<int>(colourWanted.planes, static_cast<int>(state.colourFill.size()));
        for (int p = 0; p < planes; ++p) state.colourFill[p] = BorderMean(pixels.As<uint8_t>(), colourWanted, p);
    }
    return 0;
}

// pathRefused tells a failure of the path itself (which names no file the loader can open) from
// one of the files it names; failure says which file is at fault and how.
ErrorCode LoadFrame(const ColourContext& host, bool inHostMode, const FileSpec& spec, uint32_t typeCode,
                    LayerState& state, bool quiet, FrameSet& set, bool& pathRefused, LoadFailure& failure) {
    const ErrorCode decided = DecideFrameSet(spec, typeCode, set);
    ForgetImages(state);
    state.ForgetFrame();
    // The state is the frame's from here on: a shape it held is no longer its picture.
    state.shapeTest = {};
    state.shapeRecord = {};
    state.sourceKind = set.kind;
    state.framePath = spec;
    pathRefused = decided != 0;
    if (decided) return decided;

    std::array<ImageFile, 3> files;
    for (int i = 0; i < set.FileCount(); ++i) {
        files[i].SetSpec(FileSpec::FromPath(set.Path(i)));
        // The main file's type is the caller's; the companions go by their names.
        if (i == 0) files[i].SetTypeCode(typeCode & FileTypeList::kCodeMask);
        const PathStanding standing = files[i].WhatStands();
        if (standing == PathStanding::kFolder || standing == PathStanding::kDevice) {
            failure = {LoadFailure::Kind::kFile, ImageFault::kNotAFile, i};
            return Err::FileNotOpenable;
        }
        // A main file that is not there is the frame that moved; a companion that is not there
        // is a set that lacks a file.
        if (const ErrorCode error = files[i].VerifyExists()) {
            if (i > 0) failure = {LoadFailure::Kind::kFile, ImageFault::kMissing, i};
            return error;
        }
    }
    for (int i = 0; i < set.FileCount(); ++i) {
        if (const ErrorCode error = files[i].ReadImageInfo(nullptr)) {
            // The main file gone between the look and the read is still the frame that moved.
            if (i == 0 && files[i].Fault() == ImageFault::kMissing) return error;
            return FailedRead(error, files[i], i, failure);
        }
    }
    return set.kind == LayerState::kThreePart ? LoadThreePartImage(host, inHostMode, files, state, quiet, failure)
                                              : LoadSingleImage(host, inHostMode, files[0], state, quiet, failure);
}

// What is wrong with the file at fault, named (of a set, the one of the three); empty when the
// failure is no fault of a file that is there.
std::string FailureReason(const LoadFailure& failure, const std::string& name, const FrameSet& set) {
    if (failure.kind == LoadFailure::Kind::kNone) return {};
    char text[512];
    if (!LoadResourceString(ReasonText(failure), text, sizeof text)) text[0] = '\0';
    std::string reason = text;
    // The name goes in last, so that a name holding "%s" of its own shows as it is.
    if (const size_t at = reason.find("%s"); at != std::string::npos)
        reason.replace(at, 2, failure.member == 0 ? name : ShownName(set.Path(failure.member)));
    return reason;
}

// The memory alert is for a frame too large to load. A file that is there but cannot be read is
// named with what is wrong with it (for a set, the file of the three at fault); a frame whose file
// is not there, or a path the loader cannot use, whatever its code, is the file's alert: the user
// has a file to find, not memory to free. One alert a failure.
void ShowFrameAlert(const FileSpec& spec, ErrorCode error, bool pathRefused, const LoadFailure& failure,
                    const FrameSet& set, PreviewOwner* dialog) {
    const bool memory = error == Err::MemoryFull && !pathRefused && failure.kind == LoadFailure::Kind::kNone;
    if (!memory && gFrameAlertsSilenced) return;
    std::string name;
    spec.GetName(name);
    int16_t alert = memory ? kFrameMemoryAlert : kFrameFileAlert;
    std::string reason;
    if (!memory && failure.kind != LoadFailure::Kind::kNone) {
        alert = kFrameUnreadableAlert;
        reason = FailureReason(failure, name, set);
    }
    const char* second = reason.empty() ? nullptr : reason.c_str();
    try {
        if (dialog) dialog->AlertOverDialog(alert, name.c_str(), second);
        else RunModalDialog(nullptr, alert, name.c_str(), second);
    } catch (const ErrorCodeException&) {
        // An alert that cannot be shown changes nothing about the load's result.
    }
}

}  // namespace

void Quorvel::SilenceFrameAlerts(bool silenced) { gFrameAlertsSilenced = silenced; }

bool Quorvel::NamesThreePartFrame(const FileSpec& spec) {
    FrameSet set;
    return DecideFrameSet(spec, 0, set) == Err::None && set.kind == LayerState::kThreePart;
}

ErrorCode Quorvel::LoadFrameImage(const ColourContext& host, bool inHostMode, const FileSpec& spec, uint32_t typeCode,
                                  LayerState& state, bool quiet, PreviewOwner* dialog, std::string* reason) {
    ErrorCode error = 0;
    FrameSet set;
    bool pathRefused = false;
    LoadFailure failure;
    try {
        error = LoadFrame(host, inHostMode, spec, typeCode, state, quiet, set, pathRefused, failure);
    } catch (const ErrorCodeException& e) {
        error = e.code;
    } catch (const std::bad_alloc&) {
        error = Err::MemoryFull;
    }
    if (error) {
        if (!quiet) ShowFrameAlert(spec, error, pathRefused, failure, set, dialog);
        if (reason) {
            std::string name;
            spec.GetName(name);
            *reason = FailureReason(failure, name, set);
        }
        // A failed load keeps no pixels: the renderer never draws a part of a frame.
        ForgetImages(state);
        state.loadFailed = true;
        state.loadOutOfMemory = error == Err::MemoryFull && !pathRefused;
    }
    return error;
}

ErrorCode Quorvel::CopyFrameFileSet(const FileSpec& spec, uint32_t typeCode, std::string_view folder,
                                    FileSpec& newPath) {
    if (folder.empty()) return 0;
    FrameFileCopy copy;
    if (const ErrorCode error = copy.Make(spec, typeCode, folder)) {
        // The system's error number, as the copy met it; one beyond the 16-bit codes reads as a
        // failure all the same.
        if (error == Err::FileWriteFailed && copy.SystemError() != 0)
            return static_cast<ErrorCode>(std::min<uint32_t>(copy.SystemError(), Err::GenericFailure));
        return error;
    }
    newPath = FileSpec::FromPath(copy.MainPath());
    if (newPath.IsEmpty()) return Err::MemoryFull;
    copy.Keep();
    return 0;
}

// ---- FrameFileCopy

namespace {

// The last characters that name a frame's companions beside its main file (a .FRR's .FRI and
// .FRO, a .JPG's .JP1, .JP2 and the .JP3 that makes it a single image), and the extensions of the
// companions a removal of the frame takes along.
constexpr char kCompanionLetters[] = {'i', 'o', '1', '2', '3'};
constexpr const char* kRemovedCompanions[] = {"frr", "fri", "fro"};

bool Holds(const std::string& path) { return GetFileAttributesW(Utf8ToUtf16(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

// Only what can be a frame is copied, refused as the loader refuses it: a folder or a device under
// a frame's name (a device copies for as long as it gives bytes, for ever for some, into the
// library's folder) is 19006, a file too large for any frame 17401.
ErrorCode RefusedAsFrameFile(const std::string& path) {
    const PathStanding standing = WhatStandsAt(path);
    if (standing == PathStanding::kFolder || standing == PathStanding::kDevice) return Err::FileNotOpenable;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (GetFileAttributesExW(Utf8ToUtf16(path).c_str(), GetFileExInfoStandard, &data) &&
        ((uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow) > uint64_t{INT32_MAX})
        return Err::ImageNotParsable;
    return 0;
}

bool NameTaken(uint32_t error) { return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS; }

// The candidate main file number n (from 1) for a frame named name in folder: "Name.ext", then
// "Name (n).ext".
std::string CandidateName(std::string_view folder, const std::string& name, int n) {
    if (n == 1) return FileSpec::JoinPath(folder, name);
    const size_t dot = FileSpec::ExtensionOffset(name);
    return FileSpec::JoinPath(folder, name.substr(0, dot) + " (" + std::to_string(n) + ")" + name.substr(dot));
}

}  // namespace

std::string FrameFileCopy::FinalNameOf(const std::string& marked) {
    const std::wstring wide = Utf8ToUtf16(marked), mark = Utf8ToUtf16(std::string(kUnfinishedMark));
    if (wide.size() <= mark.size()) return {};
    const std::wstring ending = wide.substr(wide.size() - mark.size());
    if (CompareStringOrdinal(ending.c_str(), static_cast<int>(ending.size()), mark.c_str(), static_cast<int>(mark.size()),
                             TRUE) != CSTR_EQUAL)
        return {};
    return Utf16ToUtf8(wide.substr(0, wide.size() - mark.size()));
}

FrameFileCopy::~FrameFileCopy() { Remove(); }

void FrameFileCopy::Release() noexcept { holds_.clear(); }

uint32_t FrameFileCopy::Keep() noexcept {
    if (kept_) return 0;
    if (!marked_) {
        kept_ = true;
        return 0;
    }
    try {
        std::vector<std::string> finals;
        finals.reserve(files_.size());
        for (const std::string& file : files_) finals.push_back(FinalNameOf(file));
        // Through the handles that made the files: no one else can take one between its copy and
        // its name, and a name taken meanwhile is never written over.
        size_t renamed = 0;
        uint32_t error = 0;
        while (renamed < files_.size()) {
            error = FileSpec::RenameOpenFile(holds_[renamed].Get(), finals[renamed]);
            if (error != 0) break;
            ++renamed;
        }
        if (error != 0) {
            // The copy goes back to what it was: a set is the library's whole or not at all.
            for (size_t i = 0; i < renamed; ++i) FileSpec::RenameOpenFile(holds_[i].Get(), files_[i]);
            return error;
        }
        files_.swap(finals);
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;  // no memory for a name: nothing was renamed
    }
    kept_ = true;
    Release();
    return 0;
}

void FrameFileCopy::LeaveForNextOpening() noexcept {
    kept_ = true;
    Release();
}

void FrameFileCopy::Remove() noexcept {
    if (kept_) return;
    // The main file first: a set without it is no frame any reader takes for one. A held file goes
    // through its handle, whatever name it has come to; one the system would not mark, by its name.
    for (size_t i = files_.size(); i-- > 0;) {
        const bool held = i < holds_.size() && holds_[i];
        const bool marked = held && RemoveWhenClosed(holds_[i].Get());
        if (held) holds_[i].Reset();
        if (!marked) DeleteFileW(Utf8ToUtf16(files_[i]).c_str());
    }
    holds_.clear();
    files_.clear();
    main_.clear();
}

bool FrameFileCopy::NameIsFree(const std::string& mainPath) {
    if (mainPath.empty() || Holds(mainPath)) return false;
    for (const char letter : kCompanionLetters)
        if (Holds(WithLastCharacter(mainPath, letter))) return false;
    const size_t nameAt = FileSpec::NameOffset(mainPath);
    const size_t dot = mainPath.rfind('.');
    if (dot != std::string::npos && dot >= nameAt) {
        const std::string base = mainPath.substr(0, dot + 1);
        for (const char* extension : kRemovedCompanions)
            if (Holds(base + extension)) return false;
    }
    return true;
}

std::vector<std::string> FrameFileCopy::FilesOf(const std::string& mainPath) {
    std::vector<std::string> files;
    FrameSet set;
    if (DecideFrameSet(FileSpec::FromPath(mainPath), 0, set) != 0) return files;
    for (int i = 0; i < set.FileCount(); ++i)
        if (Holds(set.Path(i))) files.push_back(set.Path(i));
    return files;
}

std::vector<std::string> FrameFileCopy::MainFilesFor(const std::string& path) {
    std::vector<std::string> mains = {path};
    if (path.empty()) return mains;
    // A companion's name is the main file's with its own last character (DecideFrameSet).
    switch (std::tolower(static_cast<unsigned char>(path.back()))) {
        case 'i':
        case 'o': mains.push_back(WithLastCharacter(path, 'R')); break;
        case '1':
        case '2': mains.push_back(WithLastCharacter(path, 'G')); break;
        default: break;
    }
    return mains;
}

ErrorCode FrameFileCopy::Make(const FileSpec& spec, uint32_t typeCode, std::string_view folder, const FileCopier& copy) {
    if (!files_.empty() || kept_) return Err::FileWriteFailed;
    systemError_ = 0;
    FrameSet set;
    if (const ErrorCode error = DecideFrameSet(spec, typeCode, set)) return error;
    for (int i = 0; i < set.FileCount(); ++i) {
        if (!Exists(set.Path(i))) return Err::FileMissing;
        if (const ErrorCode refused = RefusedAsFrameFile(set.Path(i))) return refused;
    }
    const std::string name = set.main.substr(FileSpec::NameOffset(set.main));
    // Room for a whole set beforehand: a file once made is always noted, and so removed again.
    files_.reserve(3);
    holds_.reserve(3);
    // The companions first: a main file in the folder means its set is complete.
    constexpr int kCopyOrder[3] = {1, 2, 0};
    for (int n = 1; n <= kMaxNames; ++n) {
        const std::string target = CandidateName(folder, name, n);
        if (target.size() >= FileSpec::kSize) return Err::MemoryFull;
        if (!NameIsFree(target)) continue;
        bool taken = false;
        for (const int i : kCopyOrder) {
            if (i >= set.FileCount()) continue;
            // A companion's name is the main file's with its own last character.
            const std::string& source = set.Path(i);
            std::string destination = i == 0 ? target : WithLastCharacter(target, source.back());
            if (marked_) destination += kUnfinishedMark;
            OwnedFile made;
            const uint32_t failure = copy(source, destination, &made);
            if (failure == 0) {
                files_.push_back(destination);
                if (!marked_) continue;
                // Held from its making on: a file let go before it is held could be taken by
                // another host's clean-up, and the records would name nothing.
                if (made) {
                    holds_.push_back(std::move(made));
                    continue;
                }
                Remove();
                systemError_ = ERROR_INVALID_HANDLE;
                return Err::FileWriteFailed;
            }
            Remove();
            // Taken since it was looked at (another host copying beside this one): the next name.
            if (NameTaken(failure)) {
                taken = true;
                break;
            }
            systemError_ = failure;
            return Err::FileWriteFailed;
        }
        if (taken) continue;
        main_ = target;
        return 0;
    }
    systemError_ = ERROR_FILE_EXISTS;
    return Err::FileWriteFailed;
}

bool FrameFileCopy::MoveTo(const std::string& targetMain) {
    if (main_.empty() || targetMain.size() >= FileSpec::kSize || !NameIsFree(targetMain)) return false;
    for (const std::string& file : files_)
        if (!FinalNameOf(file).empty()) return false;
    std::vector<std::string> moved;
    moved.reserve(files_.size());
    for (const std::string& file : files_) {
        const std::string target = file == main_ ? targetMain : WithLastCharacter(targetMain, file.back());
        // Never over a file: one that took the name meanwhile stays, and the copy keeps its own.
        if (!MoveFileExW(Utf8ToUtf16(file).c_str(), Utf8ToUtf16(target).c_str(), 0)) {
            for (size_t i = 0; i < moved.size(); ++i)
                MoveFileExW(Utf8ToUtf16(moved[i]).c_str(), Utf8ToUtf16(files_[i]).c_str(), 0);
            return false;
        }
        moved.push_back(target);
    }
    files_ = std::move(moved);
    main_ = targetMain;
    return true;
}
