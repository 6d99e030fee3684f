#include "MoveProgressDialog.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "Alerts.h"
#include "BusyScope.h"
#include "LibraryFolders.h"
#include "MoveRecord.h"
#include "PendingMessages.h"
#include "Utf.h"
#include "VantrelFileUtils.h"

namespace {

// A step that copies or deletes many files goes on for about this long before it hands the thread
// back to the window's loop (its copies let messages run all the while): long enough that the
// tick between steps costs little beside the work, short enough that the loop runs often.
constexpr ULONGLONG kSliceMilliseconds = 200;
// The window's bar, count and file name are brought up to date at most this often: drawing them
// for every small file would cost more than copying it, and the eye sees no more.
constexpr ULONGLONG kShowEveryMilliseconds = 50;
// The steps let the window's messages run at most this often.
constexpr ULONGLONG kMessagesEveryMilliseconds = 10;
// Collecting the files lets messages run after every this many.
constexpr size_t kFilesBetweenMessages = 100;
// The record notes the copies and names this many at a time, in one write to the disk, before any
// of them is made: a note written ahead names nothing when the host dies before it is made, and
// one write to the disk for each file would cost more than the copies of small files.
constexpr size_t kNotedAhead = 64;

std::string LoadText(int id) {
    char text[512] = {};
    return LoadResourceString(id, text, sizeof text) ? std::string(text) : std::string();
}

bool SameIdentity(std::string_view a, std::string_view b) {
    const auto ia = LibraryFolders::IdentityOf(a), ib = LibraryFolders::IdentityOf(b);
    return ia && ib && *ia == *ib;
}

// The windows of the thread a move holds while it runs: its owner's, and every other window of
// the thread that takes input (the preview dialog, its floating tabs, the library window).
std::vector<HWND> WindowsToHold(MorvaneDialog* owner) {
    std::vector<HWND> windows;
    if (owner && owner->Window()) windows.push_back(owner->Window());
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM context) -> BOOL {
            if (IsWindowVisible(window)) reinterpret_cast<std::vector<HWND>*>(context)->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&windows));
    return windows;
}

}  // namespace

class MoveProgressDialog::StepGuard {
public:
    explicit StepGuard(bool& stepping) : stepping_(stepping) { stepping_ = true; }
    ~StepGuard() { stepping_ = false; }
    StepGuard(const StepGuard&) = delete;
    StepGuard& operator=(const StepGuard&) = delete;

private:
    bool& stepping_;
};

MoveProgressDialog::MoveProgressDialog(MorvaneDialog* owner, LibrarySwitch& library, std::string databaseFile,
                                       std::string destination)
    : PSDialog(ProgressIds::kTemplate, DialogKind::Modal),
      library_(library),
      databaseFile_(LibraryFolders::FullPath(databaseFile)),
      destination_(LibraryFolders::FullPath(destination)) {
    SetOwner(owner);
    oldFolder_ = LibraryFolders::ParentOf(databaseFile_);
    folderThatMoves_ = LibraryFolders::FolderThatMoves(oldFolder_);
    destinationDatabase_ = LibraryFolders::DestinationOf(databaseFile_, oldFolder_, destination_);
}

MoveProgressDialog::~MoveProgressDialog() {
    try {
        EndDialog(0);
    } catch (...) {
        // The base's destructor lets the window go in any case.
    }
}

MoveOutcome MoveProgressDialog::Run() {
    RunModal();
    if (switched_) return MoveOutcome::Moved;
    if (failed_) return MoveOutcome::Failed;
    return stopRaised_ ? MoveOutcome::Stopped : MoveOutcome::Failed;
}

void MoveProgressDialog::InitDialog() {
    PSDialog::InitDialog();
    InitProgressItems(*this);
    SetWindowTextW(Window(), Utf8ToUtf16(LoadText(MoveIds::kTitle)).c_str());
}

int16_t MoveProgressDialog::ItemHit(int16_t item) {
    if (item == ProgressIds::kStop) stopRaised_ = true;
    return 0;
}

int16_t MoveProgressDialog::Close() {
    stopRaised_ = true;
    return 0;
}

void MoveProgressDialog::PressCancel() { stopRaised_ = true; }

bool MoveProgressDialog::SetProgress(int32_t current) {
    current_ = current;
    const ULONGLONG now = GetTickCount64();
    if (Window() && now - lastShown_ >= kShowEveryMilliseconds) {
        lastShown_ = now;
        ShowProgressCount(*this, current_, GetTotal());
        if (!fileInHand_.empty()) SetItemText(ProgressIds::kSecondStage, fileInHand_.c_str(), false);
    }
    return stopRaised_;
}

void MoveProgressDialog::ShowProgressNow(int32_t current) {
    lastShown_ = 0;
    SetProgress(current);
}

void MoveProgressDialog::SetStageText(int stringId) {
    SetItemText(ProgressIds::kStage, LoadText(stringId).c_str(), false);
    SetItemText(ProgressIds::kSecondStage, "", false);
    fileInHand_.clear();
}

void MoveProgressDialog::LetMessagesRun() {
    // A look at the queue costs about what copying a small file does: the window stays just as live
    // when it looks only every few milliseconds.
    const ULONGLONG now = GetTickCount64();
    if (now - lastMessages_ < kMessagesEveryMilliseconds) return;
    lastMessages_ = now;
    if (const HWND window = Window()) RunPendingMessages(window);
}

void MoveProgressDialog::Idle() {
    if (stepping_ || stage_ == Stage::Done || !Window()) return;
    const StepGuard guard(stepping_);
    try {
        Step();
    } catch (...) {
        // A step that fails ends the move as a failed copy does: the steps before the switch leave
        // the old library whole, and the report names the failure. One that fails in the report
        // itself only ends the window.
        if (stage_ >= Stage::Report) {
            stage_ = Stage::Done;
            try {
                EndDialog(2);
            } catch (...) {
            }
        } else {
            Fail();
        }
    }
}

void MoveProgressDialog::Fail() {
    failed_ = true;
    stage_ = Stage::Report;
}

void MoveProgressDialog::FailWith(int note) {
    failureNote_ = note;
    Fail();
}

void MoveProgressDialog::Start() {
    if (destination_.empty()) {
        Fail();
        return;
    }
    // Noted before anything is made: a start after this host died looks for the move's record there.
    if (!library_.WritePreferences(destination_)) {
        FailWith(MoveIds::kNotRecordedNote);
        return;
    }
    noted_ = true;
    // The move begins in a folder that holds nothing, or makes it (its parent is there: the user
    // chose it, or it is the chosen folder); the record says which, and then lists all the move makes.
    const bool madeFolder = CreateDirectoryW(Utf8ToUtf16(destination_).c_str(), nullptr) != FALSE;
    made_ = MoveRecord::Writer::Create(destination_, MoveRecord::Kind::Made, oldFolder_, madeFolder);
    if (!made_) {
        if (madeFolder) RemoveDirectoryW(Utf8ToUtf16(destination_).c_str());
        Fail();
        return;
    }
    stage_ = Stage::Collect;
}

void MoveProgressDialog::Step() {
    // Stop ends the move at this boundary: before the switch nothing of the old library has been
    // touched, after it the deletion ends where it stands.
    if (stopRaised_ && stage_ < Stage::Report) stage_ = Stage::Report;
    switch (stage_) {
        case Stage::Start: Start(); break;
        case Stage::Collect: Collect(); break;
        case Stage::Count:
            SetTotal(static_cast<int32_t>(std::min<size_t>(moveList_.size() + 1, INT32_MAX)));
            ShowProgressNow(0);
            stage_ = Stage::MakeFolders;
            break;
        case Stage::MakeFolders: MakeFolders(); break;
        case Stage::CopyDatabase: CopyDatabase(); break;
        case Stage::Reopen: Reopen(); break;
        case Stage::CopyFiles: CopyFiles(); break;
        case Stage::Commit: Commit(); break;
        case Stage::Switch: Switch(); break;
        case Stage::PrepareDeletion:
            SetStageText(MoveIds::kDeletingFrames);
            next_ = 0;
            SetTotal(static_cast<int32_t>(std::min<size_t>(leaver_->Count(), INT32_MAX)));
            ShowProgressNow(0);
            stage_ = Stage::DeleteFiles;
            break;
        case Stage::DeleteFiles: DeleteFiles(); break;
        case Stage::RemoveFolders: RemoveFolders(); break;
        case Stage::Report: Report(); break;
        case Stage::Done: break;
    }
}

void MoveProgressDialog::Collect() {
    std::vector<std::string> files;
    if (oldFolder_.empty() || destination_.empty()) {
        Fail();
        return;
    }
    // A library loose among the user's files may have no frame files of its own yet.
    const bool loose = !LibraryFolders::SamePlace(folderThatMoves_, oldFolder_);
    const bool nothingToWalk = loose && GetFileAttributesW(Utf8ToUtf16(folderThatMoves_).c_str()) == INVALID_FILE_ATTRIBUTES;
    if (!nothingToWalk && !LibraryFolders::CollectFiles(folderThatMoves_, files, folders_)) {
        Fail();
        return;
    }
    // What stays is known by identity. Only a file of the same name as one of them can be one, so
    // a walk of thousands of files opens none but those.
    std::vector<std::string> staying = library_.FilesKeptInPlace();
    // The library file has a step of its own.
    staying.push_back(databaseFile_);
    const auto nameOf = [](const std::string& path) { return path.substr(path.find_last_of('\\') + 1); };
    for (size_t i = 0; i < files.size(); ++i) {
        if (i % kFilesBetweenMessages == kFilesBetweenMessages - 1) LetMessagesRun();
        const std::string name = nameOf(files[i]);
        const bool stays = std::any_of(staying.begin(), staying.end(), [&](const std::string& place) {
            return CompareStringOrdinal(Utf8ToUtf16(name).c_str(), -1, Utf8ToUtf16(nameOf(place)).c_str(), -1, TRUE) ==
                       CSTR_EQUAL &&
                   SameIdentity(files[i], place);
        });
        if (!stays) moveList_.push_back(std::move(files[i]));
    }
    stage_ = Stage::Count;
}

std::string MoveProgressDialog::UnderDestination(const std::string& path) const {
    return path.substr(std::min(path.size(), destination_.size() + (destination_.back() == '\\' ? 0 : 1)));
}

void MoveProgressDialog::MakeFolders() {
    // Outermost first, each noted before it is made; the folder the record lies in is there.
    for (const std::string& folder : folders_) {
        LetMessagesRun();
        const std::string made = LibraryFolders::DestinationOf(folder, oldFolder_, destination_);
        if (LibraryFolders::SamePlace(made, destination_)) continue;
        const std::string relative = UnderDestination(made);
        if (!made_->Note(MoveRecord::What::Folder, relative)) {
            Fail();
            return;
        }
        if (CreateDirectoryW(Utf8ToUtf16(made).c_str(), nullptr)) continue;
        // Something came there since the move began: not the move's to remove.
        made_->Note(MoveRecord::What::NotMade, relative);
        const DWORD attributes = GetFileAttributesW(Utf8ToUtf16(made).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            Fail();
            return;
        }
    }
    stage_ = Stage::CopyDatabase;
}

bool MoveProgressDialog::NoteAhead(MoveRecord::What what, size_t from, size_t& notedTo,
                                   const std::function<std::string(size_t)>& pathOf, size_t count) {
    if (from < notedTo) return true;
    std::vector<MoveRecord::Entry> entries;
    for (notedTo = from; notedTo < count && notedTo < from + kNotedAhead; ++notedTo)
        entries.push_back({what, UnderDestination(pathOf(notedTo))});
    return made_->Note(entries);
}

std::string MoveProgressDialog::CopyOf(const std::string& destination) {
    // The copy keeps a name of the move's own until every copy is made (Commit).
    return destination + std::string(LibraryFolders::kMoveCopySuffix);
}

bool MoveProgressDialog::CopyOne(const std::string& source, const std::string& destination, bool reportBytes, bool noted) {
    const std::string copy = CopyOf(destination);
    const std::string relative = UnderDestination(copy);
    LibraryFolders::CopyResult result = LibraryFolders::CopyResult::Failed;
    if (noted || made_->Note(MoveRecord::What::Copy, relative)) {
        result = LibraryFolders::CopyInChunks(source, copy, [&](uint64_t copied, uint64_t total) {
            if (reportBytes) {
                SetTotal(static_cast<int32_t>(std::min<uint64_t>(total / 1024, INT32_MAX)));
                SetProgress(static_cast<int32_t>(std::min<uint64_t>(copied / 1024, INT32_MAX)));
            }
            LetMessagesRun();
            return !stopRaised_;
        });
    }
    if (result == LibraryFolders::CopyResult::Copied) {
        copiesMade_.push_back(copy);
        return true;
    }
    // A copy that did not end leaves nothing of its own: what stands at its name is another's.
    made_->Note(MoveRecord::What::NotMade, relative);
    // A stopped copy is no failure of the destination: the move ends without the note. A file
    // another process holds open is no fault of the destination either: the note says so.
    if (result == LibraryFolders::CopyResult::Failed) failed_ = true;
    if (result == LibraryFolders::CopyResult::InUse) {
        failed_ = true;
        failureNote_ = MoveIds::kLibraryInUseNote;
    }
    stage_ = Stage::Report;
    return false;
}

void MoveProgressDialog::CopyDatabase() {
    SetStageText(MoveIds::kMovingDatabase);
    library_.CloseFramesLibrary();
    databaseClosed_ = true;
    if (!CopyOne(databaseFile_, destinationDatabase_, true)) return;
    ShowProgressNow(current_);
    stage_ = Stage::Reopen;
}

void MoveProgressDialog::Reopen() {
    library_.ReopenFramesLibrary();
    databaseClosed_ = false;
    SetStageText(MoveIds::kMovingFrames);
    next_ = 0;
    SetTotal(static_cast<int32_t>(std::min<size_t>(moveList_.size() + 1, INT32_MAX)));
    ShowProgressNow(0);
    stage_ = Stage::CopyFiles;
}

void MoveProgressDialog::CopyFiles() {
    const ULONGLONG end = GetTickCount64() + kSliceMilliseconds;
    while (next_ < moveList_.size()) {
        const std::string& source = moveList_[next_++];
        const size_t name = source.find_last_of('\\');
        fileInHand_ = source.substr(name == std::string::npos ? 0 : name + 1);
        const auto copyAt = [&](size_t i) {
            return CopyOf(LibraryFolders::DestinationOf(moveList_[i], oldFolder_, destination_));
        };
        if (!NoteAhead(MoveRecord::What::Copy, next_ - 1, notedCopies_, copyAt, moveList_.size())) {
            Fail();
            return;
        }
        if (!CopyOne(source, LibraryFolders::DestinationOf(source, oldFolder_, destination_), false, true)) return;
        SetTotal(static_cast<int32_t>(std::min<size_t>(moveList_.size() + 1, INT32_MAX)));
        SetProgress(static_cast<int32_t>(std::min<size_t>(next_, INT32_MAX)));
        LetMessagesRun();
        if (stopRaised_ || GetTickCount64() >= end) return;
    }
    // The last file stays named under the bar until the next stage's text replaces it.
    ShowProgressNow(current_);
    // The frame files take their names first and the library file last: a host that dies between
    // leaves no library file at the destination that could be taken for the library.
    std::stable_partition(copiesMade_.begin(), copiesMade_.end(), [&](const std::string& copy) {
        return !LibraryFolders::SamePlace(copy, destinationDatabase_ + std::string(LibraryFolders::kMoveCopySuffix));
    });
    nextCommit_ = 0;
    stage_ = Stage::Commit;
}

void MoveProgressDialog::Commit() {
    const ULONGLONG end = GetTickCount64() + kSliceMilliseconds;
    while (nextCommit_ < copiesMade_.size()) {
        const std::string& copy = copiesMade_[nextCommit_];
        const std::string name = copy.substr(0, copy.size() - LibraryFolders::kMoveCopySuffix.size());
        // Never over a file: the destination held nothing when the move began, and what came there
        // since is not the move's to replace.
        const std::string relative = UnderDestination(name);
        const auto nameAt = [&](size_t i) {
            return copiesMade_[i].substr(0, copiesMade_[i].size() - LibraryFolders::kMoveCopySuffix.size());
        };
        if (!NoteAhead(MoveRecord::What::Named, nextCommit_, notedNames_, nameAt, copiesMade_.size())) {
            Fail();
            return;
        }
        if (!MoveFileExW(Utf8ToUtf16(copy).c_str(), Utf8ToUtf16(name).c_str(), 0)) {
            made_->Note(MoveRecord::What::NotMade, relative);
            Fail();
            return;
        }
        ++nextCommit_;
        LetMessagesRun();
        if (stopRaised_ || GetTickCount64() >= end) return;
    }
    copiesMade_.clear();
    stage_ = Stage::Switch;
}

void MoveProgressDialog::RecordWhatGoes() {
    // The old library file and every file that moved, each under the old folder; the folders
    // outermost first. Whole before the switch: the next start may carry it out.
    std::vector<MoveRecord::Entry> entries;
    const auto under = [&](const std::string& path) {
        return path.substr(std::min(path.size(), oldFolder_.size() + (oldFolder_.back() == '\\' ? 0 : 1)));
    };
    entries.push_back({MoveRecord::What::File, under(databaseFile_)});
    for (const std::string& file : moveList_) entries.push_back({MoveRecord::What::File, under(file)});
    for (const std::string& folder : folders_)
        if (!LibraryFolders::SamePlace(folder, oldFolder_)) entries.push_back({MoveRecord::What::Folder, under(folder)});
    // A library folder of its own goes when it is left empty; a shared folder the library lay
    // loose in stays whatever it holds.
    const bool ownFolder = LibraryFolders::SamePlace(folderThatMoves_, oldFolder_);
    leaving_ = MoveRecord::Writer::Create(oldFolder_, MoveRecord::Kind::Leaving, destination_, ownFolder);
    if (leaving_ && !leaving_->Note(entries)) {
        leaving_->Remove();
        leaving_.reset();
    }
    // Without the record (an old folder that cannot be written) nothing of it is deleted: the old
    // files stay beside the library's new place.
    if (!leaving_)
        WriteLogLine("MoveLibrary> no record of what goes could be written in '%s': the old files stay there\n",
                     oldFolder_.c_str());
}

void MoveProgressDialog::Switch() {
    SetStageText(MoveIds::kDeletingDatabase);
    RecordWhatGoes();
    const auto keepOldLibrary = [&](int note) {
        library_.PointAt(oldFolder_);
        if (leaving_) leaving_->Remove();
        leaving_.reset();
        if (note) FailWith(note);
        else Fail();
    };
    // The old files go only when the library has opened at the destination, from the copy: had it
    // opened anywhere else (or not at all), deleting them would lose it.
    bool opened = false;
    try {
        library_.PointAt(destination_);
        const std::string now = library_.FramesLibraryFile();
        opened = !now.empty() && SameIdentity(now, destinationDatabase_) && !SameIdentity(now, databaseFile_);
    } catch (...) {
        opened = false;
    }
    if (!opened) {
        keepOldLibrary(0);
        return;
    }
    // The switch survives the host only once the preferences file has the new place, and with it
    // the record of what goes as the one in force: until then the old library is whole, and it
    // stays the one in use when the file cannot be written.
    if (!library_.WritePreferences(leaving_ ? oldFolder_ : std::string())) {
        keepOldLibrary(MoveIds::kNotRecordedNote);
        return;
    }
    switched_ = true;
    // What the move made is the library's now.
    made_->Remove();
    made_.reset();
    copiesMade_.clear();
    if (!leaving_) {
        stage_ = Stage::Report;
        return;
    }
    leaver_ = std::make_unique<MoveRecord::Leaver>(oldFolder_, leaving_->Noted());
    stage_ = Stage::PrepareDeletion;
}

void MoveProgressDialog::DeleteFiles() {
    const ULONGLONG end = GetTickCount64() + kSliceMilliseconds;
    while (next_ < leaver_->Count()) {
        leaver_->DeleteOld(next_++);
        SetProgress(static_cast<int32_t>(std::min<size_t>(next_, INT32_MAX)));
        LetMessagesRun();
        if (stopRaised_ || GetTickCount64() >= end) return;
    }
    ShowProgressNow(current_);
    stage_ = Stage::RemoveFolders;
}

void MoveProgressDialog::RemoveFolders() {
    leaver_->Finish(leaving_.get());
    leaving_.reset();
    stage_ = Stage::Report;
}

void MoveProgressDialog::Report() {
    stage_ = Stage::Done;
    if (databaseClosed_) {
        library_.ReopenFramesLibrary();
        databaseClosed_ = false;
    }
    // A move that did not switch takes back all it made, as its record lists it.
    if (!switched_ && made_) MoveRecord::TakeBack(destination_, made_->Noted(), made_.get());
    made_.reset();
    // A deletion that Stop ended stays in force: its record stays, named by the preferences file,
    // and the next start finishes it.
    const bool deletionLeft = leaving_ != nullptr;
    leaving_.reset();
    // Else nothing of the move is left to clear. Should the note stay (the file cannot be written
    // now), the next start finds no record there and drops it.
    if (noted_ && !deletionLeft) library_.WritePreferences("");
    if (failed_)
        Alert(this, MoveIds::kNoteAlert,
              LoadText(failureNote_ ? failureNote_ : MoveIds::kMoveFailedNote).c_str());
    EndDialog(2);
}

MoveOutcome MoveLibrary(MorvaneDialog* owner, LibrarySwitch& library, std::string_view chosen) {
    const std::string databaseFile = library.FramesLibraryFile();
    const auto refuse = [owner](int note) {
        MorvaneDialog::Alert(owner, MoveIds::kNoteAlert, LoadText(note).c_str());
        return MoveOutcome::Refused;
    };
    if (databaseFile.empty()) return refuse(MoveIds::kNoLibraryNote);
    const std::string folder = LibraryFolders::ParentOf(LibraryFolders::FullPath(databaseFile));
    // Loose in a folder that holds other things, the library would be that folder, and no later
    // move could tell its files from the others.
    const std::string destination = LibraryFolders::FolderOfItsOwn(chosen);
    // A library already loose there (Documents, a drive's top folder) may be gathered into a
    // folder of its own in the same place.
    const bool gathering =
        !destination.empty() && LibraryFolders::LibraryIsLoose(folder) && LibraryFolders::SamePlace(folder, chosen);
    switch (LibraryFolders::CheckMove(folder, gathering ? destination : std::string(chosen))) {
        case LibraryFolders::Refusal::None: break;
        case LibraryFolders::Refusal::NoLibraryFolder: return refuse(MoveIds::kNoLibraryNote);
        case LibraryFolders::Refusal::BadDestination: return refuse(MoveIds::kMoveFailedNote);
        default: return refuse(MoveIds::kMoveRefusedNote);
    }
    if (destination.empty()) return refuse(MoveIds::kNoOwnFolderNote);
    BusyState busy;
    const BusyScope hold(busy, WindowsToHold(owner));
    MoveProgressDialog dialog(owner, library, databaseFile, destination);
    return dialog.Run();
}

void ClearInterruptedMove(LibrarySwitch& library, std::string_view moveUnderway, std::string_view libraryFile) {
    if (moveUnderway.empty()) return;
    const std::string folder = LibraryFolders::FullPath(moveUnderway);
    // Another host's move, running now: what it made and deletes is its own to finish.
    if (folder.empty() || MoveRecord::IsHeld(folder)) return;
    const std::optional<MoveRecord::Contents> record = MoveRecord::Read(folder);
    const std::string libraryAt = libraryFile.empty() ? std::string() : LibraryFolders::ParentOf(LibraryFolders::FullPath(libraryFile));
    const bool libraryThere = !libraryAt.empty() && LibraryFolders::SamePlace(libraryAt, folder);
    if (!record) {
        WriteLogLine("ClearInterruptedMove> the preferences name '%s' as the place of a library move, but no record "
                     "of a move lies there: the note is dropped and nothing there is touched\n",
                     folder.c_str());
    } else if (record->kind == MoveRecord::Kind::Made && libraryThere) {
        // Not a moment a move leaves (it sets the record of what goes in force as it switches):
        // what lies there is the library in use, and stays.
        WriteLogLine("ClearInterruptedMove> the library in use lies in '%s': nothing of it is taken back\n", folder.c_str());
        MoveRecord::RemoveStale(folder, MoveRecord::Kind::Made, record->other);
    } else if (record->kind == MoveRecord::Kind::Made) {
        WriteLogLine("ClearInterruptedMove> taking back what a library move that did not end made in '%s'\n", folder.c_str());
        MoveRecord::TakeBack(folder, *record);
        // The record of what goes, should the host have died as it was being written.
        MoveRecord::RemoveStale(libraryAt, MoveRecord::Kind::Leaving, folder);
    } else {
        // The deletion goes on only where the library the move made is whole and in use: else the
        // old files may be the only library there is.
        const bool inUse = !libraryAt.empty() && LibraryFolders::SamePlace(libraryAt, record->other) &&
                           GetFileAttributesW(Utf8ToUtf16(libraryFile).c_str()) != INVALID_FILE_ATTRIBUTES;
        if (inUse) {
            WriteLogLine("ClearInterruptedMove> finishing the deletion of the library that moved from '%s'\n", folder.c_str());
            MoveRecord::Leaver leaver(folder, *record);
            for (size_t i = 0; i < leaver.Count(); ++i) leaver.DeleteOld(i);
            // The record of what the move made, should the host have died before it went.
            MoveRecord::RemoveStale(record->other, MoveRecord::Kind::Made, folder);
            leaver.Finish();
        } else {
            WriteLogLine("ClearInterruptedMove> the library is not in use in '%s', where a move from '%s' went: "
                         "nothing is deleted\n",
                         record->other.c_str(), folder.c_str());
            MoveRecord::RemoveStale(folder, MoveRecord::Kind::Leaving, record->other);
        }
    }
    library.WritePreferences("");
}
