#include "FilterDataRegistry.h"

#include <windows.h>

#include "Alerts.h"
#include "Errors.h"
#include "StringIds.h"
#include "Utf.h"

namespace {

constexpr wchar_t kValueName[] = L"FilterData";
constexpr wchar_t kOwnerName[] = L"FilterDataOwner";

// The 8-byte REG_QWORD value of that name; none for any other type or size.
bool ReadWord(HKEY key, const wchar_t* name, uint64_t& word) {
    uint64_t value = 0;
    DWORD type = 0, size = sizeof value;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_QWORD || size != sizeof value)
        return false;
    word = value;
    return true;
}

void WriteWord(HKEY key, const wchar_t* name, uint64_t word) {
    RegSetValueExW(key, name, 0, REG_QWORD, reinterpret_cast<const BYTE*>(&word), sizeof word);
}

}  // namespace

FilterDataRegistry::FilterDataRegistry() {
    char keyName[256];
    if (!LoadResourceString(StringIds::kProgramKey, keyName, sizeof keyName)) {
        keyName[0] = '\0';
        THROW_IF_ERROR(Err::ResourceMissing);
    }
    // The program's key also holds the user's lasting values (the preferences path, the last
    // folders): it is not made volatile, which would take them along at the end of the session.
    // The owner's identity is what keeps an old word from being taken for this process's.
    RegCreateKeyExW(HKEY_CURRENT_USER, Utf8ToUtf16(keyName).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                    KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, key_.Receive(), nullptr);
}

void FilterDataRegistry::Read(intptr_t* data) const {
    if (!key_) return;
    uint64_t value = 0, owner = 0;
    if (!ReadWord(key_.Get(), kValueName, value) || !ReadWord(key_.Get(), kOwnerName, owner) ||
        owner != ProcessIdentity())
        return;
    *data = static_cast<intptr_t>(value);
}

void FilterDataRegistry::Write(const intptr_t* data) const {
    if (!key_) return;
    WriteWord(key_.Get(), kValueName, static_cast<uint64_t>(*data));
    WriteWord(key_.Get(), kOwnerName, ProcessIdentity());
}

uint64_t FilterDataRegistry::ProcessIdentity() {
    FILETIME created{}, exited{}, kernel{}, user{};
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    const uint64_t start = (uint64_t{created.dwHighDateTime} << 32) | created.dwLowDateTime;
    return (uint64_t{GetCurrentProcessId()} << 40) ^ start;
}
