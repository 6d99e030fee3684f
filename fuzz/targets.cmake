# One target a parser of outside bytes: quorvel_fuzz_target(NAME extra-sources... LIBS libraries...).
quorvel_fuzz_target(parameter_block LIBS fuzz_settings)
quorvel_fuzz_target(property_list CHECK_RUNS 1000 LIBS fuzz_plist)
quorvel_fuzz_target(categories ${src}/Library/CategoryTree.cpp CHECK_RUNS 1000 LIBS fuzz_plist)
quorvel_fuzz_target(picture_blobs ${src}/FrameGridPreview/PreviewPictures.cpp ${src}/DialogComponents/ThumbnailLayout.cpp
                    ${src}/Library/PictureHeader.cpp ${src}/InterfaceLib/Geometry.cpp ${src}/HostServices/ImageModes.cpp
                    LIBS fuzz_plist)
quorvel_fuzz_target(dropfiles ${src}/DialogComponents/DropFilesBlock.cpp)
quorvel_fuzz_target(host_descriptor ${src}/Entry/DescriptorValues.cpp LIBS fuzz_settings)
quorvel_fuzz_target(preferences ${src}/PreviewSupport/StoredPreferences.cpp ${src}/Preferences/PreferenceSettings.cpp
                    CHECK_RUNS 1000 LIBS fuzz_plist)
quorvel_fuzz_target(preset ${src}/Renderer/PresetContent.cpp ${src}/FrameGridPreview/PreviewPictures.cpp
                    ${src}/Library/PictureHeader.cpp ${src}/InterfaceLib/Geometry.cpp CHECK_RUNS 1000 LIBS fuzz_plist fuzz_settings)
# The batch settings' stored files and the colour profiles the batch dialog lists.
quorvel_fuzz_target(batch_settings ${src}/Batch/BatchSettings.cpp CHECK_RUNS 1000 LIBS fuzz_plist)
quorvel_fuzz_target(icc_profile ${src}/Batch/IccProfiles.cpp ${src}/SharedUtilities/Utf.cpp)
# The frame images: the plain decoding against the machine's libjpeg-turbo.
add_library(fuzz_images STATIC ${src}/ImageFile/JpegImage.cpp ${src}/ImageFile/ImageInfo.cpp
            ${src}/HostServices/ImageModes.cpp ${src}/Renderer/ThreePartFrame.cpp)
target_include_directories(fuzz_images PUBLIC ${folders})
target_link_libraries(fuzz_images PUBLIC PkgConfig::JPEG)
quorvel_fuzz_target(frame_image CHECK_RUNS 80 LIBS fuzz_images)
quorvel_fuzz_target(three_part_frame CHECK_RUNS 80 LIBS fuzz_images)
# Small frame images for the image targets' seeds (fuzz/make-seeds.py runs it).
add_executable(make-frame-seeds ${CMAKE_CURRENT_SOURCE_DIR}/seeds/MakeFrameSeeds.cpp)
target_link_libraries(make-frame-seeds PRIVATE PkgConfig::JPEG)
