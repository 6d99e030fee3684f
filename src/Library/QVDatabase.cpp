#include "QVDatabase.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "Alerts.h"
#include "BigEndian.h"
#include "File.h"
#include "FileNames.h"
#include "RelativePaths.h"
#include "StringIds.h"
#include "Utf.h"
#include "Win32Owners.h"

namespace {

constexpr ColumnDef kBaseColumns[] = {{"NextRecordID", "Integer"}, {"Version", "Integer"}};
constexpr ColumnDef kFramesColumns[] = {
    {"RID", "Integer Primary Key"}, {"Filename", "Text"},       {"PathType", "Integer"},
    {"Path", "Text"},               {"Category", "Text null"},  {"Favorite", "Boolean null"},
    {"Missing", "Boolean null", false}, {"Thumbnail", "Blob null"}, {"Rating", "Integer null"},
};
constexpr ColumnDef kTexturesColumns[] = {
    {"RID", "Integer Primary Key"}, {"Filename", "Text"},      {"PathType", "Integer"},
    {"Path", "Text"},               {"Category", "Text null"}, {"Favorite", "Boolean null"},
    {"Missing", "Boolean null"},    {"Thumbnail", "Blob null"},
};
constexpr ColumnDef kPresetsColumns[] = {
    {"RID", "Integer Primary Key"}, {"name", "Text"},           {"PathType", "Integer"},
    {"Path", "Text"},               {"Favorite", "Boolean null"}, {"LastUsed", "Boolean null", false},
    {"Definition", "Blob null", false}, {"Thumbnail", "Blob null", false}, {"Category", "Text null"},
    {"Rating", "Integer null"},     {"modification", "Unsigned Long null"},
};
constexpr ColumnDef kPreviewColumns[] = {{"RID", "Integer"}, {"Preview", "Blob null"}};
constexpr ColumnDef kSettingsColumns[] = {
    {"TableName", "Text"}, {"Category", "Text null"}, {"Search", "Text null"}, {"Selection", "Blob null"}};

constexpr IndexDef kRidAndFilename[] = {{"RID", true}, {"Filename", false}};
constexpr IndexDef kRidAndName[] = {{"RID", true}, {"name", false}};
constexpr IndexDef kRidOnly[] = {{"RID", true}};
constexpr IndexDef kTableNameOnly[] = {{"TableName", true}};

constexpr TableDef kTables[LibraryTable::Count] = {
    {"Base", kBaseColumns, {}},
    {"Frames", kFramesColumns, kRidAndFilename},
    {"Textures", kTexturesColumns, kRidAndFilename},
    {"Presets", kPresetsColumns, kRidAndName},
    {"RGBPreviews", kPreviewColumns, kRidOnly},
    {"InMaskPreviews", kPreviewColumns, kRidOnly},
    {"OutMaskPreviews", kPreviewColumns, kRidOnly},
    {"Settings", kSettingsColumns, kTableNameOnly},
};

constexpr int kFramesLibraryTables[] = {LibraryTable::Base,        LibraryTable::Frames,         LibraryTable::Textures,
                                        LibraryTable::Presets,     LibraryTable::RGBPreviews,    LibraryTable::InMaskPreviews,
                                        LibraryTable::OutMaskPreviews};
constexpr int kPresetsLibraryTables[] = {LibraryTable::Base, LibraryTable::Presets, LibraryTable::Settings};
// The preview rows a frame row takes with it when it is deleted.
constexpr int kPreviewTables[] = {LibraryTable::RGBPreviews, LibraryTable::InMaskPreviews, LibraryTable::OutMaskPreviews};
// The tables each library's records live in (the others are made but never used).
constexpr int kFramesRecordTables[] = {LibraryTable::Base, LibraryTable::Frames, LibraryTable::RGBPreviews,
                                       LibraryTable::InMaskPreviews, LibraryTable::OutMaskPreviews};
constexpr int kPresetsRecordTables[] = {LibraryTable::Base, LibraryTable::Presets};

// The type a column is made with, as the schema reports it: the declared type without the
// constraint that follows it ("Blob null" is a Blob column, "Integer Primary Key" an Integer one).
std::string_view TypeOfDeclaration(std::string_view declared) {
    for (const std::string_view constraint : {std::string_view(" null"), std::string_view(" Primary Key")}) {
        if (declared.size() > constraint.size() && declared.substr(declared.size() - constraint.size()) == constraint)
            return declared.substr(0, declared.size() - constraint.size());
    }
    return declared;
}

constexpr size_t kNameCapacity = 256;

constexpr int32_t kNoFolderName = 3;
constexpr int32_t kNoFileName = -43;

// How many names a new library's file beside its place tries before the open gives up.
constexpr int kMakeNameAttempts = 100;

const char* NameOf(int table) { return kTables[table].name; }

// The column that carries a record's id in every table that holds records.
constexpr const char* kRecordIdColumn = "RID";

bool HoldsRecordIds(int table) { return std::strcmp(kTables[table].columns[0].name, kRecordIdColumn) == 0; }

// A stored id or counter as a 64-bit number, so that a value beyond 32 bits is seen as such
// rather than wrapped into a valid-looking id; none for NULL or a value that is no number.
std::optional<int64_t> RecordIdFromText(const char* text) {
    if (!text) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    if (end == text || errno == ERANGE) return std::nullopt;
    return static_cast<int64_t>(value);
}

bool FileExists(const std::string& path) {
    return GetFileAttributesW(Utf8ToUtf16(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The header of a database file that SQLite 3 wrote: its magic text, the page size, the change
// counter with the copy of it that vouches for the page count, and the page count.
constexpr std::string_view kSqlite3Magic{"SQLite format 3\0", 16};
constexpr size_t kHeaderSize = 100;
constexpr size_t kPageSizeField = 16;
constexpr size_t kChangeCounterField = 24;
constexpr size_t kPageCountField = 28;
constexpr size_t kValidForField = 92;
constexpr uint32_t kSmallestPage = 512;
constexpr uint32_t kLargestPage = 65536;

// What the first bytes and the size of a file of one byte or more at a library's place say of it
// before SQLite reads it: 0 for a whole-looking SQLite 3 file, or why it is refused. SQLite itself
// would take a truncated one for as much as is left of it.
int32_t ClassifyLibraryHeader(std::string_view head, uint64_t fileSize) {
    if (IsSqlite2Header(head)) return LibraryOpen::OldFormat;
    if (head.substr(0, kSqlite3Magic.size()) != kSqlite3Magic.substr(0, std::min(head.size(), kSqlite3Magic.size())))
        return LibraryOpen::NotALibrary;
    // A file that begins as a database and ends inside its header is what is left of one.
    if (head.size() < kHeaderSize) return LibraryOpen::Damaged;
    const auto* bytes = reinterpret_cast<const uint8_t*>(head.data());
    uint32_t pageSize = BigEndian::Read16(bytes + kPageSizeField);
    if (pageSize == 1) pageSize = kLargestPage;
    if (pageSize < kSmallestPage || pageSize > kLargestPage || (pageSize & (pageSize - 1)) != 0)
        return LibraryOpen::Damaged;
    // A database is whole pages; and the page count, where the header vouches for it, is all there.
    if (fileSize % pageSize != 0) return LibraryOpen::Damaged;
    const uint32_t pages = BigEndian::Read32(bytes + kPageCountField);
    const bool countValid = pages != 0 && BigEndian::Read32(bytes + kChangeCounterField) ==
                                              BigEndian::Read32(bytes + kValidForField);
    if (countValid && fileSize < static_cast<uint64_t>(pages) * pageSize) return LibraryOpen::Damaged;
    return 0;
}

// What stands at a library's place.
struct PlaceFound {
    bool absent = false;  // nothing: a new library may be made there
    int32_t refused = 0;  // why what is there is not opened (LibraryOpen), or 0
    // A file of zero bytes: an empty database, which holds nothing to keep. A new library takes
    // its place.
    bool empty = false;

    bool Vacant() const { return absent || empty; }
};

// Looks at the place without writing: a device or a folder is no library, and a file is read
// only as far as its header.
PlaceFound LookAtPlace(const std::string& path) {
    const size_t separator = path.find_last_of("\\/");
    const std::string_view name = std::string_view(path).substr(separator == std::string::npos ? 0 : separator + 1);
    // "\\.\" names devices and "\\?\" passes any name on unchecked; a device name is a
    // device in every folder.
    if (path.rfind("\\\\.\\", 0) == 0 || path.rfind("\\\\?\\", 0) == 0 || IsDeviceName(name))
        return {false, LibraryOpen::NotALibrary};
    const std::wstring wide = Utf8ToUtf16(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {true, 0};
        return {false, LibraryOpen::Locked};
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return {false, LibraryOpen::NotALibrary};
    const OwnedFile file(CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return {false, LibraryOpen::Locked};
    if (GetFileType(file.Get()) != FILE_TYPE_DISK) return {false, LibraryOpen::NotALibrary};
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.Get(), &size) || size.QuadPart < 0) return {false, LibraryOpen::Locked};
    if (size.QuadPart == 0) return {false, 0, true};
    std::array<char, kHeaderSize> head{};
    const DWORD wanted = static_cast<DWORD>(std::min<uint64_t>(head.size(), static_cast<uint64_t>(size.QuadPart)));
    DWORD read = 0;
    if (wanted > 0 && (!ReadFile(file.Get(), head.data(), wanted, &read, nullptr) || read != wanted))
        return {false, LibraryOpen::Locked};
    return {false, ClassifyLibraryHeader(std::string_view(head.data(), read), static_cast<uint64_t>(size.QuadPart))};
}

// The refusal an open's failure stands for: SQLite's codes for a locked or damaged file, and a
// file that is no database of its kind.
int32_t OpenFailure(int code) {
    switch (code) {
    case SqlCode::Busy:
    case SqlCode::Locked:
        return LibraryOpen::Locked;
    default:
        return code;
    }
}

// How long a replacement waits between its tries while another process holds the empty file.
constexpr DWORD kReplaceRetryMs = 20;

// Puts the library made at `made` in the place of the empty file at `place`, only while that is
// still a file of zero bytes that may be written, and only when no process holds it open (the
// system never replaces a file in use): a library another process put there meanwhile stays, and
// is the one. A process that holds the empty file for a moment (looking at it) is waited for up to
// waitMs. The replacement is one rename, so a host that dies on the way leaves the empty file or
// the whole library.
bool ReplaceEmptyFile(const std::wstring& made, const std::wstring& place, int waitMs) {
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(std::max(waitMs, 0));
    for (;;) {
        WIN32_FILE_ATTRIBUTE_DATA found{};
        if (!GetFileAttributesExW(place.c_str(), GetFileExInfoStandard, &found)) return false;
        if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0 ||
            found.nFileSizeHigh != 0 || found.nFileSizeLow != 0)
            return false;
        if (MoveFileExW(made.c_str(), place.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
        const DWORD error = GetLastError();
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || GetTickCount64() >= deadline)
            return false;
        Sleep(kReplaceRetryMs);
    }
}

bool IsAlreadyExists(const CppSQLiteException& e) { return std::strstr(e.ErrorMessage(), "already exists") != nullptr; }

std::string LoadName(int stringId) {
    std::array<char, kNameCapacity> name{};
    if (!LoadResourceString(stringId, name.data(), name.size())) return {};
    return name.data();
}

// "create table T (a A, b B);"
void FormatCreateTable(CppSQLiteBuffer& sql, const TableDef& table) {
    CppSQLiteBuffer columns;
    const size_t last = table.columns.size() - 1;
    for (size_t i = 0; i < table.columns.size(); ++i) {
        const ColumnDef& column = table.columns[i];
        columns.Format(i < last ? "%s%s %s, " : "%s%s %s", columns.Get(), column.name, column.declaredType);
    }
    sql.Format("create table %s (", table.name);
    sql.Format("%s%s);", sql.Get(), columns.Get());
}

void FormatCreateIndex(CppSQLiteBuffer& sql, const TableDef& table, const IndexDef& index) {
    sql.Format(index.unique ? "create unique index %s_%s on %s (%s);" : "create index %s_%s on %s (%s);", table.name,
               index.column, table.name, index.column);
}

}  // namespace

const TableDef& LibraryTableDef(int id) { return kTables[id]; }

QVDatabase::QVDatabase() { SetBusyTimeout(kDefaultBusyTimeoutMs); }

QVDatabase::~QVDatabase() = default;

int32_t QVDatabase::FindTable(const char* name) {
    if (!name) return -1;
    for (int id = 0; id < LibraryTable::Count; ++id) {
        if (std::strcmp(kTables[id].name, name) == 0) return id;
    }
    return -1;
}

void QVDatabase::InitNames() {
    folderName_ = LoadName(StringIds::kDataFolder);
    fileName_ = LoadName(StringIds::kFramesLibraryFile);
}

void QVPresetsDatabase::InitNames() {
    folderName_ = LoadName(StringIds::kDataFolder);
    fileName_ = LoadName(StringIds::kPresetsLibraryFile);
}

int32_t QVDatabase::BuildPathIn(bool commonFolder) {
    if (folderName_.empty() || fileName_.empty()) InitNames();
    if (folderName_.empty()) return kNoFolderName;
    if (fileName_.empty()) return kNoFileName;
    std::string path;
    File::ResolveSpec(commonFolder, folderName_.c_str(), fileName_.c_str(), path);
    if (path.size() >= kPathCapacity) return SqlCode::CantOpen;
    path_ = path;
    return 0;
}

int32_t QVDatabase::BuildPath() { return BuildPathIn(true); }

int32_t QVPresetsDatabase::BuildPath() { return BuildPathIn(false); }

bool QVDatabase::HasLibraryName(const std::string& path) {
    if (fileName_.empty()) InitNames();
    const size_t separator = path.find_last_of("\\/");
    const std::wstring name = Utf8ToUtf16(std::string_view(path).substr(separator == std::string::npos ? 0 : separator + 1));
    const std::wstring own = Utf8ToUtf16(fileName_);
    return !own.empty() && CompareStringOrdinal(name.c_str(), static_cast<int>(name.size()), own.c_str(),
                                                static_cast<int>(own.size()), TRUE) == CSTR_EQUAL;
}

int32_t QVDatabase::OpenDefault() {
    if (const int32_t result = BuildPath()) return result;
    return OpenPath(std::string(path_));
}

int32_t QVDatabase::OpenAt(const char* path) {
    if (!path || !*path) return OpenDefault();
    return OpenPath(path);
}

int32_t QVDatabase::OpenPath(const std::string& path) {
    filePath_ = path;
    if (path.size() >= kPathCapacity) return SqlCode::CantOpen;
    path_ = path;
    try {
        // Whatever stands at the place is looked at before anything could write to it: only a
        // library of this kind, or a new one made here, is opened.
        PlaceFound place = LookAtPlace(path_);
        // Only an empty file of the library's own name is a library cut off at nothing: a
        // preference may name any file, and an empty file of the user's is no library of ours to
        // put a new one in the place of. It is left as it is, as any other that is no library.
        if (place.empty && !HasLibraryName(path_)) place = {false, LibraryOpen::NotALibrary};
        // A journal beside an empty file would be played into the library made in its place: the
        // file is then left as it is, as any other that is no library.
        if (place.empty) {
            if (const int32_t refused = KindBesideJournal()) return refused;
        }
        const bool made = place.Vacant() && MakeLibraryFile(path_, place.empty);
        if (!made) {
            // Another process's new library may have come in meanwhile: it is looked at as well.
            if (place.Vacant()) place = LookAtPlace(path_);
            // An empty file still there was held open by another process all the while, or may
            // not be written.
            if (place.empty) return LibraryOpen::Locked;
            if (place.refused) return place.refused;
            if (const int32_t refused = KindBesideJournal()) return refused;
        }
        Open(path_.c_str(), OpenMode::ExistingOnly);
        if (!made) {
            // The user's own file, another program's database, the other library: not this
            // library, and not to be made one.
            if (const int32_t refused = CheckLibraryKind()) {
                Close();
                return refused;
            }
            // Checked before anything is made in it: a table the library cannot be given is no
            // reason to write to the user's file.
            if (HoldsOtherObjectsForTables()) {
                Close();
                return LibraryOpen::Damaged;
            }
            // A library of an older make may lack parts of the schema.
            CreateTables();
        }
    } catch (const CppSQLiteException& e) {
        Close();
        return OpenFailure(e.ErrorCode());
    }
    // From now on the path is the library folder, the base of relative stored paths.
    const size_t lastSeparator = path_.rfind('\\');
    if (lastSeparator != std::string::npos) path_.resize(lastSeparator);
    return 0;
}

bool QVDatabase::MakeLibraryFile(const std::string& path, bool replaceEmpty) {
    // A file beside the place, on the same volume so that the move is a rename, under a name that
    // no other process holds: it is created exclusively, and another name is tried while one is
    // taken (processes of other machines that share the folder may have the same id).
    std::string made;
    for (int attempt = 0; made.empty(); ++attempt) {
        if (attempt == kMakeNameAttempts) throw CppSQLiteException(SqlCode::CantOpen, "no name for the new library");
        const std::string name = path + "." + std::to_string(GetCurrentProcessId()) + "-" +
                                 std::to_string(GetTickCount64()) + "-" + std::to_string(attempt) + ".new";
        const HANDLE created = CreateFileW(Utf8ToUtf16(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (created != INVALID_HANDLE_VALUE) {
            CloseHandle(created);
            made = name;
        } else if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) {
            throw CppSQLiteException(SqlCode::CantOpen, "the new library could not be created");
        }
    }
    const std::wstring madeName = Utf8ToUtf16(made);
    const auto discard = [&] {
        Close();
        DeleteFileW(madeName.c_str());
        DeleteFileW(Utf8ToUtf16(made + "-journal").c_str());
    };
    try {
        Open(made.c_str(), OpenMode::CreateWhenMissing);
        CreateTables();
        Close();
    } catch (const CppSQLiteException&) {
        discard();
        throw;
    }
    // Without leave to replace anything but an empty file: a library another process moved in
    // first stays, and is the one.
    const std::wstring place = Utf8ToUtf16(path);
    if (replaceEmpty ? ReplaceEmptyFile(madeName, place, BusyTimeout()) : MoveFileExW(madeName.c_str(), place.c_str(), 0))
        return true;
    discard();
    if (FileExists(path)) return false;
    throw CppSQLiteException(SqlCode::CantOpen, "the new library could not be put in its place");
}

// A journal or write-ahead log beside the file would be played into it by the writable open (a
// rollback, a checkpoint) before its kind is known: another program's database would be written.
// Then the kind is read first from the file alone, untouched. A file that cannot be read so (a
// library of ours whose last write was cut off, its schema page with it) goes the usual way, and
// the journal restores it.
int32_t QVDatabase::KindBesideJournal() {
    if (!FileExists(path_ + "-journal") && !FileExists(path_ + "-wal")) return 0;
    int32_t refused = 0;
    try {
        Open(path_.c_str(), OpenMode::Untouched);
        refused = CheckLibraryKind();
    } catch (const CppSQLiteException&) {
        refused = 0;
    }
    Close();
    return refused;
}

int32_t QVDatabase::CheckLibraryKind() const {
    // Every library holds the record counter; the frames library alone holds the frames, and the
    // presets library alone its settings table. A library of an older make that holds neither is
    // of either kind, and gets the tables it lacks.
    if (!HasColumn(NameOf(LibraryTable::Base), kBaseColumns[0].name)) return LibraryOpen::NotALibrary;
    const bool holdsFrames = HasColumn(NameOf(LibraryTable::Frames), kRecordIdColumn);
    if (!HoldsFramesTable()) return holdsFrames ? LibraryOpen::OtherKind : 0;
    if (holdsFrames) return 0;
    return HasColumn(NameOf(LibraryTable::Settings), kSettingsColumns[0].name) ? LibraryOpen::OtherKind : 0;
}

std::span<const int> QVDatabase::RecordTables() const { return kFramesRecordTables; }

std::span<const int> QVPresetsDatabase::RecordTables() const { return kPresetsRecordTables; }

std::string QVDatabase::ObjectInPlaceOfTable(int id) {
    // A sound library's tables are all there: the schema is asked further (a statement) only
    // for a name that is no table.
    if (HasColumn(NameOf(id), nullptr)) return "table";
    return SchemaObjectType(NameOf(id));
}

bool QVDatabase::HoldsOtherObjectsForTables() {
    for (const int id : RecordTables()) {
        const std::string type = ObjectInPlaceOfTable(id);
        if (!type.empty() && type != "table") return true;
    }
    return false;
}

std::optional<std::string> QVDatabase::TableFault(int id) {
    const TableDef& table = kTables[id];
    const std::string name = table.name;
    const std::string type = ObjectInPlaceOfTable(id);
    if (type.empty()) return std::nullopt;
    if (type != "table") return "its table " + name + " is a " + type;
    for (const ColumnDef& column : table.columns) {
        if (!column.used) continue;
        const std::optional<std::string> declared = ColumnType(table.name, column.name);
        if (!declared) return "its table " + name + " has no column " + column.name;
        const std::string_view wanted = TypeOfDeclaration(column.declaredType);
        if (*declared != wanted) {
            return "the column " + std::string(column.name) + " of its table " + name + " keeps " +
                   (declared->empty() ? std::string("values of no declared type") : *declared) + ", not " +
                   std::string(wanted);
        }
    }
    return std::nullopt;
}

std::optional<std::string> QVDatabase::SchemaFault() {
    for (const int id : RecordTables()) {
        if (std::optional<std::string> fault = TableFault(id)) return fault;
    }
    return std::nullopt;
}

void QVDatabase::CreateTableList(std::span<const int> tableIds) {
    CppSQLiteBuffer sql;
    for (const int id : tableIds) {
        const TableDef& table = kTables[id];
        try {
            FormatCreateTable(sql, table);
            ExecDML(sql);
            for (const IndexDef& index : table.indexes) {
                FormatCreateIndex(sql, table, index);
                ExecDML(sql);
            }
        } catch (const CppSQLiteException& e) {
            // A table that exists keeps what it has, its indexes included.
            if (!IsAlreadyExists(e)) throw;
        }
    }
    InitBaseRow(tableIds);
}

void QVDatabase::InitBaseRow(std::span<const int> tableIds) {
    // Looking at the counter row and mending it form one transaction: two processes creating the
    // same library at once add it once (the second's insert is refused while the first holds the
    // file, and it finds the row afterwards).
    std::optional<CppSQLiteSavepoint> savepoint;
    try {
        savepoint.emplace(*this, "InitBase");
    } catch (const CppSQLiteException&) {
        return;  // a library without its counter row cannot hand out ids; NewRecordID reports it
    }
    try {
        const char* base = NameOf(LibraryTable::Base);
        const char* counterColumn = kBaseColumns[0].name;
        CppSQLiteBuffer sql;
        bool rowPresent = false;
        std::optional<int64_t> counter;
        {
            CppSQLiteQuery query = ExecQuery(sql.Format("select * from %s;", base));
            rowPresent = !query.Eof();
            if (rowPresent) counter = RecordIdFromText(query.FieldValue(0));
        }
        // A counter that was lost, or that lags behind the records, starts again above every id
        // the file holds: handing out an id again would make two records one.
        const int64_t firstFree = FirstFreeRecordID(tableIds);
        if (!rowPresent) {
            ExecDML(sql.Format("insert into %s values(%lld, %d);", base, static_cast<long long>(firstFree), kSchemaVersion));
        } else if (!counter || *counter < firstFree) {
            ExecDML(sql.Format("update %s set %s = %lld;", base, counterColumn, static_cast<long long>(firstFree)));
        }
        savepoint->Release();
    } catch (const CppSQLiteException&) {
        // Left as it was: the savepoint rolls back, and NewRecordID reports a missing counter.
    }
}

int64_t QVDatabase::FirstFreeRecordID(std::span<const int> tableIds) {
    // One statement over every table of the file whose rows carry a record id.
    CppSQLiteBuffer sql;
    for (const int id : tableIds) {
        if (!HoldsRecordIds(id)) continue;
        if (*sql.Get() == '\0') {
            sql.Format("select max(%s) from %s", kRecordIdColumn, NameOf(id));
        } else {
            sql.Format("%s union all select max(%s) from %s", sql.Get(), kRecordIdColumn, NameOf(id));
        }
    }
    int64_t firstFree = kFirstRecordID;
    if (*sql.Get() == '\0') return firstFree;
    sql.Format("%s;", sql.Get());
    for (CppSQLiteQuery query = ExecQuery(sql); !query.Eof(); query.NextRow()) {
        const std::optional<int64_t> highest = RecordIdFromText(query.FieldValue(0));
        // A counter at the top of the range is refused by NewRecordID, as any past 32 bits.
        if (highest) firstFree = std::max(firstFree, *highest < INT64_MAX ? *highest + 1 : INT64_MAX);
    }
    return firstFree;
}

void QVDatabase::ExecIgnoreExists(const char* sql) {
    try {
        ExecDML(sql);
    } catch (const CppSQLiteException& e) {
        if (!IsAlreadyExists(e)) throw;
    }
}

void QVDatabase::CreateTrigger() {
    CppSQLiteBuffer sql;
    sql.Format("create trigger framedeleter delete on %s begin", NameOf(LibraryTable::Frames));
    for (const int preview : kPreviewTables) sql.Format("%s delete from %s where rid = old.rid;", sql.Get(), NameOf(preview));
    sql.Format("%s end;", sql.Get());
    ExecIgnoreExists(sql);
}

void QVDatabase::CreateTables() {
    CreateTableList(kFramesLibraryTables);
    CreateTrigger();
    CppSQLiteBuffer sql;
    const char* frames = NameOf(LibraryTable::Frames);
    ExecIgnoreExists(sql.Format("create index %s_%s on %s (%s);", frames, "Category", frames, "Category"));
}

void QVPresetsDatabase::CreateTables() { CreateTableList(kPresetsLibraryTables); }

int32_t QVDatabase::NewRecordID() {
    const char* base = NameOf(LibraryTable::Base);
    const char* counter = kBaseColumns[0].name;
    // Reading and advancing the counter form one transaction, so that two processes sharing the
    // file can never hand out the same id.
    CppSQLiteSavepoint savepoint(*this, "NewRecordID");
    CppSQLiteBuffer sql;
    std::optional<int64_t> id;
    {
        CppSQLiteTable table = GetTable(sql.Format("select * from %s;", base));
        id = RecordIdFromText(table.FieldValueByName(counter));
    }
    // A lost counter, or one that ran past the ids records can carry, is reported rather than
    // handed out.
    if (!id || *id < kFirstRecordID || *id > INT32_MAX) throw CppSQLiteException(SqlCode::Wrapper, "Invalid record counter");
    ExecDML(sql.Format("update %s set %s = %s + 1;", base, counter, counter));
    savepoint.Release();
    return static_cast<int32_t>(*id);
}

std::string QVDatabase::StorePath(const char* path, int32_t& pathType) const {
    std::array<char, kPathCapacity> relative{};
    if (MakeRelativePath(path, path_.c_str(), relative.data(), relative.size())) {
        pathType = PathType::RelativePath;
        return relative.data();
    }
    pathType = PathType::FullPath;
    return path ? path : "";
}

std::optional<std::string> QVDatabase::ResolvePath(const char* stored, int32_t pathType) const {
    if (!stored) return std::nullopt;
    switch (pathType) {
        case PathType::FullPathLegacy:
        case PathType::FullPath:
            return std::string(stored);
        case PathType::RelativePathLegacy:
        case PathType::RelativePath: {
            std::array<char, kPathCapacity> full{};
            if (MakeAbsolutePath(stored, path_.c_str(), full.data(), full.size())) return std::string(full.data());
            return std::string(stored);
        }
        default:
            return std::nullopt;
    }
}
