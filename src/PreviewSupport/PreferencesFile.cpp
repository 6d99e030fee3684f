#include "PreferencesFile.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "Alerts.h"
#include "BigEndian.h"
#include "Errors.h"
#include "File.h"
#include "FileNames.h"
#include "Libraries.h"
#include "PreferenceSettings.h"
#include "PropertyListFile.h"
#include "StoredPreferences.h"
#include "StringIds.h"
#include "Utf.h"
#include "VantrelFileUtils.h"
#include "Win32Owners.h"

namespace PreferencesFile {

namespace {

int ShowAlert(const Context& context, ErrorCode id, const std::string& text) {
    return context.alert ? context.alert(id, text) : 1;
}

// What the file holds when it can be read: nothing at all (missing or empty), or its bytes.
enum class FileState { Absent, Present, Unreadable };

// The file is read once, and what was read is what is judged: another host's save replacing it
// between two reads would make the second fail, and a good file would be declared corrupt.
FileState StateOf(const std::string& path, std::vector<uint8_t>& bytes) {
    const uint32_t kind = GetFileKind(path);
    if (kind == 0) return FileState::Absent;
    if (!(kind & FileKind::kFile)) return FileState::Unreadable;
    if (!ReadWholeFile(path, bytes)) return FileState::Unreadable;
    return bytes.empty() ? FileState::Absent : FileState::Present;
}

bool IsFolder(const std::string& path) { return GetFileKind(path) & FileKind::kFolder; }

bool IsReadOnlyFile(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(Utf8ToUtf16(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           (attributes & FILE_ATTRIBUTE_READONLY);
}

// The location as an alert names it: one longer than any usable path keeps its start and its file
// name, so that the alert still has room to say what is wrong.
std::string ShownLocation(const std::string& path) {
    constexpr size_t kLongest = 260;
    constexpr size_t kHead = 40;
    constexpr size_t kTail = 40;
    if (path.size() <= kLongest) return path;
    size_t tail = path.size() - kTail;
    while (tail < path.size() && (static_cast<unsigned char>(path[tail]) & 0xC0) == 0x80) ++tail;
    return std::string(Utf8Prefix(path, kHead)) + "\xE2\x80\xA6" + path.substr(tail);
}

// How many names beside the file a kept copy tries before it gives up.
constexpr int kKeptNames = 100;

// The n-th name for a kept copy of path: "Quorvel 4.6 (unreadable).prf", then "(unreadable 2)".
std::string KeptName(const std::string& path, int n) {
    const size_t folderEnd = path.find_last_of('\\');
    const size_t dot = path.rfind('.');
    const size_t stemEnd = dot == std::string::npos || (folderEnd != std::string::npos && dot < folderEnd) ? path.size() : dot;
    const std::string mark = n == 1 ? " (unreadable)" : " (unreadable " + std::to_string(n) + ")";
    return path.substr(0, stemEnd) + mark + path.substr(stemEnd);
}

}  // namespace

std::string KeepUnreadableFile(const std::string& path, std::span<const uint8_t> bytes) {
    for (int n = 1; n <= kKeptNames; ++n) {
        const std::string kept = KeptName(path, n);
        std::vector<uint8_t> there;
        switch (StateOf(kept, there)) {
        case FileState::Absent:
            // An empty file of that name is someone's: it is not written over.
            if (GetFileKind(kept) != 0) continue;
            if (WriteNewFile(kept, bytes) == NewFileWrite::kWritten) return kept;
            // Taken meanwhile by another host keeping the same file: look at what it kept.
            if (GetFileKind(kept) == 0) return std::string();
            if (StateOf(kept, there) == FileState::Present && std::equal(there.begin(), there.end(), bytes.begin(), bytes.end()))
                return kept;
            continue;
        case FileState::Present:
            // The same file kept before (a run that ended at the alert, another host): it serves.
            if (std::equal(there.begin(), there.end(), bytes.begin(), bytes.end())) return kept;
            continue;
        case FileState::Unreadable:
            continue;
        }
    }
    return std::string();
}

namespace {

// The alert's text for a file that could not be read whole: what was kept of it, and where the
// file itself is.
std::string UnreadableText(const StoredReading& reading, const std::string& libraryPath, const std::string& kept,
                           bool readOnly) {
    std::string text = "The preference file appears to be corrupt.";
    if (reading.recordTaken) text += " The preferences in it are kept.";
    else if (!reading.parsed || reading.recordUnusable) text += " The preferences will be discarded.";
    switch (reading.location) {
    case StoredReading::Location::Taken:
        text += " The library stays at \"" + ShownLocation(libraryPath) + "\".";
        break;
    case StoredReading::Location::Unreadable:
        text += " The library location in it cannot be read: the library at \"" + ShownLocation(libraryPath) +
                "\" is used.";
        break;
    case StoredReading::Location::Absent:
        break;
    }
    if (readOnly) text += " The file is read-only, so it is left as it is.";
    else if (kept.empty()) text += " The file could not be copied aside, so it is left as it is.";
    else text += " The file as it was is kept as \"" + ShownLocation(kept) + "\".";
    return text;
}

void Remember(const Context& context) {
    if (!context.memory) return;
    context.memory->known = true;
    context.memory->settings = *context.settings;
    context.memory->libraryPath = context.libraryPath;
    context.memory->libraryMove = context.libraryMove;
}

// Why the file cannot be written, as far as this process can tell.
enum class NotWritten { Failed, ReadOnly, Folder };

NotWritten WhyNotWritten(const std::string& path) {
    if (IsFolder(path)) return NotWritten::Folder;
    return IsReadOnlyFile(path) ? NotWritten::ReadOnly : NotWritten::Failed;
}

// Tells a write that failed, once until a write succeeds. False, for the caller's answer.
bool TellNotWritten(const Context& context, NotWritten why) {
    if (context.memory && context.memory->toldNotWritten) return false;
    switch (why) {
    case NotWritten::ReadOnly:
        ShowAlert(context, kFileReadOnly, ShownLocation(context.path));
        break;
    case NotWritten::Folder:
        ShowAlert(context, kFileIsFolder, ShownLocation(context.path));
        break;
    case NotWritten::Failed:
        ShowAlert(context, kFileNotWritten, std::string());
        break;
    }
    if (context.memory) context.memory->toldNotWritten = true;
    return false;
}

}  // namespace

void Load(Context& context) {
    SetDefaultPreferences(*context.settings);
    if (context.libraryPath.empty()) context.libraryPath = context.defaultLibraryPath;
    context.libraryMove.clear();
    if (context.path.empty()) {
        ShowAlert(context, kFileNotFound, context.displayName);
        Remember(context);
        return;
    }
    std::vector<uint8_t> bytes;
    switch (StateOf(context.path, bytes)) {
    case FileState::Absent:
        Remember(context);
        return;
    case FileState::Unreadable:
        // Held by another process: it may be good, so it is neither read nor declared corrupt; the
        // defaults serve this run, and a save writes back only what changed. A folder in the file's
        // place never goes away on its own, and no save can get past it: that is told now, since a
        // run may well end without a save, and the folder is someone's, so it stays.
        Remember(context);
        if (IsFolder(context.path)) TellNotWritten(context, NotWritten::Folder);
        return;
    case FileState::Present:
        break;
    }

    const StoredReading reading = ReadStoredPreferences(bytes, *context.settings, context.libraryPath, context.libraryMove);
    if (reading.Readable()) {
        Remember(context);
        return;
    }

    // Nothing replaces the file before it is kept: a read-only file is not replaced at all.
    const bool readOnly = IsReadOnlyFile(context.path);
    const std::string kept = readOnly ? std::string() : KeepUnreadableFile(context.path, bytes);
    if (ShowAlert(context, kFileCorrupt, UnreadableText(reading, context.libraryPath, kept, readOnly)) ==
        kExitPlugInAnswer)
        throw ErrorCodeException{Err::Cancelled};
    Remember(context);
    if (readOnly || kept.empty()) {
        // Said in the alert: no save of this process writes to the file.
        if (context.memory) context.memory->toldNotWritten = true;
        return;
    }
    Save(context);
}

bool Save(const Context& context) {
    if (context.path.empty()) {
        ShowAlert(context, kFileNotFound, context.displayName);
        return false;
    }
    if (const NotWritten why = WhyNotWritten(context.path); why != NotWritten::Failed) return TellNotWritten(context, why);

    PreferenceSettings settings = *context.settings;
    std::string libraryPath = context.libraryPath;
    std::string libraryMove = context.libraryMove;
    // Read before write: what another host wrote since this process read the file stays, unless
    // this process changed the same value since.
    std::vector<uint8_t> bytes;
    if (StateOf(context.path, bytes) == FileState::Present) {
        PreferenceSettings theirs;
        SetDefaultPreferences(theirs);
        std::string theirPath, theirMove;
        const StoredReading reading = ReadStoredPreferences(bytes, theirs, theirPath, theirMove);
        if (!reading.Readable() && KeepUnreadableFile(context.path, bytes).empty())
            return TellNotWritten(context, NotWritten::Failed);
        const FileMemory* memory = context.memory;
        if (memory && memory->known) {
            if (reading.recordTaken) {
                TakeChangedFields(memory->settings, *context.settings, theirs);
                settings = theirs;
            }
            if (context.libraryPath == memory->libraryPath && reading.location == StoredReading::Location::Taken)
                libraryPath = theirPath;
            if (context.libraryMove == memory->libraryMove && reading.parsed) libraryMove = theirMove;
        }
    }

    // A fresh dictionary: keys of an older file that this system no longer writes are not carried.
    PropertyListFile list;
    bool filled = list.SetData(kSettingsKey, std::span<const uint8_t>(settings.bytes, PreferenceSettings::kSize)) &&
                  list.SetString(kLibraryPathKey, libraryPath);
    if (filled && !libraryMove.empty()) filled = list.SetString(kLibraryMoveKey, libraryMove);
    const std::optional<cf::FileUrl> url = cf::FileUrl::FromFileSystemPath(context.path);
    if (!filled || !url || !list.Save(*url)) return TellNotWritten(context, WhyNotWritten(context.path));
    Remember(context);
    if (context.memory) context.memory->toldNotWritten = false;
    return true;
}

std::string VolumeRoot(const std::string& path) {
    if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') {
        // "\\server\share\": the share is the volume a network library lies on.
        const size_t serverEnd = path.find('\\', 2);
        if (serverEnd == std::string::npos || serverEnd == 2) return std::string();
        const size_t shareEnd = path.find('\\', serverEnd + 1);
        if (shareEnd == serverEnd + 1) return std::string();
        return shareEnd == std::string::npos ? path + '\\' : path.substr(0, shareEnd + 1);
    }
    const size_t separator = path.find('\\');
    if (separator == std::string::npos || separator == 0) return std::string();
    return path.substr(0, separator + 1);
}

bool IsFullPath(const std::string& path) {
    if (path.size() >= 3 && path[1] == ':' && path[2] == '\\') {
        const char drive = static_cast<char>(path[0] | 0x20);
        return drive >= 'a' && drive <= 'z';
    }
    return path.rfind("\\\\", 0) == 0 && !VolumeRoot(path).empty();
}

bool QueryVolume(const std::wstring& root) {
    DWORD previousMode = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previousMode);
    const BOOL answered = GetVolumeInformationW(root.c_str(), nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0);
    SetThreadErrorMode(previousMode, nullptr);
    return answered != FALSE;
}

namespace {

// One volume query, shared by the caller and the thread that runs it: the last of the two to let
// go of it frees it, so a caller that stopped waiting leaves nothing the thread still needs.
struct VolumeQueryRun {
    std::wstring root;
    VolumeQuery query = nullptr;
    OwnedKernelObject done;
    std::atomic<bool> answered{false};
    std::atomic<int> holders{2};

    void Release() {
        if (holders.fetch_sub(1) == 1) delete this;
    }
};

DWORD WINAPI RunVolumeQuery(void* parameter) {
    auto* run = static_cast<VolumeQueryRun*>(parameter);
    // The module stays loaded until the query is over: the host may unload the plug-in while a
    // query it stopped waiting for is still in the system.
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&RunVolumeQuery), &module);
    // A thread's border: nothing raised passes it. A query that fails counts as no answer.
    try {
        run->answered = run->query(run->root);
    } catch (...) {
        run->answered = false;
    }
    SetEvent(run->done.Get());
    run->Release();
    if (module) FreeLibraryAndExitThread(module, 0);
    return 0;
}

}  // namespace

bool VolumeAnswersWithin(const std::string& root, uint32_t waitMs, VolumeQuery query) {
    auto owned = std::make_unique<VolumeQueryRun>();
    owned->root = Utf8ToUtf16(root);
    owned->query = query;
    owned->done.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    const OwnedKernelObject thread(owned->done ? CreateThread(nullptr, 0, RunVolumeQuery, owned.get(), 0, nullptr)
                                               : nullptr);
    // No thread to wait on: the query runs here, unbounded, as the system's call always did.
    if (!thread) return query(owned->root);
    VolumeQueryRun* run = owned.release();
    const bool inTime = WaitForSingleObject(run->done.Get(), waitMs) == WAIT_OBJECT_0;
    const bool answered = inTime && run->answered.load();
    run->Release();
    return answered;
}

namespace {

// A share, or a drive letter mapped to one: its server may keep the query for the network's own
// timeout. A local drive answers at once, present or not.
bool OnTheNetwork(const std::string& root) {
    return root.rfind("\\\\", 0) == 0 || GetDriveTypeW(Utf8ToUtf16(root).c_str()) == DRIVE_REMOTE;
}

bool VolumeAnswers(const std::string& root, const LocationChecks& checks) {
    if (OnTheNetwork(root)) return VolumeAnswersWithin(root, checks.volumeWaitMs, checks.query);
    return checks.query(Utf8ToUtf16(root));
}

bool StartsWith(const std::string& text, std::string_view start) { return text.rfind(start, 0) == 0; }

// Why a full path cannot hold the library, as far as the text tells: 0 when it may.
ErrorCode LocationTextFault(const std::string& path) {
    const size_t separator = path.rfind('\\');
    // "\\.\" and "\\?\" start the system's device paths, which the library's file functions do not
    // take; a file name such as "NUL" or "COM1.sdb" names a device in any folder.
    if (StartsWith(path, "\\\\.\\") || StartsWith(path, "\\\\?\\") ||
        IsDeviceName(std::string_view(path).substr(separator + 1)))
        return kDeviceLocation;
    if (path.back() == '\\') return kFolderLocation;
    return 0;
}

// Makes the folder the library file lies in, with its missing levels: 0 when the place can hold
// the library, otherwise the alert that says why not.
ErrorCode MakeLibraryFolder(const std::string& path) {
    const uint32_t kind = GetFileKind(path);
    if (kind & FileKind::kFolder) return kFolderLocation;
    if (kind != 0) return 0;
    // The folder creation also answers "exists" for a file of the folder's name: the folder is
    // usable only when it is one afterwards.
    FileSpec::CreateParentFolder(path);
    const size_t separator = path.rfind('\\');
    const bool made = GetFileKind(std::string_view(path).substr(0, separator)) & FileKind::kFolder;
    return made ? 0 : kFolderNotMade;
}

}  // namespace

LibraryPlace ChooseLibraryPlace(const std::string& libraryPath, const std::string& defaultPath,
                                const LocationChecks& checks) {
    const auto tell = [&](ErrorCode id, const std::string& text) {
        return checks.alert ? checks.alert(id, text) : kUseDefaultAnswer;
    };
    LibraryPlace place;
    // The default place serves when the location cannot. When it cannot either, the call goes on
    // without a frames library and says so (a default place that could not be found has said so).
    const auto serveFromDefault = [&](bool asStandIn) {
        if (asStandIn) place.standIn = defaultPath;
        if (defaultPath.empty() || MakeLibraryFolder(defaultPath) != 0) {
            if (!defaultPath.empty()) tell(kNoDefaultPlace, ShownLocation(defaultPath));
            place.check = LibraryCheck::FolderUnavailable;
        }
        return place;
    };
    const auto refuse = [&](ErrorCode why) {
        tell(why, ShownLocation(libraryPath));
        return serveFromDefault(true);
    };
    if (libraryPath.empty()) return serveFromDefault(false);
    // A relative location would name another file from every current folder: it is never used
    // as one.
    if (!IsFullPath(libraryPath)) return refuse(kNotAFullPath);
    if (const ErrorCode fault = LocationTextFault(libraryPath)) return refuse(fault);
    const std::string root = VolumeRoot(libraryPath);
    while (!VolumeAnswers(root, checks)) {
        const int answer = tell(kVolumeMissing, "The database volume (" + root +
                                                    ") is missing. Please connect it and try again, or use the "
                                                    "library at its default place for now.");
        if (answer != kTryAgainAnswer) return serveFromDefault(true);
    }
    if (const ErrorCode fault = MakeLibraryFolder(libraryPath)) return refuse(fault);
    return place;
}

}  // namespace PreferencesFile

namespace {

int ShowHostAlert(ErrorCode id, const std::string& text) {
    try {
        return RunModalDialog(nullptr, id, text.c_str(), nullptr);
    } catch (const ErrorCodeException&) {
    } catch (const std::bad_alloc&) {
    }
    // An alert that cannot be shown takes its first button: keep going with the defaults.
    return 1;
}

// What this process knows of the user's preferences file, and the move it has underway.
struct UserFile {
    PreferencesFile::FileMemory memory;
    std::string libraryMove;
};

UserFile& TheUserFile() {
    static UserFile file;
    return file;
}

PreferencesFile::Context UserContext() {
    PreferencesFile::Context context;
    context.settings = &Preferences();
    context.libraryPath = LibraryPathSetting();
    context.libraryMove = TheUserFile().libraryMove;
    context.memory = &TheUserFile().memory;
    context.alert = ShowHostAlert;
    // Each failure below has shown its own alert when it had one; the defaults then serve.
    try {
        File file;
        file.GetPreferencesPath(context.path);
    } catch (const ErrorCodeException&) {
        context.path.clear();
    }
    char folder[256];
    char name[256];
    if (LoadResourceString(StringIds::kDataFolder, folder, sizeof folder) &&
        LoadResourceString(StringIds::kFramesLibraryFile, name, sizeof name)) {
        try {
            // The frames library's own default place: the folder all users share.
            File::SpecialPath(true, folder, name, context.defaultLibraryPath);
        } catch (const ErrorCodeException&) {
            context.defaultLibraryPath.clear();
        }
    }
    return context;
}

}  // namespace

void LoadUserPreferences() {
    PreferencesFile::Context context = UserContext();
    try {
        PreferencesFile::Load(context);
    } catch (...) {
        SetLibraryPathSetting(context.libraryPath);
        TheUserFile().libraryMove = context.libraryMove;
        throw;
    }
    SetLibraryPathSetting(context.libraryPath);
    TheUserFile().libraryMove = context.libraryMove;
}

bool SaveUserPreferences() {
    const PreferencesFile::Context context = UserContext();
    const bool saved = PreferencesFile::Save(context);
    if (saved) File::NotePreferenceFile(context.path);
    return saved;
}

const std::string& LibraryMoveUnderway() { return TheUserFile().libraryMove; }

void SetLibraryMoveUnderway(std::string folder) { TheUserFile().libraryMove = std::move(folder); }

PreferencesFile::LibraryPlace ChooseUserLibraryPlace() {
    PreferencesFile::LocationChecks checks;
    checks.alert = ShowHostAlert;
    return PreferencesFile::ChooseLibraryPlace(LibraryPathSetting(), UserContext().defaultLibraryPath, checks);
}
