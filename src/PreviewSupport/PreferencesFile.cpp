#include "PreferencesFile.h"

#include <windows.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <span>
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

}  // namespace

void Load(Context& context) {
    SetDefaultPreferences(*context.settings);
    if (context.libraryPath.empty()) context.libraryPath = context.defaultLibraryPath;
    if (context.path.empty()) {
        ShowAlert(context, kFileNotFound, context.displayName);
        return;
    }
    std::vector<uint8_t> bytes;
    switch (StateOf(context.path, bytes)) {
    case FileState::Absent:
        return;
    case FileState::Unreadable:
        // Held by another process or not a file at all: it may be good, so it is neither read nor
        // declared corrupt; the defaults serve this run.
        return;
    case FileState::Present:
        break;
    }

    const bool corrupt = TakeStoredPreferences(PropertyListFile::FromBytes(bytes), *context.settings, context.libraryPath);
    if (!corrupt) return;

    if (ShowAlert(context, kFileCorrupt, std::string()) == kExitPlugInAnswer) throw ErrorCodeException{Err::Cancelled};
    SetDefaultPreferences(*context.settings);
    Save(context);
}

bool Save(const Context& context) {
    if (context.path.empty()) {
        ShowAlert(context, kFileNotFound, context.displayName);
        return false;
    }
    // A fresh dictionary: keys of an older file that this system no longer writes are not carried.
    PropertyListFile list;
    bool written = true;
    if (!list.SetData(kSettingsKey, std::span<const uint8_t>(context.settings->bytes, PreferenceSettings::kSize))) {
        ShowAlert(context, kFileNotWritten, std::string());
        written = false;
    }
    if (!list.SetString(kLibraryPathKey, context.libraryPath)) {
        ShowAlert(context, kFileNotWritten, std::string());
        written = false;
    }
    const std::optional<cf::FileUrl> url = cf::FileUrl::FromFileSystemPath(context.path);
    if (!url || !list.Save(*url)) {
        ShowAlert(context, kFileNotWritten, std::string());
        written = false;
    }
    return written;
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

PreferencesFile::Context UserContext() {
    PreferencesFile::Context context;
    context.settings = &Preferences();
    context.libraryPath = LibraryPathSetting();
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
            File::ResolveSpec(true, folder, name, context.defaultLibraryPath);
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
        throw;
    }
    SetLibraryPathSetting(context.libraryPath);
}

void SaveUserPreferences() { PreferencesFile::Save(UserContext()); }

PreferencesFile::LibraryPlace ChooseUserLibraryPlace() {
    PreferencesFile::LocationChecks checks;
    checks.alert = ShowHostAlert;
    return PreferencesFile::ChooseLibraryPlace(LibraryPathSetting(), UserContext().defaultLibraryPath, checks);
}
