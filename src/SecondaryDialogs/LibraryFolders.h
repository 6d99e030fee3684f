// What the library move knows of folders and files: whether two paths reach the same folder,
// whatever their spelling (case, trailing separators, short names, junctions, mapped drives);
// which moves it refuses; every file under the library folder; where each lands under the
// destination; a copy in chunks that reports, can be stopped and leaves no half file; and whether a
// copy stands for its original, so that the original may go.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace LibraryFolders {

// A file or folder as the file system knows it: its volume and its number there. Two paths are
// the same place exactly when their identities are equal.
struct Identity {
    uint32_t volume = 0;
    uint64_t index = 0;
    bool operator==(const Identity& other) const { return volume == other.volume && index == other.index; }
};
// The identity of what exists at path (a folder too); none when nothing can be opened there.
std::optional<Identity> IdentityOf(std::string_view path);

// The path absolute, with "." and ".." resolved, short names made long and no trailing separator
// (but a drive root's); empty when the system cannot make it.
std::string FullPath(std::string_view path);
// The folder that holds path (a full path); empty for a root.
std::string ParentOf(std::string_view path);

// Why a move is not made; None when it may be.
enum class Refusal {
    None,
    SameFolder,        // the destination is the library folder, spelt otherwise
    InsideLibrary,     // the destination lies inside the library folder
    ContainsLibrary,   // the library folder lies inside the destination
    NoLibraryFolder,   // the library's folder cannot be told
    BadDestination,    // the destination is no folder that can be reached
};
// Checks a move of the library in libraryFolder to destination by what the folders are, never by
// their spelling: the destination (or its nearest existing ancestor) is compared by identity with
// the library folder and each of its ancestors, and the library folder's ancestors with the
// destination. A library loose in a folder that holds far more (LibraryIsLoose) is its own files
// alone: the destination may lie anywhere in that folder but in its frames' folder.
Refusal CheckMove(std::string_view libraryFolder, std::string_view destination);
// Whether folder is a drive root or one of the user's shell folders (Documents, Desktop, the
// profile): a library there lies loose among the user's own files.
bool LibraryIsLoose(std::string_view libraryFolder);
// The library's frame files lie under this folder beside its library file.
inline constexpr std::string_view kFramesFolderName = "Frames";
// The folder whose every file moves with the library: the library folder, or the frames' folder
// alone for a library loose in a folder that holds far more. Nothing else of such a folder is the
// library's to copy, delete or remove.
std::string FolderThatMoves(std::string_view libraryFolder);

// Every file under folder, subfolders included, as full paths, and every folder walked (folder
// itself first, then each subfolder before its own subfolders). Links (junctions, symbolic links)
// are listed as neither and not entered. False when any folder of the walk cannot be listed.
bool CollectFiles(std::string_view folder, std::vector<std::string>& files, std::vector<std::string>& folders);

// Where file (under fromFolder) lands under toFolder: the same path relative to the folder.
std::string DestinationOf(std::string_view file, std::string_view fromFolder, std::string_view toFolder);

// InUse: the source is held open for writing by another process (another host's library), which
// the copy does not read under it: a copy taken while it writes could be torn.
enum class CopyResult { Copied, Failed, Stopped, InUse };
// Reports the bytes copied so far and the file's size; answers false to stop the copy.
using CopyProgress = std::function<bool(uint64_t copied, uint64_t total)>;
// Copies source to destination in chunks, reporting after each, into a new file of that name,
// which must not exist yet (Failed when something stands there) and whose folder must: the caller
// names it (a name of its own until the copy is taken) and makes its folder, so that it knows, and
// may record, all that the copy makes. A failed or stopped copy deletes what it wrote. A
// destination whose path passes the system's length limit fails.
CopyResult CopyInChunks(std::string_view source, std::string_view destination, const CopyProgress& progress);

// Whether copy stands for original, so that original may be deleted: both exist, they are
// different files, and they have the same size.
bool CopyStandsFor(std::string_view original, std::string_view copy);
// Whether both are files of the same size. For many files of folders already known to be different
// places, where a copy made by CopyInChunks (a new file, renamed in) cannot be its original.
bool SameSizeFiles(std::string_view a, std::string_view b);
// Whether the two paths reach the same file or folder, however they are spelt.
bool SamePlace(std::string_view a, std::string_view b);

// The library moves only into a folder of its own: chosen itself when it is not there yet or holds
// nothing, else a folder of this name inside it ("Quorvel Library", then "Quorvel Library 2" and
// on) that is not there yet or holds nothing. Empty when there is none.
inline constexpr std::string_view kOwnFolderName = "Quorvel Library";
std::string FolderOfItsOwn(std::string_view chosen);

// A move's copy is made under its file's name followed by this, and takes the name only when every
// copy is made.
inline constexpr std::string_view kMoveCopySuffix = ".qvmove";

}  // namespace LibraryFolders
