// A library move's own record of what it does to the file system, kept in the folder it acts in, so
// that whatever the move leaves behind when its host dies is known by the record alone, never by a
// name, a size or a suffix.
//
// A move keeps two records. The made record lies in the destination and lists, in order, every
// folder and file the move makes there, each noted (and flushed to the disk) before it is made:
// a host killed at any moment leaves a record that covers everything made. The leaving record lies
// in the old library folder and lists the old files the move deletes once the library is in use at
// its destination (each with a copy there that stands for it), and the old folders it removes.
// The preferences name the folder of the record that is in force (LibraryMove): the destination
// until the library is switched, the old folder after.
//
// A record is held open by the move that writes it, shared for reading alone: while its host lives
// no one else can delete it or act on it, and the system lets it go when the host dies (the record
// stays, for the next start).
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace MoveRecord {

// The record's name in the folder it lies in.
inline constexpr std::string_view kFileName = "~library move.qvrecord";

enum class Kind {
    Made,      // what the move made in the folder the record lies in
    Leaving,   // what the move deletes in the folder the record lies in
};

enum class What {
    Folder,    // a folder (made; or, leaving, removed when empty)
    Copy,      // a copy under its ".qvmove" name, made
    Named,     // a copy that took its file's name
    NotMade,   // an entry noted before that the move did not make after all (something stood there)
    File,      // leaving: an old file that goes when its copy stands for it
};

struct Entry {
    What what = What::File;
    std::string relative;   // the path under the record's folder
};

struct Contents {
    Kind kind = Kind::Made;
    // Made: the library folder the move set out from; Leaving: the folder it moved to.
    std::string other;
    // Made: the move made the record's folder itself; Leaving: the record's folder is the library's
    // own (not a shared folder a loose library lay in). Either way it goes when it is left empty.
    bool folderGoes = false;
    std::vector<Entry> entries;
};

// A record a running move writes and holds.
class Writer {
public:
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Creates the record in folder, where none may stand, with its header on the disk. Null when it
    // cannot be made.
    static std::unique_ptr<Writer> Create(std::string_view folder, Kind kind, std::string_view other, bool folderGoes);
    // Adds the entries, on the disk when this answers true: before the move makes what they name.
    bool Note(What what, std::string_view relative);
    bool Note(const std::vector<Entry>& entries);
    // Deletes the record (its work is done) and lets it go.
    void Remove();
    const std::string& Folder() const { return folder_; }
    // What the record holds so far.
    const Contents& Noted() const { return noted_; }

private:
    Writer() = default;
    bool Append(const std::string& text);
    void* file_ = nullptr;
    std::string folder_;
    Contents noted_;
};

// The record in folder; none when there is none there, it is a link, or it is not a record of a
// move. Entries that would reach outside folder are left out.
std::optional<Contents> Read(std::string_view folder);
// Whether the record in folder is held by a move whose host lives.
bool IsHeld(std::string_view folder);
// Deletes the record in folder when it is one of this kind whose other folder is other: what a move
// killed between two steps left beside the record in force.
void RemoveStale(std::string_view folder, Kind kind, std::string_view other);

// What a made record lists, taken back: the copies, the copies that took their names (each only
// while the file it was copied from stands in the record's other folder, so that no library is
// lost), then the folders it made when they are empty, innermost first, the record itself, and
// the record's folder when the move made it and it is empty. Nothing the record does not list.
// held: the record, when the move that runs holds it; else it is deleted by its name.
void TakeBack(const std::string& folder, const Contents& contents, Writer* held = nullptr);

// A leaving record's deletions, one at a time: an old file goes only when its copy in the other
// folder stands for it (another file of the same size).
class Leaver {
public:
    Leaver(std::string folder, const Contents& contents);
    size_t Count() const { return files_.size(); }
    // Deletes the old file of that number when its copy stands for it.
    void DeleteOld(size_t index);
    // The listed folders when they are empty, innermost first; the record (held: when the move
    // that runs holds it); then the record's folder itself when it is the library's own and empty.
    void Finish(Writer* held = nullptr);

private:
    std::string folder_;
    std::string other_;
    bool folderGoes_ = false;
    std::vector<std::string> files_;
    std::vector<std::string> folders_;
    // Folders known to be other places than their counterparts: a copy in such a folder, renamed
    // in, cannot be its original.
    std::map<std::string, bool> apart_;
};

}  // namespace MoveRecord
