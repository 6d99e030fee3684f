// Frame images read from a source of bytes: the JPEG streams of the frame formats (.FRM, .FRR,
// .FRI, .FRO, .JP1, .JP2, .JPG) and the .AFX container with its optional raw thumbnail (see
// AfxLayout in ImageFile.h), decoded through libjpeg. Plain code over bytes, with no file and no
// Win32 in it: ImageFile.cpp hands it a source that reads the file, the fuzz targets one over
// memory.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <type_traits>

#include <jpeglib.h>

#include "AfxLayout.h"
#include "ErrorCodes.h"
#include "ImageInfo.h"

// The bytes an image is read from.
class ImageBytes {
public:
    virtual ~ImageBytes() = default;
    virtual uint64_t Size() = 0;
    // Reads up to count bytes at offset, no further than the end: the bytes read. A failure of the
    // source may be thrown as ErrorCodeException.
    virtual uint32_t Read(void* buffer, uint64_t offset, uint32_t count) = 0;
};

// Bytes in memory.
class MemoryImageBytes final : public ImageBytes {
public:
    explicit MemoryImageBytes(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    uint64_t Size() override { return bytes_.size(); }
    uint32_t Read(void* buffer, uint64_t offset, uint32_t count) override;

private:
    std::span<const uint8_t> bytes_;
};

// What a decoding asks of its caller: the colour conversions plain arithmetic does not make (the
// host's colour services), and a word after each row (the wait cursor).
class JpegRowHooks {
public:
    virtual ErrorCode ConvertColours(uint16_t from, uint16_t to, int64_t count, const uint8_t* source,
                                     uint8_t* destination) = 0;
    virtual void RowDone() = 0;

protected:
    ~JpegRowHooks() = default;
};

// ---- The decoder's record: plain data only, since the library jumps across the frames that use it.

inline constexpr size_t kJpegSourceBufferBytes = 4096;

struct JpegErrorManager {
    jpeg_error_mgr manager;  // first: the library sees only this
    jmp_buf recovery;        // the step in progress
    ErrorCode code;          // what the step answers after the jump
};

struct JpegByteSource {
    jpeg_source_mgr manager;  // first: the library sees only this
    ImageBytes* bytes;
    uint64_t offset;          // of the next read
    uint64_t end;             // the source's size
    bool startOfFile;
    JOCTET buffer[kJpegSourceBufferBytes];
};

// An .AFX container's raw thumbnail.
struct RawThumbnail {
    uint32_t dataAt;
    uint32_t width;
    uint32_t height;
    uint32_t planes;  // 1 grey or 3 RGB
};

struct JpegDecoder {
    jpeg_decompress_struct jpeg;
    JpegErrorManager error;
    JpegByteSource source;
    // What the embedded resolution resource said.
    bool resolutionFound;
    uint16_t densityUnit;
    uint8_t widthUnit;
    uint8_t heightUnit;
    double horizontalResolution;
    double verticalResolution;
    // The header read found the container's raw thumbnail instead of a stream.
    bool rawThumbnailFound;
    RawThumbnail rawThumbnail;
    // What was wrong with the bytes when a read failed (ReadJpegImageHeader, DecodeJpegImage).
    ImageFault fault;
};
static_assert(std::is_trivially_destructible_v<JpegDecoder>);

// Ends the decoding over a decoder when it goes (harmless on one never set up, as long as it is
// zeroed).
class JpegDecoderScope {
public:
    explicit JpegDecoderScope(JpegDecoder& d) : decoder_(&d) {}
    JpegDecoderScope(const JpegDecoderScope&) = delete;
    JpegDecoderScope& operator=(const JpegDecoderScope&) = delete;
    ~JpegDecoderScope();

private:
    JpegDecoder* decoder_;
};

// Moves position (the search start in, the stream's start out) to the start of the n-th JPEG
// stream of the bytes: a stream starts with FF D8 FF at the search start, or further on with a
// JFIF header (FF D8 FF E0, "JFIF" at 6). Each stream is looked for within 2048 positions of its
// search start (a container's search starts at its embedded JPEG); the n-th search starts 10
// bytes past the stream before. 17401 when a stream is not found there or the bytes end first.
ErrorCode FindJpegStart(ImageBytes& bytes, bool container, int n, uint32_t& position);

// Reads the header of image n (kMainImage or kThumbnailImage) into info: its mode, planes, row
// layout, bounds and resolution, the decoder ready for its pixels (DecodeJpegImage). The decoder
// is set up here; a JpegDecoderScope over it ends it. 17401 when no JPEG stream is found or it
// cannot be parsed, 17404 (with info filled) for colour layouts other than grey, RGB and CMYK,
// -108, or a failure the source threw; the decoder's fault says which of these the bytes are to
// blame for, and how.
ErrorCode ReadJpegImageHeader(ImageBytes& bytes, bool container, int n, JpegDecoder& decoder, ImageInfo& info);

// Decodes the image whose header the decoder read (image: what ReadJpegImageHeader said) into
// buffer in the wanted layout: grey (mode 1 or one plane), RGB or CMYK, or another mode through
// the hooks' conversions; bytes beyond the planes of a pixel are 255. The buffer holds
// wanted.bytesPerRow x the wanted height; an image that does not fit it, or rows too short for
// their pixels, give 17401 before anything is written; 17404 for a layout no decoding gives. A
// stream that fails while it is decoded sets the decoder's fault.
ErrorCode DecodeJpegImage(JpegDecoder& decoder, ImageBytes& bytes, const ImageInfo& image, const ImageInfo& wanted,
                          uint8_t* buffer, JpegRowHooks& hooks);
