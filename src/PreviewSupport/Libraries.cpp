#include "Libraries.h"

#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <type_traits>

#include "AlertIds.h"
#include "Errors.h"
#include "File.h"
#include "QVDatabase.h"

namespace {

// The libraries open at the start of a host call, before the user sees anything. Another process
// holds a library only for the moment it writes (an import's record, a new library's schema);
// one that keeps it longer than this is waited for no further: the call goes on without that
// library and says so, rather than holding the host for a minute.
constexpr int kOpenWaitMs = 5000;

// What the process keeps of one library: the open database, or the host call (its number) in
// which it could not be opened (so that the call's later opens neither wait nor alert again).
template <class Library>
struct LibrarySlot {
    std::unique_ptr<Library> database;
    // The path the open library was asked for, told apart from the place a later call wants.
    std::string openedFor;
    bool failed = false;
    uint32_t failedInCall = 0;

    bool FailedInCall(uint32_t call) const { return failed && failedInCall == call; }
    void MarkFailed(uint32_t call) {
        failed = true;
        failedInCall = call;
    }
    void Forget() {
        database.reset();
        failed = false;
    }
};

struct Libraries {
    LibrarySlot<QVDatabase> frames;
    LibrarySlot<QVPresetsDatabase> presets;
    std::string libraryPath;
    std::string standIn;
    std::optional<uint32_t> placeChosenIn;

    const std::string& PathInUse() const { return standIn.empty() ? libraryPath : standIn; }
};

Libraries& TheLibraries() {
    static Libraries libraries;
    return libraries;
}

// The alert that says why the library at path was not opened: the open's result (LibraryOpen)
// for a file that is refused, and "the disk or file may be locked" for anything else.
ErrorCode NotOpenedAlert(int32_t result, bool framesLibrary) {
    switch (result) {
    case LibraryOpen::NotALibrary:
        return AlertIds::kNotALibrary;
    case LibraryOpen::OldFormat:
        return AlertIds::kOldFormatLibrary;
    case LibraryOpen::Damaged:
        return AlertIds::kDamagedLibrary;
    case LibraryOpen::OtherKind:
        return framesLibrary ? AlertIds::kPresetsAtFramesPlace : AlertIds::kFramesAtPresetsPlace;
    default:
        return Err::FileNotOpenable;
    }
}

// Names the library file that could not be opened, and why. An alert that cannot be shown leaves
// the library absent all the same.
void ReportLibraryNotOpened(const std::string& path, ErrorCode alert) {
    try {
        RunModalDialog(nullptr, static_cast<int16_t>(alert), path.c_str(), nullptr);
    } catch (const ErrorCodeException&) {
    } catch (const std::bad_alloc&) {
    }
}

// Keeps the library when `open` succeeds. A library that fails is deleted at once, so the rest of
// the program sees it absent, and reported once in this host call, by the path it was asked to
// open (its default place when that is empty). An error raised on the way has shown its alert
// already.
template <class Library, class OpenFunction>
void OpenLibrary(LibrarySlot<Library>& slot, uint32_t callNumber, const std::string& requestedPath, OpenFunction open) {
    if (slot.database || slot.FailedInCall(callNumber)) return;
    std::string failedPath;
    int32_t result = 0;
    try {
        auto library = std::make_unique<Library>();
        library->SetBusyTimeout(kOpenWaitMs);
        result = open(*library);
        if (result == 0) {
            // Once open, the library's work waits for other processes as long as it always has.
            library->SetBusyTimeout(CppSQLiteDB::kDefaultBusyTimeoutMs);
            slot.database = std::move(library);
            slot.openedFor = requestedPath;
            slot.failed = false;
            return;
        }
        // The library's path names the file it tried while an open has not succeeded.
        failedPath = *library->Path() ? library->Path() : requestedPath;
        slot.MarkFailed(callNumber);
    } catch (const ErrorCodeException&) {
        slot.MarkFailed(callNumber);
        return;
    } catch (const std::bad_alloc&) {
        return;
    }
    ReportLibraryNotOpened(failedPath, NotOpenedAlert(result, std::is_same_v<Library, QVDatabase>));
}

}  // namespace

void OpenLibraries(uint32_t callNumber) {
    Libraries& libraries = TheLibraries();
    const std::string path = libraries.PathInUse();
    // Between calls nothing holds the library: one open at a place no longer in use goes.
    if (libraries.frames.database && libraries.frames.openedFor != path) libraries.frames.Forget();
    OpenLibrary(libraries.frames, callNumber, path, [&](QVDatabase& db) { return db.OpenAt(path.c_str()); });
    // Relative frame specs resolve against the folder of the open frames library.
    if (libraries.frames.database) SetFrameLibraryFolder(libraries.frames.database->Path());
    OpenLibrary(libraries.presets, callNumber, std::string(), [](QVPresetsDatabase& db) { return db.OpenDefault(); });
}

void SkipFramesLibrary(uint32_t callNumber) {
    LibrarySlot<QVDatabase>& frames = TheLibraries().frames;
    if (!frames.database) frames.MarkFailed(callNumber);
}

QVDatabase* FramesLibrary() { return TheLibraries().frames.database.get(); }

QVPresetsDatabase* PresetsLibrary() { return TheLibraries().presets.database.get(); }

void CloseLibraries() {
    TheLibraries().frames.Forget();
    TheLibraries().presets.Forget();
}

void CloseFramesLibraryFile() {
    if (QVDatabase* frames = FramesLibrary()) frames->Close();
}

int32_t ReopenFramesLibrary(uint32_t callNumber) {
    Libraries& libraries = TheLibraries();
    QVDatabase* frames = libraries.frames.database.get();
    if (!frames) {
        libraries.frames.failed = false;
        OpenLibraries(callNumber);
        return FramesLibrary() ? 0 : Err::FileNotOpenable;
    }
    int32_t result = Err::FileNotOpenable;
    try {
        result = frames->OpenAt(libraries.PathInUse().c_str());
    } catch (const ErrorCodeException& e) {
        result = e.code;
    } catch (const std::bad_alloc&) {
        result = Err::MemoryFull;
    }
    if (result == 0) {
        libraries.frames.openedFor = libraries.PathInUse();
        SetFrameLibraryFolder(frames->Path());
    }
    return result;
}

const std::string& LibraryPathSetting() { return TheLibraries().libraryPath; }

void SetLibraryPathSetting(std::string path) {
    Libraries& libraries = TheLibraries();
    // The same setting loaded again keeps the call's stand-in; a new one is where the user put
    // the library.
    if (path != libraries.libraryPath) libraries.standIn.clear();
    libraries.libraryPath = std::move(path);
}

void SetLibraryStandIn(std::string path, uint32_t callNumber) {
    TheLibraries().standIn = std::move(path);
    TheLibraries().placeChosenIn = callNumber;
}

bool LibraryPlaceChosenIn(uint32_t callNumber) { return TheLibraries().placeChosenIn == callNumber; }

const std::string& LibraryPathInUse() { return TheLibraries().PathInUse(); }
