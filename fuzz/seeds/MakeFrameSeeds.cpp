// Writes small frame images for the image targets' seeds, as the frame tests make them: JPEG
// streams of each colour layout a few pixels a side (with and without a JFIF header, one with the
// APP13 resolution resource), an .AFX container with a raw thumbnail, and a three-file set. Small
// seeds keep each execution short, so a run tries many more of them than the samples allow.
//   make-frame-seeds OUT   (writes OUT/frame_image and OUT/three_part_frame)
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <jpeglib.h>

using Bytes = std::vector<uint8_t>;

namespace {

struct CompressError {
    jpeg_error_mgr manager;  // first: the library sees only this
    jmp_buf recovery;
};

void Recover(j_common_ptr common) { longjmp(reinterpret_cast<CompressError*>(common->err)->recovery, 1); }

// A width x height image of `components` planes in a gradient, with APP13 payload when given.
Bytes Encode(int width, int height, int components, bool jfif, const Bytes& app13) {
    CompressError error{};
    jpeg_compress_struct jpeg{};
    jpeg.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = Recover;
    unsigned char* out = nullptr;
    unsigned long size = 0;
    if (setjmp(error.recovery)) {
        jpeg_destroy_compress(&jpeg);
        std::free(out);
        return {};
    }
    jpeg_create_compress(&jpeg);
    jpeg_mem_dest(&jpeg, &out, &size);
    jpeg.image_width = static_cast<JDIMENSION>(width);
    jpeg.image_height = static_cast<JDIMENSION>(height);
    jpeg.input_components = components;
    jpeg.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&jpeg);
    jpeg_set_quality(&jpeg, 75, TRUE);
    jpeg.write_JFIF_header = jfif && components != 4;
    jpeg_start_compress(&jpeg, TRUE);
    if (!app13.empty()) jpeg_write_marker(&jpeg, JPEG_APP0 + 13, app13.data(), static_cast<unsigned>(app13.size()));
    Bytes row(static_cast<size_t>(width) * components);
    while (jpeg.next_scanline < jpeg.image_height) {
        for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>(i * 17 + jpeg.next_scanline * 29);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&jpeg, rows, 1);
    }
    jpeg_finish_compress(&jpeg);
    jpeg_destroy_compress(&jpeg);
    Bytes bytes(out, out + size);
    std::free(out);
    return bytes;
}

void Put32(Bytes& bytes, size_t at, uint32_t value) {
    if (bytes.size() < at + 4) bytes.resize(at + 4);
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

// "Photoshop 3.0", then the resolution resource: 72 and 300 pixels per inch.
Bytes ResolutionBlock() {
    const std::string name = "Photoshop 3.0";
    Bytes block(name.begin(), name.end());
    block.push_back(0);
    const Bytes resource = {'8', 'B', 'I', 'M', 0x03, 0xED, 0, 0, 0, 0, 0, 16,
                            0, 72, 0, 0, 0, 1, 0, 1, 1, 44, 0, 0, 0, 1, 0, 1};
    block.insert(block.end(), resource.begin(), resource.end());
    return block;
}

void Write(const std::string& path, uint8_t prefix, const Bytes& bytes, bool withPrefix = true) {
    std::ofstream file(path, std::ios::binary);
    if (withPrefix) file.put(static_cast<char>(prefix));
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string images = std::string(argv[1]) + "/frame_image/", sets = std::string(argv[1]) + "/three_part_frame/";
    const Bytes grey = Encode(9, 7, 1, true, {}), rgb = Encode(8, 6, 3, true, ResolutionBlock()),
                cmyk = Encode(5, 5, 4, false, {}), plain = Encode(3, 4, 3, false, {});
    if (grey.empty() || rgb.empty() || cmyk.empty() || plain.empty()) return 1;
    // The target's first byte: bit 0 a container, bit 1 its thumbnail, bits 2-5 the layout.
    for (const uint8_t flags : {0x00, 0x04, 0x08, 0x18, 0x20}) {
        Write(images + "small-grey." + std::to_string(flags), flags, grey);
        Write(images + "small-rgb-resolution." + std::to_string(flags), flags, rgb);
        Write(images + "small-cmyk." + std::to_string(flags), flags, cmyk);
    }
    Bytes twoStreams = plain;
    twoStreams.insert(twoStreams.end(), grey.begin(), grey.end());
    Write(images + "two-streams.thumbnail", 0x02, twoStreams);

    // A container: its JPEG at 1100, a raw RGB thumbnail of 4 x 3 at 1024 behind its header.
    Bytes afx = {0x89, 'A', 'F', 'X'};
    Put32(afx, 284, 1100);
    Put32(afx, 1024, 24);
    Put32(afx, 1028, 4);
    Put32(afx, 1032, 3);
    Put32(afx, 1044, 4 * 3 * 3);
    afx.resize(1048 + 36, 0x80);
    afx.resize(1100, 0);
    afx.insert(afx.end(), rgb.begin(), rgb.end());
    for (const uint8_t flags : {0x01, 0x03, 0x07, 0x13}) Write(images + "container." + std::to_string(flags), flags, afx);

    // A three-file set: the colour image and the inner mask behind their 16-bit lengths.
    const Bytes colour = Encode(6, 5, 3, true, {}), inner = Encode(6, 5, 1, true, {}), outer = Encode(6, 5, 1, true, {});
    Bytes set = {static_cast<uint8_t>(colour.size() >> 8), static_cast<uint8_t>(colour.size()),
                 static_cast<uint8_t>(inner.size() >> 8), static_cast<uint8_t>(inner.size())};
    for (const Bytes* part : {&colour, &inner, &outer}) set.insert(set.end(), part->begin(), part->end());
    Write(sets + "small-set", 0, set, false);
    return 0;
}
