// Frame image files: JPEG streams, the frame formats that wrap them (.FRM, .FRR, .FRI, .FRO, .JP1,
// .JP2) and the .AFX container with its optional raw thumbnail. An ImageFile describes its image
// in an ImageInfo and decodes its pixels into a caller's buffer in the caller's layout; it also
// runs the choose-image dialog with its preview pane.
#pragma once

#include <windows.h>

#include <cstdint>

#include "DrawingPort.h"
#include "AfxLayout.h"
#include "ErrorCodes.h"
#include "File.h"
#include "ImageInfo.h"
#include "PluginInterface.h"

// The type lists of frame images (see FileTypeList): each is one group.
namespace ImageTypeList {
// What the frame importer and the preview pane take as a frame.
extern const uint32_t kFrameFiles[];
// Every file an ImageFile reads.
extern const uint32_t kReadableImages[];
// The choose-image dialog's default.
extern const uint32_t kJpegImages[];
extern const uint32_t kContainer[];
}  // namespace ImageTypeList

class ImageFile : public File {
public:
    // The dialog template of the choose-image dialog: the preview pane and its check box.
    static constexpr int16_t kChooseImageTemplate = 17100;
    static constexpr int kPreviewPaneItem = 10;
    static constexpr int kShowPreviewItem = 11;

    // Asked by the preview pane: request kPreviewQuery answers whether the preview is shown;
    // kPreviewStore tells the new state (value).
    static constexpr int kPreviewStore = 1;
    static constexpr int kPreviewQuery = 2;
    using PreviewStateCallback = bool (*)(ImageFile& file, int request, bool value);

    ImageFile();
    ImageFile(const FileSpec& spec, uint32_t typeCode);
    ~ImageFile() override;

    // Reads the image's description into the file's record (and into info when given): 17400 for
    // a file outside the readable types, else as ReadJpegHeader.
    ErrorCode ReadImageInfo(ImageInfo* info);
    // Why the last ReadImageInfo, ReadJpegHeader or ReadJpegPixels of the file failed, as far as
    // the file is to blame (kNone after a success, and for memory or a layout the caller asked for).
    ImageFault Fault() const { return fault_; }
    void SetFault(ImageFault fault) { fault_ = fault; }

    // The record ReadImageInfo filled, which callers may replace with the layout they want
    // ReadJpegPixels to decode into.
    const ImageInfo& Info() const { return info_; }
    void SetInfo(const ImageInfo& info) { info_ = info; }
    // The last header read took the .AFX container's raw thumbnail.
    bool ThumbnailFound() const { return thumbnailFound_; }
    void SetThumbnailFound(bool found) { thumbnailFound_ = found; }
    void SetPreviewStateCallback(PreviewStateCallback callback) { previewCallback_ = callback; }

    // Runs the open-file dialog (one or more files) with the preview pane: 0 chosen, 1 cancelled.
    // A null list offers the JPEG images; a negative template id takes the choose-image template.
    int ChooseImage(HWND owner, const uint32_t* list, int16_t templateId);
    // The file's dialog event callback: sets the preview pane up, toggles it, and redraws it when
    // the selection changes or the dialog paints.
    static bool PreviewHook(File& file, int32_t event, DialogContext& context, LPARAM extra);
    // Paints the preview pane: its background, and the selected frame file's thumbnail scaled into
    // it while the preview is shown.
    void DrawPreview();

    bool PreviewShown() const { return !previewHidden_; }

private:
    void ForgetPreviewPane() noexcept;

    PreviewStateCallback previewCallback_ = nullptr;
    bool thumbnailFound_ = false;
    ImageFault fault_ = ImageFault::kNone;
    HWND previewPane_ = nullptr;
    Rect16 previewRect_{};
    HWND dialog_ = nullptr;
    DrawingPort previewPort_{};
    bool portReady_ = false;
    ImageInfo info_{};
    bool previewHidden_ = true;
};

// FindJpegStart (JpegImage.h) over the file, a container by its type. The file must be open;
// nothing is read outside it.
ErrorCode FindJpegStart(ImageFile& file, int n, uint32_t& position);

// Reads the header of image n (kMainImage or kThumbnailImage) into info (when given): its mode,
// planes, row layout, bounds and resolution; the file is closed again when this opened it. 17401
// when no JPEG stream is found or it cannot be parsed, 17404 for colour layouts other than grey,
// RGB and CMYK, the file's open error, or -108. A folder or a device is not read (19006), nor is a
// file of 2 GB or more (17401). The file's Fault() says what is wrong with it.
ErrorCode ReadJpegHeader(ImageFile& file, ImageInfo* info, int n);

// Decodes image n into buffer in the wanted layout (the file's own record when none is given):
// grey (mode 1 or one plane), RGB or CMYK, or another of the host's modes through the colour
// services; bytes beyond the planes of a pixel are 255. The buffer holds wanted.bytesPerRow x the
// wanted height; an image that does not fit it, or rows too short for their pixels, give 17401
// before anything is written. Unless quiet the wait cursor shows while it runs. The host's colour
// services (none: a host without them) make the conversions plain arithmetic does not. 0, 17400,
// 17401, 17404, -108, the file's open error or a colour conversion's error.
ErrorCode ReadJpegPixels(ImageFile& file, uint8_t* buffer, const ImageInfo* wanted, int n, bool quiet,
                         ColorServicesProc hostColours);
