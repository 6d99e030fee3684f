// The move of the frames library to another folder, and the window that shows it. The library
// always moves into a folder of its own: the chosen folder when it is empty (or not there yet),
// else a folder made for it inside the chosen one. The move copies the library file and every file
// under its folder to the destination, keeping the folders' shape, each copy under a ".qvmove"
// name; only when every copy has succeeded do the copies take their names, the library is pointed
// at the destination and, once it opens there, the preferences file is told where it now is. Only
// then are the old files deleted and the old folders removed (a folder that still holds something
// stays; the library's own folder goes when it is left empty, a shared one it lay loose in never).
// A failure, or Stop, before that leaves the old library whole and in use, and nothing of the move
// at the destination.
//
// Whatever moment the host dies at, the preferences name a whole library: the old one until the
// preferences file has the new place, the new one after. The move keeps a record of its own
// (MoveRecord) of everything it makes at the destination, each thing noted before it is made, and,
// before the switch, one of the old files it is to delete; the preferences file names the folder
// of the record in force. The next start takes back what a move that did not switch made, or
// finishes the deletion of one that did, from that record alone.
//
// The steps run one at a time from the window's idle tick; a copy lets the window's messages run
// after each chunk (so it draws and takes Stop), but not the timers, so no step starts inside
// another. Stop only raises a flag: the running copy stops at its next chunk and the window ends at
// the next step's boundary, never inside a copy that is still using it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <windows.h>

#include "MoveRecord.h"
#include "PSDialog.h"
#include "ProgressDialog.h"

namespace MoveIds {
// Strings.
inline constexpr int kTitle = 16647;                // "Quorvel 4.6 • Moving Library"
inline constexpr int kMovingDatabase = 16648;       // "Moving Library Database File"
inline constexpr int kMovingFrames = 16649;         // "Moving Library Frame Files"
inline constexpr int kDeletingDatabase = 16650;     // "Deleting Library Database File"
inline constexpr int kDeletingFrames = 16651;       // "Deleting Library Frame Files"
inline constexpr int kMoveFailedNote = 16652;       // the library could not be moved
inline constexpr int kMoveRefusedNote = 16653;      // a destination that is the library or lies in it
inline constexpr int kNoLibraryNote = 16655;        // no frames library is open
inline constexpr int kNotRecordedNote = 16656;      // the preferences file could not take the new place
inline constexpr int kNoOwnFolderNote = 16657;      // no folder of the library's own in the chosen one
inline constexpr int kLibraryInUseNote = 16654;     // another program or run holds the library open
// The alert that shows the notes.
inline constexpr int16_t kNoteAlert = 16013;
}  // namespace MoveIds

// What the move asks of the libraries it moves: a narrow door to the floor above, which owns them.
class LibrarySwitch {
public:
    virtual ~LibrarySwitch() = default;
    // The full path of the open frames library's file; empty when none is open.
    virtual std::string FramesLibraryFile() = 0;
    // Closes the frames library (its file is copied whole, with nothing held in memory) and opens
    // it again where it was.
    virtual void CloseFramesLibrary() = 0;
    virtual void ReopenFramesLibrary() = 0;
    // Points the library at folder: it opens there, and whatever names its frames follows it.
    virtual void PointAt(std::string_view folder) = 0;
    // Writes the library's place as it now stands, and the folder of the record of a move in force
    // (empty: none), to the preferences file, read first so that nothing another host wrote there
    // is undone. False when the file could not be written (the user has been told).
    virtual bool WritePreferences(std::string_view moveUnderway) = 0;
    // Files under the library folder that are not the library's: other parts of the program keep
    // them at fixed places, and they stay where they are.
    virtual std::vector<std::string> FilesKeptInPlace() = 0;
};

enum class MoveOutcome {
    Moved,     // the library opens at the destination; the old files are gone
    Failed,    // a copy failed, the library did not open at the destination, or the preferences file
               // could not take its new place: it stays where it was
    Stopped,   // Stop came before the library was switched: it stays where it was
    Refused,   // the move was not started (the user has been told why)
};

class MoveProgressDialog final : public PSDialog, public DatabaseProgress {
public:
    // databaseFile: the open frames library's file; destination: the folder it moves to.
    MoveProgressDialog(MorvaneDialog* owner, LibrarySwitch& library, std::string databaseFile,
                       std::string destination);
    ~MoveProgressDialog() override;

    // Runs the move to its end in the window (modal over its owner). The outcome.
    MoveOutcome Run();

    void InitDialog() override;
    // One step of the move.
    void Idle() override;
    // Stop, Escape and the close box raise the stop flag and leave the ending to the steps.
    int16_t ItemHit(int16_t item) override;
    int16_t Close() override;
    void PressCancel() override;
    // Sets the bar and the count (at most every few dozen milliseconds: ShowProgressNow at once);
    // no messages run here (the copies let them run).
    bool SetProgress(int32_t current) override;

private:
    // The stages, in order; each idle tick runs one step.
    enum class Stage : int16_t {
        Start,              // the move noted in the preferences file, its record made at the destination
        Collect,            // every file under the old library folder
        Count,              // the totals
        MakeFolders,        // the old library's folders, at the destination
        CopyDatabase,       // the library file, closed meanwhile
        Reopen,
        CopyFiles,          // the other files, a slice of them a step
        Commit,             // the copies take their names, a slice a step, the library file's last
        Switch,             // the record of what goes, the library pointed at the destination and its
                            // place written to the preferences file
        PrepareDeletion,
        DeleteFiles,        // the old files whose copies stand for them, a slice a step
        RemoveFolders,      // and the record of what goes
        Report,             // the note on a failure, and the window's end
        Done,
    };

    class StepGuard;
    void Step();
    void Start();
    void Collect();
    void MakeFolders();
    void CopyDatabase();
    void Reopen();
    void CopyFiles();
    void Commit();
    void Switch();
    void DeleteFiles();
    void RemoveFolders();
    void Report();
    // A copy that shows its progress (the library file's in kilobytes) and stops on Stop; noted:
    // the record names it already.
    bool CopyOne(const std::string& source, const std::string& destination, bool reportBytes, bool noted = false);
    static std::string CopyOf(const std::string& destination);
    // Notes the entries from `from` on, the next few of count at once, unless notedTo (the first
    // not noted yet) is past it; pathOf names each.
    bool NoteAhead(MoveRecord::What what, size_t from, size_t& notedTo, const std::function<std::string(size_t)>& pathOf,
                   size_t count);
    // The path under the destination, as the record names it.
    std::string UnderDestination(const std::string& path) const;
    // The record of what goes: the old library's files and folders, for the deletion after the
    // switch (here or, should the host die in it, at the next start).
    void RecordWhatGoes();
    void Fail();
    // Fails with a note of its own (the default one says the destination lacks room).
    void FailWith(int note);
    void SetStageText(int stringId);
    void ShowProgressNow(int32_t current);
    void LetMessagesRun();

    LibrarySwitch& library_;
    Stage stage_ = Stage::Start;
    bool stepping_ = false;    // a step is running: an idle tick inside it does nothing
    bool failed_ = false;
    bool stopRaised_ = false;
    bool databaseClosed_ = false;
    bool switched_ = false;
    bool noted_ = false;       // the move is noted in the preferences file
    int failureNote_ = 0;      // the note a failure shows: the default one when 0
    std::string databaseFile_;
    std::string oldFolder_;
    std::string folderThatMoves_;           // oldFolder_, or its frames' folder for a loose library
    std::string destination_;
    std::string destinationDatabase_;
    std::vector<std::string> moveList_;
    std::vector<std::string> folders_;      // every folder of the old library's, outermost first
    std::vector<std::string> copiesMade_;   // the ".qvmove" copies the move made at the destination
    size_t nextCommit_ = 0;
    size_t notedCopies_ = 0;   // the frame copies the record names ahead, from the first
    size_t notedNames_ = 0;    // the names the record names ahead
    size_t next_ = 0;
    int32_t current_ = 0;
    ULONGLONG lastShown_ = 0;
    ULONGLONG lastMessages_ = 0;
    std::string fileInHand_;   // shown under the stage while its copy runs
    // The record of what the move makes at the destination, held while the move runs: a start
    // beside it sees that the move is alive and leaves it alone.
    std::unique_ptr<MoveRecord::Writer> made_;
    // The record of what goes from the old folder, from the switch until the deletion is over.
    std::unique_ptr<MoveRecord::Writer> leaving_;
    std::unique_ptr<MoveRecord::Leaver> leaver_;
};

// Moves the frames library to the folder chosen in a MoveProgressDialog over owner (null: over the
// host's window), holding owner's windows while it runs: into chosen itself when it is empty or not
// there yet, else into a folder of the library's own inside it (LibraryFolders::FolderOfItsOwn). A
// move that would reach the library's own folder (however the destination is spelt), a folder
// inside it or one that holds it, and a library in a drive root or a shell folder, is refused with a
// note; a failure shows note 16652 (16656 when the preferences file could not take the new place,
// 16654 when another program or run holds a file of the library open).
MoveOutcome MoveLibrary(MorvaneDialog* owner, LibrarySwitch& library, std::string_view chosen);

// At a start: ends what a move that its host did not live to finish left, from the record that lies
// in the folder the preferences name (moveUnderway), and nothing of a move that another host is
// running now. A record of what the move made is taken back, unless the library file the
// preferences name (libraryFile) lies there; a record of what the move was deleting is carried out
// once the library is whole and in use where it moved. A folder that holds no record is left as it
// is, with a line in the log. The note then goes from the preferences file. Whichever library the
// preferences name is whole and stays in use.
void ClearInterruptedMove(LibrarySwitch& library, std::string_view moveUnderway, std::string_view libraryFile);
