// Frame image files: the files themselves, read through JpegImage.h's plain decoding over a byte
// source that reads the file, with the wait cursor and the host's colour services it needs.
#include "ImageFile.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>

#include "ColorConversion.h"
#include "JpegImage.h"

namespace {

constexpr uint32_t GroupEnd(uint32_t code) { return code | FileTypeList::kGroupEnd; }

}  // namespace

namespace ImageTypeList {
const uint32_t kFrameFiles[] = {'.FRM', '.FRR', '.JPG', '.JPE', '.AFX', 'JFIF', GroupEnd('JPEG'), 0};
const uint32_t kReadableImages[] = {'.FRM', '.FRR', '.FRI', '.FRO', '.JPG', '.JP1',
                                    '.JP2', '.JPE', '.AFX', 'JFIF', GroupEnd('JPEG'), 0};
const uint32_t kJpegImages[] = {'.JPG', '.JPE', GroupEnd('JPEG'), 0};
const uint32_t kContainer[] = {GroupEnd('.AFX'), 0};
}  // namespace ImageTypeList

namespace {

// The busy cursor's period.
constexpr DWORD kBusyCursorInterval = 250;

// Closes a file that the scope opened, unless it is kept open for the pixels.
class OpenedHere {
public:
    explicit OpenedHere(File& file) : file_(file) {}
    OpenedHere(const OpenedHere&) = delete;
    OpenedHere& operator=(const OpenedHere&) = delete;
    ~OpenedHere() {
        if (opened_) file_.Close();
    }
    // Opens the file for reading when it is not open: 0 or the open's error.
    ErrorCode Open() {
        if (file_.IsOpen()) return 0;
        const ErrorCode error = file_.Open("r");
        opened_ = error == 0;
        return error;
    }
    void Keep() { opened_ = false; }

private:
    File& file_;
    bool opened_ = false;
};

bool IsContainer(const File& file) { return FileSpec::TypeIndex(file, ImageTypeList::kContainer) != 0; }

// Files are read at 32-bit signed offsets: no image file reaches this far.
constexpr int64_t kMaxImageFileBytes = INT32_MAX;

// Opens the image file for a read (when it is not open) and looks at what was opened: a device
// stands where a file should (19006), and a file too large to be read (17401) is refused before a
// byte is read. Each failure is told in the file's fault.
ErrorCode OpenImage(ImageFile& file, OpenedHere& opened) {
    if (const ErrorCode error = opened.Open()) {
        const PathStanding standing = file.WhatStands();
        file.SetFault(standing == PathStanding::kFolder || standing == PathStanding::kDevice ? ImageFault::kNotAFile
                      : error == Err::FileMissing                                               ? ImageFault::kMissing
                                                                                                : ImageFault::kLocked);
        return error;
    }
    if (!file.OnDisk()) {
        file.SetFault(ImageFault::kNotAFile);
        return Err::FileNotOpenable;
    }
    const int64_t size = file.SizeInBytes();
    if (size < 0 || size > kMaxImageFileBytes) {
        file.SetFault(size < 0 ? ImageFault::kUnreadable : ImageFault::kTooLarge);
        return Err::ImageNotParsable;
    }
    return 0;
}

// An open file as the decoding's source of bytes; File's failures are thrown through it.
class FileBytes final : public ImageBytes {
public:
    explicit FileBytes(File& file) : file_(file) {}
    uint64_t Size() override {
        const int64_t size = file_.SizeInBytes();
        return size > 0 ? static_cast<uint64_t>(size) : 0;
    }
    uint32_t Read(void* buffer, uint64_t offset, uint32_t count) override {
        // File reads at 32-bit offsets: nothing of the file lies beyond them.
        if (offset > UINT32_MAX) return 0;
        return file_.Read(buffer, static_cast<uint32_t>(offset), static_cast<int32_t>(std::min<uint32_t>(count, INT32_MAX)));
    }

private:
    File& file_;
};

// Shows the wait cursor every quarter second while a long decoding runs, and the arrow after it.
class BusyCursor {
public:
    explicit BusyCursor(bool quiet) : active_(!quiet), next_(GetTickCount()) {}
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
    ~BusyCursor() {
        if (active_) SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    }
    void Spin() {
        if (!active_ || static_cast<int32_t>(GetTickCount() - next_) < 0) return;
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        next_ = GetTickCount() + kBusyCursorInterval;
    }

private:
    bool active_;
    DWORD next_;
};

// The decoding's hooks for a file of the host's: the host's colour services and the wait cursor.
class HostRowHooks final : public JpegRowHooks {
public:
    HostRowHooks(bool quiet, ColorServicesProc hostColours) : busy_(quiet), hostColours_(hostColours) {}
    ErrorCode ConvertColours(uint16_t from, uint16_t to, int64_t count, const uint8_t* source,
                             uint8_t* destination) override {
        return ConvertPixelColors(hostColours_, static_cast<int16_t>(from), static_cast<int16_t>(to), count, source,
                                  destination);
    }
    void RowDone() override { busy_.Spin(); }

private:
    BusyCursor busy_;
    ColorServicesProc hostColours_;
};

}  // namespace

// ---- ImageFile

ErrorCode ImageFile::ReadImageInfo(ImageInfo* info) {
    if (FileSpec::TypeIndex(*this, ImageTypeList::kReadableImages) == 0) {
        fault_ = ImageFault::kNoImage;
        return Err::UnsupportedImageType;
    }
    const ErrorCode error = ReadJpegHeader(*this, &info_, kMainImage);
    if (info) *info = info_;
    return error;
}

ErrorCode FindJpegStart(ImageFile& file, int n, uint32_t& position) {
    FileBytes bytes(file);
    return FindJpegStart(bytes, IsContainer(file), n, position);
}

ErrorCode ReadJpegHeader(ImageFile& file, ImageInfo* info, int n) {
    file.SetThumbnailFound(false);
    file.SetFault(ImageFault::kNone);
    try {
        OpenedHere opened(file);
        if (const ErrorCode error = OpenImage(file, opened)) return error;
        FileBytes bytes(file);
        const auto decoder = std::make_unique<JpegDecoder>();
        const JpegDecoderScope scope(*decoder);
        ImageInfo read;
        const ErrorCode error = ReadJpegImageHeader(bytes, IsContainer(file), n, *decoder, read);
        file.SetThumbnailFound(decoder->rawThumbnailFound);
        file.SetFault(decoder->fault);
        if (error && error != Err::ImageNotDecodable) return error;
        if (info) *info = read;
        return error;
    } catch (const ErrorCodeException& e) {
        return e.code;
    } catch (const std::bad_alloc&) {
        return Err::MemoryFull;
    }
}

ErrorCode ReadJpegPixels(ImageFile& file, uint8_t* buffer, const ImageInfo* wanted, int n, bool quiet,
                         ColorServicesProc hostColours) {
    file.SetThumbnailFound(false);
    file.SetFault(ImageFault::kNone);
    try {
        OpenedHere opened(file);
        if (const ErrorCode error = OpenImage(file, opened)) return error;
        FileBytes bytes(file);
        const auto decoder = std::make_unique<JpegDecoder>();
        const JpegDecoderScope scope(*decoder);
        ImageInfo image;
        const ErrorCode error = ReadJpegImageHeader(bytes, IsContainer(file), n, *decoder, image);
        file.SetThumbnailFound(decoder->rawThumbnailFound);
        file.SetFault(decoder->fault);
        if (error) return error;
        HostRowHooks hooks(quiet, hostColours);
        const ErrorCode decoded = DecodeJpegImage(*decoder, bytes, image, wanted ? *wanted : file.Info(), buffer, hooks);
        file.SetFault(decoder->fault);
        return decoded;
    } catch (const ErrorCodeException& e) {
        return e.code;
    } catch (const std::bad_alloc&) {
        return Err::MemoryFull;
    }
}
