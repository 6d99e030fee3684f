#include "MoveProgressDialog.h"

#include <windows.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "Alerts.h"
#include "BusyScope.h"
#include "LibraryFolders.h"
#include "PendingMessages.h"
#include "Utf.h"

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

std::string LoadText(int id) {
    char text[512] = {};
    return LoadResourceString(id, text, sizeof text) ? std::string(text) : std::string();
}

// Paths compared as the file system compares names.
std::string LowerCase(const std::string& path) {
    std::wstring wide = Utf8ToUtf16(path);
    CharLowerBuffW(wide.data(), static_cast<DWORD>(wide.size()));
    return Utf16ToUtf8(wide);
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
    if (liveMark_ != INVALID_HANDLE_VALUE) CloseHandle(liveMark_);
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
    // The move begins in a folder that holds nothing: whatever it leaves there is its own.
    if (GetFileAttributesW(Utf8ToUtf16(destination_).c_str()) == INVALID_FILE_ATTRIBUTES) {
        if (!LibraryFolders::MakeFolder(destination_)) {
            Fail();
            return;
        }
        madeFolder_ = destination_;
    }
    liveMark_ = LibraryFolders::OpenLiveMark(destination_);
    if (liveMark_ == INVALID_HANDLE_VALUE) {
        Fail();
        return;
    }
    // Noted before anything is copied: a start after this host died clears the copies.
    if (!library_.WritePreferences(destination_)) {
        FailWith(MoveIds::kNotRecordedNote);
        return;
    }
    noted_ = true;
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
            stage_ = Stage::CopyDatabase;
            break;
        case Stage::CopyDatabase: CopyDatabase(); break;
        case Stage::Reopen: Reopen(); break;
        case Stage::CopyFiles: CopyFiles(); break;
        case Stage::Commit: Commit(); break;
        case Stage::Switch: Switch(); break;
        case Stage::PrepareDeletion:
            SetStageText(MoveIds::kDeletingFrames);
            // A copy is a new file renamed into its folder: it is another file than its original
            // exactly when its folder is another folder. That is asked once for each folder.
            for (const std::string& folder : folders_)
                if (!LibraryFolders::SamePlace(folder, LibraryFolders::DestinationOf(folder, oldFolder_, destination_)))
                    foldersApart_.insert(folder);
            next_ = 0;
            SetTotal(static_cast<int32_t>(std::min<size_t>(moveList_.size() + 1, INT32_MAX)));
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
    // What the destination holds already (a copy over it is no file of the move's own to take back).
    std::vector<std::string> found, foundFolders;
    if (LibraryFolders::CollectFiles(destination_, found, foundFolders))
        for (const std::string& file : found) foundAtDestination_.insert(LowerCase(file));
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

bool MoveProgressDialog::CopyOne(const std::string& source, const std::string& destination, bool reportBytes) {
    // The copy keeps a name of the move's own until every copy is made (Commit).
    const std::string copy = destination + std::string(LibraryFolders::kMoveCopySuffix);
    const bool existed = foundAtDestination_.count(LowerCase(copy)) > 0;
    const LibraryFolders::CopyResult result =
        LibraryFolders::CopyInChunks(source, copy, [&](uint64_t copied, uint64_t total) {
            if (reportBytes) {
                SetTotal(static_cast<int32_t>(std::min<uint64_t>(total / 1024, INT32_MAX)));
                SetProgress(static_cast<int32_t>(std::min<uint64_t>(copied / 1024, INT32_MAX)));
            }
            LetMessagesRun();
            return !stopRaised_;
        });
    if (result == LibraryFolders::CopyResult::Copied) {
        if (!existed) copiesMade_.push_back(copy);
        return true;
    }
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
        if (!CopyOne(source, LibraryFolders::DestinationOf(source, oldFolder_, destination_), false)) return;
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
        if (!MoveFileExW(Utf8ToUtf16(copy).c_str(), Utf8ToUtf16(name).c_str(), 0)) {
            Fail();
            return;
        }
        committed_.push_back(name);
        ++nextCommit_;
        LetMessagesRun();
        if (stopRaised_ || GetTickCount64() >= end) return;
    }
    copiesMade_.clear();
    stage_ = Stage::Switch;
}

void MoveProgressDialog::Switch() {
    SetStageText(MoveIds::kDeletingDatabase);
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
        library_.PointAt(oldFolder_);
        Fail();
        return;
    }
    // The switch survives the host only once the preferences file has the new place: until then
    // the old library is whole, and it stays the one in use when the file cannot be written.
    if (!library_.WritePreferences(destination_)) {
        library_.PointAt(oldFolder_);
        FailWith(MoveIds::kNotRecordedNote);
        return;
    }
    switched_ = true;
    copiesMade_.clear();
    committed_.clear();
    if (LibraryFolders::CopyStandsFor(databaseFile_, destinationDatabase_))
        DeleteFileW(Utf8ToUtf16(databaseFile_).c_str());
    stage_ = Stage::PrepareDeletion;
}

void MoveProgressDialog::DeleteFiles() {
    const ULONGLONG end = GetTickCount64() + kSliceMilliseconds;
    while (next_ < moveList_.size()) {
        const std::string& file = moveList_[next_++];
        // Only a file whose copy stands for it goes: the same size, and truly another file.
        if (foldersApart_.count(file.substr(0, file.find_last_of('\\'))) &&
            LibraryFolders::SameSizeFiles(file, LibraryFolders::DestinationOf(file, oldFolder_, destination_)))
            DeleteFileW(Utf8ToUtf16(file).c_str());
        SetProgress(static_cast<int32_t>(std::min<size_t>(next_, INT32_MAX)));
        LetMessagesRun();
        if (stopRaised_ || GetTickCount64() >= end) return;
    }
    ShowProgressNow(current_);
    stage_ = Stage::RemoveFolders;
}

void MoveProgressDialog::RemoveFolders() {
    // Innermost first; a folder that still holds something (a file left behind) stays.
    for (auto it = folders_.rbegin(); it != folders_.rend(); ++it) RemoveDirectoryW(Utf8ToUtf16(*it).c_str());
    stage_ = Stage::Report;
}

void MoveProgressDialog::RemoveCopies() {
    for (auto it = copiesMade_.rbegin(); it != copiesMade_.rend(); ++it) DeleteFileW(Utf8ToUtf16(*it).c_str());
    copiesMade_.clear();
    for (auto it = committed_.rbegin(); it != committed_.rend(); ++it) DeleteFileW(Utf8ToUtf16(*it).c_str());
    committed_.clear();
    // The folders the copies made, innermost first; the destination itself was there before,
    // unless the move made it.
    for (auto it = folders_.rbegin(); it != folders_.rend(); ++it) {
        const std::string folder = LibraryFolders::DestinationOf(*it, oldFolder_, destination_);
        if (!SameIdentity(folder, destination_)) RemoveDirectoryW(Utf8ToUtf16(folder).c_str());
    }
    if (!madeFolder_.empty()) RemoveDirectoryW(Utf8ToUtf16(madeFolder_).c_str());
}

void MoveProgressDialog::Report() {
    stage_ = Stage::Done;
    if (databaseClosed_) {
        library_.ReopenFramesLibrary();
        databaseClosed_ = false;
    }
    // The mark goes before the folders it lies in.
    if (liveMark_ != INVALID_HANDLE_VALUE) {
        CloseHandle(liveMark_);
        liveMark_ = INVALID_HANDLE_VALUE;
    }
    if (!switched_) RemoveCopies();
    // Nothing of the move is left to clear. Should the note stay (the file cannot be written
    // now), the next start finds nothing and takes it away.
    if (noted_) library_.WritePreferences("");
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
    // Another host's move, running now: its copies are its own to finish or take back.
    if (LibraryFolders::MoveIsLive(moveUnderway)) return;
    const std::string libraryAt = libraryFile.empty() ? std::string() : LibraryFolders::ParentOf(libraryFile);
    // Where the library lives now (the move had switched), its folders stay as they are. Else the
    // copies go, those that had taken their names as well: the library in use is the one they
    // were made from.
    const bool libraryThere = !libraryAt.empty() && LibraryFolders::SamePlace(libraryAt, moveUnderway);
    LibraryFolders::RemovePartialCopy(moveUnderway, !libraryThere, libraryThere ? std::string_view() : libraryFile);
    library.WritePreferences("");
}
