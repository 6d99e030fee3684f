// What a frame's decoded images must be and what is read from them: the layouts frame images are
// decoded in, the rule that a three-file frame's masks cover its colour image pixel for pixel,
// and the per-pixel rules over the decoded bytes. Plain code; FrameFiles.cpp loads the files.
#pragma once

#include <cstdint>

#include "ImageInfo.h"

// The file's image in mode with planes colour planes, one byte each, rows packed.
ImageInfo LayoutIn(const ImageInfo& image, uint16_t mode, uint16_t planes);
ImageInfo GreyLayout(const ImageInfo& image);

// The masks cover the colour image pixel for pixel: a set whose images differ is not a frame.
bool ThreePartImagesMatch(const ImageInfo& colour, const ImageInfo& inner, const ImageInfo& outer);
// Whether one mask covers the colour image pixel for pixel.
bool MaskCoversImage(const ImageInfo& colour, const ImageInfo& mask);

// The rounded mean of one plane over an image's border: its first and last rows and, for the rows
// between, their first and last pixels, each pixel counted once.
uint8_t BorderMean(const uint8_t* pixels, const ImageInfo& layout, int plane);

// A three-file frame's coverage of count pixels from its two masks.
void FillCoverage(const uint8_t* inner, const uint8_t* outer, uint8_t* coverage, int64_t count);
