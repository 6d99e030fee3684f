// Preset files: the property list, the settings blob under its key with the checks of a block
// from outside, the photo's row, and the thumbnail the presets library draws. Promises: an
// accepted block is a whole block of the filter that passes the checks again unchanged, and a
// thumbnail handed on is one the drawing's own check accepts.
#include <vector>

#include "FuzzSupport.h"
#include "PresetContent.h"
#include "PreviewPictures.h"
#include "PropertyListFile.h"
#include "ValidateBlock.h"

namespace {

constexpr uint32_t kFilterSignature = 'qvxq';

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxPresetFileBytes) return -1;
    const PropertyListFile preset = PropertyListFile::FromBytes(std::span(data, size));

    PresetContent content;
    if (PresetContentOf(preset, kFilterSignature, content) == Err::None) {
        const ParameterBlockView block(content.image.data(), static_cast<int64_t>(content.image.size()));
        FUZZ_PROMISE(block.Block().Get(BlockLayout::kSize) + ParameterHeader::kRunTimePrefix == content.image.size());
        FUZZ_PROMISE(block.Length() == ParameterBlockView::SizeFor(block.LayerCount(), block.PathCount()) +
                                           ParameterHeader::kRunTimePrefix);
        std::vector<uint8_t> again = content.image;
        FUZZ_PROMISE(fuzz::ValidateBlock(again));
        FUZZ_PROMISE(again == content.image);
    }

    const std::vector<uint8_t> thumbnail = PresetThumbnailIn(preset);
    if (!thumbnail.empty()) {
        const std::optional<PicturePixels> picture = CheckedPresetThumbnail(thumbnail);
        FUZZ_PROMISE(picture.has_value());
        std::vector<uint8_t> out(64 * 64 * 3);
        ScalePicture(*picture, 0, 3, false, 64, 64, out.data());
    }
    return 0;
}
