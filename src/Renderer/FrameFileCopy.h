// A frame's files copied into a folder: the main file and, for a three-file set, its two
// companions, under a name that no file of the folder holds yet. The frame's own name is taken when
// it is free, else "Name (2)", "Name (3)" and so on: a copy never replaces a file that is there,
// whoever made it, and the three files of a set keep one name among them.
//
// A name counts as held while any file holds a name that a frame of that name would use or be
// taken with: its main file, the companions of a three-file set (.FRI and .FRO, .JP1 and .JP2), the
// .JP3 that makes a .JPG a single image, and the .FRR, .FRI and .FRO that a removal of the frame
// takes along. A frame copied under a free name therefore loads as the same kind of frame as its
// source, and no file that was there before becomes part of it.
//
// The copy owns the files it made: when it ends without being kept (the frame's records could not
// be written, the import was refused), they are removed again.
//
// A copy made for records still to be written is made unfinished: each file under its final name
// with kUnfinishedMark after it, open from the moment it is made in the handle that made it and
// held by it (FileSpec::HoldOpenFile), so that no other host's clean-up takes it meanwhile, and
// given its final name through that handle only when Keep says the records are written. A host
// that dies between the two leaves marked files only, which the next opening of the library
// finishes or removes; never a file under a frame's name that nothing knows of.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ErrorCodes.h"
#include "File.h"

class FrameFileCopy {
public:
    // Copies one file to a name no file holds: 0, or the system's error number (ERROR_FILE_EXISTS
    // or ERROR_ALREADY_EXISTS when the name was taken meanwhile, and then nothing was made). On a
    // failure it leaves no file of its own behind. On success it hands the file it made in made,
    // still open with removal access and shared with no one (FileSpec::CopyAsNewFile's held): an
    // unfinished copy is held by that handle, and one whose copier hands none fails.
    using FileCopier =
        std::function<uint32_t(const std::string& source, const std::string& destination, OwnedFile* made)>;

    // The names tried for a frame before a copy gives up: its own, then "(2)" to this number.
    static constexpr int kMaxNames = 1000;

    // What follows each file's final name while the copy is unfinished.
    static constexpr std::string_view kUnfinishedMark = ".qvimport";
    // The final name of a file or path that ends in the mark (in any case); empty when it does not.
    static std::string FinalNameOf(const std::string& marked);

    FrameFileCopy() = default;
    // markUnfinished: the files are made under marked names until Keep (see above).
    explicit FrameFileCopy(bool markUnfinished) : marked_(markUnfinished) {}
    FrameFileCopy(const FrameFileCopy&) = delete;
    FrameFileCopy& operator=(const FrameFileCopy&) = delete;
    // Removes the files the copy made unless it was kept.
    ~FrameFileCopy();

    // Copies the frame its file spec names (the set's companions first, then the main file) into
    // folder under the first free name. 0; 19005 when a file of the set is missing; 19006 when one
    // is a folder or a device, 17401 when one is too large for a frame (nothing copied); -108 when the
    // copy's path would not fit a file spec; 19011 when a file could not be copied (SystemError()
    // says why: a full disk, a folder that may not be written, ...) or no free name was found, and
    // then nothing of the copy is left. A copy holds one frame: a second Make removes nothing and
    // answers 19011.
    ErrorCode Make(const FileSpec& spec, uint32_t typeCode, std::string_view folder,
                   const FileCopier& copy = &FileSpec::CopyAsNewFile);

    // The copy's main file, under its final name; empty before a copy was made.
    const std::string& MainPath() const { return main_; }
    // The system's error number of the copy that failed; 0 when none did.
    uint32_t SystemError() const { return systemError_; }
    // From here on the files are the library's: the copy no longer removes them. 0; an unfinished
    // copy's files take their final names now, the companions first, and when one cannot (a file
    // took its name meanwhile, a failing disk) the system's error number, and then the copy is as
    // it was: every file marked, held and still the copy's, for the caller to remove or to leave.
    uint32_t Keep() noexcept;
    // Removes the files the copy made (now), unless it was kept.
    void Remove() noexcept;
    // Lets go of an unfinished copy whose Keep failed without removing its files, when the records
    // that name them could not be taken back: the next opening of the library finishes them as it
    // finishes a dying host's, and the copy no longer removes them.
    void LeaveForNextOpening() noexcept;

    // Gives the copy the name of targetMain (a main file's path in the copy's folder), when no
    // file holds a name that a frame of that name would use: true when every file was moved. A
    // move that fails halfway puts back what it moved, and the copy keeps its name. A copy whose
    // files are not all under their final names does not move.
    bool MoveTo(const std::string& targetMain);

    // Whether no file holds a name that a frame whose main file is mainPath would use.
    static bool NameIsFree(const std::string& mainPath);
    // The files of the frame at mainPath that are there: its main file and, for a three-file
    // set, its companions.
    static std::vector<std::string> FilesOf(const std::string& mainPath);
    // The main files whose frame a file may belong to: the file itself, and for a name a
    // companion may have (.FRI and .FRO, .JP1 and .JP2) the main file of its set.
    static std::vector<std::string> MainFilesFor(const std::string& path);

private:
    // Lets go of the handles that hold the marked files.
    void Release() noexcept;

    // The files made, in the order they were copied: a set's companions, then the main file.
    std::vector<std::string> files_;
    std::string main_;
    bool kept_ = false;
    bool marked_ = false;
    // For an unfinished copy, the handle that made each file of files_ (the same order): shared
    // with no one, so that nobody else reads, removes or renames it while it is held.
    std::vector<OwnedFile> holds_;
    uint32_t systemError_ = 0;
};
