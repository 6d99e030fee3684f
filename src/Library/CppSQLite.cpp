/*
 * Implements the SQLite wrapper. CppSQLiteDB owns the connection and checks on open that the file
 * is an SQLite 3 database. It hands out CppSQLiteQuery cursors, which own a statement already
 * stepped once, and CppSQLiteTable results, which own a sqlite3_get_table array. Every failure
 * becomes a CppSQLiteException that joins a code's name from a fixed table with SQLite's text.
 * CppSQLiteBatch and CppSQLiteSavepoint issue transaction statements through ExecDML and consult
 * InTransaction to nest under one already open, while CppSQLiteBinary switches one buffer in place
 * between raw bytes and their offset-and-escape encoding.
 */
#include "CppSQLite.h"

#include <sqlite3.h>

#include <array>
#include <cctype>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <utility>

#include "Utf.h"

namespace {

const char* const kDatabaseNotOpen = "Database not open";
const char* const kNullResults = "Null Results pointer";
const char* const kNullStatement = "Null Virtual Machine pointer";
const char* const kInvalidFieldIndex = "Invalid field index requested";
const char* const kInvalidFieldName = "Invalid field name requested";
const char* const kInvalidRowIndex = "Invalid row index requested";
const char* const kCannotAllocate = "Cannot allocate memory";
const char* const kCannotDecode = "Cannot decode binary";

// Always throws with SqlCode::Wrapper (1000), which kCodeNames names CPPSQLITE_ERROR, so these
// messages read "CPPSQLITE_ERROR[1000]: ...".
[[noreturn]] void RaiseWrapperError(const char* detail) { throw CppSQLiteException(SqlCode::Wrapper, detail); }

struct CodeName {
    int code;
    const char* name;
};

// Searched linearly by ErrorCodeAsString; only these primary codes and the wrapper's own get a
// name.
constexpr CodeName kCodeNames[] = {
    {0, "SQLITE_OK"},         {1, "SQLITE_ERROR"},     {2, "SQLITE_INTERNAL"},  {3, "SQLITE_PERM"},
    {4, "SQLITE_ABORT"},      {5, "SQLITE_BUSY"},      {6, "SQLITE_LOCKED"},    {7, "SQLITE_NOMEM"},
    {8, "SQLITE_READONLY"},   {9, "SQLITE_INTERRUPT"}, {10, "SQLITE_IOERR"},    {11, "SQLITE_CORRUPT"},
    {12, "SQLITE_NOTFOUND"},  {13, "SQLITE_FULL"},     {14, "SQLITE_CANTOPEN"}, {15, "SQLITE_PROTOCOL"},
    {16, "SQLITE_EMPTY"},     {17, "SQLITE_SCHEMA"},   {18, "SQLITE_TOOBIG"},   {19, "SQLITE_CONSTRAINT"},
    {20, "SQLITE_MISMATCH"},  {21, "SQLITE_MISUSE"},   {22, "SQLITE_NOLFS"},    {23, "SQLITE_AUTH"},
    {24, "SQLITE_FORMAT"},    {25, "SQLITE_RANGE"},    {26, "SQLITE_NOTADB"},   {100, "SQLITE_ROW"},
    {101, "SQLITE_DONE"},     {1000, "CPPSQLITE_ERROR"},
};

// The first bytes of a library file that SQLite 2 wrote.
constexpr std::string_view kSqlite2Signature = "** This file contains an SQLite 2";

bool HasSqlite2Signature(const char* path) {
    std::ifstream file(std::filesystem::path(Utf8ToUtf16(path)), std::ios::binary);
    std::array<char, kSqlite2Signature.size()> head{};
    // The UTF-8 path is turned to UTF-16 for the stream, and exactly the signature's length is
    // read, so a shorter file fails the read and counts as no SQLite 2 file.
    if (!file.read(head.data(), head.size())) return false;
    return IsSqlite2Header(std::string_view(head.data(), head.size()));
}

// The canonical spellings of the declared types the records tell apart.
constexpr const char* kDeclaredTypes[] = {"Integer", "Text", "Boolean", "Blob", "Unsigned Long"};

bool EqualsIgnoringCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        // The bytes go to tolower as unsigned char, as the C library requires for values outside
        // ASCII; the strings match only when both end together, so "Text" and "Texts" differ.
        const auto ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
        if (std::tolower(ca) != std::tolower(cb)) return false;
    }
    return *a == *b;
}

// A null type, which SQLite gives for an expression column, becomes "". A match in any case
// answers the kDeclaredTypes spelling, so "INTEGER" gives "Integer", and any other type comes back
// as declared, case kept.
const char* CanonicalDeclaredType(const char* declared) {
    if (!declared) return "";
    for (const char* canonical : kDeclaredTypes) {
        if (EqualsIgnoringCase(declared, canonical)) return canonical;
    }
    return declared;
}

}  // namespace

// substr clips to a shorter head, which then compares unequal.
bool IsSqlite2Header(std::string_view head) { return head.substr(0, kSqlite2Signature.size()) == kSqlite2Signature; }

// The cast wraps to 32 bits: "42abc" gives 42, "4294967297" gives 1, and text without digits gives
// 0.
int32_t SqlIntegerFromText(const char* text) { return static_cast<int32_t>(std::strtoll(text, nullptr, 10)); }

// ---- CppSQLiteException

CppSQLiteException::CppSQLiteException(int code, const char* detail) : code_(code) {
    // For code 5 and detail "database is locked" the message is "SQLITE_BUSY[5]: database is
    // locked".
    message_ = ErrorCodeAsString(code);
    message_ += '[';
    message_ += std::to_string(code);
    message_ += "]: ";
    message_ += detail ? detail : "";
}

const char* CppSQLiteException::ErrorCodeAsString(int code) {
    for (const CodeName& entry : kCodeNames) {
        if (entry.code == code) return entry.name;
    }
    // Any code outside kCodeNames, an extended result code among them, gets this name.
    return "UNKNOWN_ERROR";
}

// ---- CppSQLiteDB

namespace {

// The URI that opens a file as immutable: SQLite reads it as it stands and looks at nothing beside
// it. Separators become slashes, a drive path gets its leading slash, and the characters a URI
// gives a meaning are escaped.
std::string ImmutableUri(const char* path) {
    std::string uri = "file:";
    const std::string_view text(path);
    // "C:\Lib\a#b.db" becomes "file:/C:/Lib/a%23b.db?immutable=1". The slash lets the drive path
    // stand as the URI's path, and escaping keeps SQLite from reading '%', '?' or '#' as an
    // escape, a query or a fragment.
    if (text.size() >= 2 && text[1] == ':') uri += '/';
    for (const char c : text) {
        switch (c) {
            case '\\': uri += '/'; break;
            case '%': uri += "%25"; break;
            case '?': uri += "%3F"; break;
            case '#': uri += "%23"; break;
            default: uri += c; break;
        }
    }
    return uri + "?immutable=1";
}

}  // namespace

CppSQLiteDB::~CppSQLiteDB() { Close(); }

void CppSQLiteDB::Open(const char* path, OpenMode mode) {
    // Any earlier connection is let go first. db_ stays null until every check below has passed,
    // so a failed open leaves the object closed.
    Close();
    sqlite3* db = nullptr;
    const bool untouched = mode == OpenMode::Untouched;
    // Untouched opens read-only through the immutable URI, which SQLITE_OPEN_URI makes SQLite
    // parse. ExistingOnly lacks SQLITE_OPEN_CREATE, so a missing file fails to open.
    const int flags = untouched ? SQLITE_OPEN_READONLY | SQLITE_OPEN_URI
                                : SQLITE_OPEN_READWRITE | (mode == OpenMode::CreateWhenMissing ? SQLITE_OPEN_CREATE : 0);
    const std::string immutable = untouched ? ImmutableUri(path) : std::string();
    const int rc = sqlite3_open_v2(untouched ? immutable.c_str() : path, &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // The handle SQLite may return even on failure carries the message, and it is closed
        // before the throw.
        const std::string detail = db ? sqlite3_errmsg(db) : "cannot open the database file";
        sqlite3_close_v2(db);
        throw CppSQLiteException(SqlCode::CantOpen, detail.c_str());
    }
    // The busy timeout holds from the first read on: another process that is creating the same
    // library holds its lock while it writes the schema, and the probe below must wait for it.
    sqlite3_busy_timeout(db, busyTimeoutMs_ >= 1 ? busyTimeoutMs_ : 0);
    // SQLite reads a file's header lazily; compiling a statement over the schema reads it now, so a
    // file that is no SQLite 3 database is refused here, before anything could write to it.
    sqlite3_stmt* probe = nullptr;
    const int probeRc = sqlite3_prepare_v2(db, "select 1 from sqlite_master;", -1, &probe, nullptr);
    // The probe is finalised before its result is judged, so no statement holds the connection
    // when it is closed on failure.
    sqlite3_finalize(probe);
    if (probeRc != SQLITE_OK) {
        std::string detail = sqlite3_errmsg(db);
        sqlite3_close_v2(db);
        // Only a NOTADB refusal looks at the file's first bytes, through the plain path even in
        // Untouched mode; any other failure keeps SQLite's own message.
        if (probeRc == SQLITE_NOTADB && HasSqlite2Signature(path)) {
            detail = "the file is a library of the old SQLite 2 format, which cannot be opened";
        }
        throw CppSQLiteException(probeRc, detail.c_str());
    }
    db_ = db;
    SetBusyTimeout(busyTimeoutMs_);
}

bool CppSQLiteDB::HasColumn(const char* table, const char* column) const {
    CheckOpen();
    const int rc = sqlite3_table_column_metadata(db_, "main", table, column, nullptr, nullptr, nullptr, nullptr, nullptr);
    // SQLITE_ERROR is SQLite's answer for a table or column that is not there; any other failure
    // (a schema that could not be read) is no answer at all.
    if (rc == SQLITE_ERROR) return false;
    if (rc != SQLITE_OK) RaiseLastError(rc);
    return true;
}

std::optional<std::string> CppSQLiteDB::ColumnType(const char* table, const char* column) const {
    CheckOpen();
    const char* declared = nullptr;
    const int rc = sqlite3_table_column_metadata(db_, "main", table, column, &declared, nullptr, nullptr, nullptr, nullptr);
    if (rc == SQLITE_ERROR) return std::nullopt;  // no such table (a view among them) or column
    if (rc != SQLITE_OK) RaiseLastError(rc);
    return std::string(CanonicalDeclaredType(declared));
}

std::string CppSQLiteDB::SchemaObjectType(const char* name) {
    CppSQLiteBuffer sql;
    // %Q quotes the name and prints NULL for a null one, which equals nothing. No row, or a NULL
    // type value, gives "" since FieldValue answers null for both.
    CppSQLiteQuery query = ExecQuery(sql.Format("select type from main.sqlite_master where name = %Q;", name));
    const char* type = query.Eof() ? nullptr : query.FieldValue(0);
    return type ? type : "";
}

void CppSQLiteDB::Close() noexcept {
    // A query may outlive the close: sqlite3_close answers BUSY while a statement is in
    // use and keeps the connection open, and forgetting it then would leak the connection and its
    // file. sqlite3_close_v2 lets the connection go as soon as its last statement is finalised.
    if (db_) sqlite3_close_v2(std::exchange(db_, nullptr));
}

void CppSQLiteDB::SetBusyTimeout(int milliseconds) {
    busyTimeoutMs_ = milliseconds;
    // sqlite3_busy_timeout with a value below 1 removes the handler.
    if (db_) sqlite3_busy_timeout(db_, milliseconds >= 1 ? milliseconds : 0);
}

void CppSQLiteDB::CheckOpen() const {
    if (!db_) RaiseWrapperError(kDatabaseNotOpen);
}

// The exception copies the connection's latest message, so it must be built before another call on
// db_ replaces that message.
void CppSQLiteDB::RaiseLastError(int code) const { throw CppSQLiteException(code, sqlite3_errmsg(db_)); }

// SQLite's autocommit flag is 0 exactly while a transaction, or an outermost savepoint, is open; a
// closed handle counts as none.
bool CppSQLiteDB::InTransaction() const { return db_ && sqlite3_get_autocommit(db_) == 0; }

CppSQLiteBatch::CppSQLiteBatch(CppSQLiteDB* db) noexcept {
    // A null or closed database, or one already in a transaction, leaves db_ null. The destructor
    // then does nothing, and any outer transaction keeps control of the commit.
    if (!db || !db->IsOpen() || db->InTransaction()) return;
    try {
        db->ExecDML("begin;");
        // db_ is set only after the begin succeeded, so a failed begin also makes the scope do
        // nothing.
        db_ = db;
    } catch (const CppSQLiteException&) {
        // Without the transaction every write still commits by itself, only more slowly.
    }
}

CppSQLiteBatch::~CppSQLiteBatch() {
    // A transaction no longer open leaves nothing to commit.
    if (!db_ || !db_->InTransaction()) return;
    try {
        db_->ExecDML("commit;");
    } catch (const CppSQLiteException&) {
        try {
            // A refused commit leaves the transaction open; the rollback ends it, undoing this
            // batch's writes, so the connection does not stay inside it.
            db_->ExecDML("rollback;");
        } catch (const CppSQLiteException&) {
            // Nothing more can be done from a destructor: the connection ends the transaction.
        }
    }
}

int CppSQLiteDB::ExecDML(const char* sql) {
    CheckOpen();
    char* error = nullptr;
    const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        // The exception copies SQLite's message before it is freed. sqlite3_exec stops at the
        // first failing statement, and the statements before it in the text have already run.
        CppSQLiteException exception(rc, error);
        sqlite3_free(error);
        throw exception;
    }
    // sqlite3_changes counts the most recent insert, update or delete, so several statements
    // answer the last one's count, and a "begin" answers the earlier count unchanged.
    return sqlite3_changes(db_);
}

CppSQLiteQuery CppSQLiteDB::ExecQuery(const char* sql) {
    CheckOpen();
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr);
    if (rc != SQLITE_OK) RaiseLastError(rc);
    if (!statement) RaiseWrapperError(kNullStatement);  // the text held no statement
    // The first step runs here, so a query's errors surface in ExecQuery and Eof is known at once.
    rc = sqlite3_step(statement);
    if (rc == SQLITE_DONE) return CppSQLiteQuery(db_, statement, true);
    if (rc == SQLITE_ROW) return CppSQLiteQuery(db_, statement, false);
    // No cursor owns the statement yet, so it is finalised here after its message was copied.
    CppSQLiteException exception(rc, sqlite3_errmsg(db_));
    sqlite3_finalize(statement);
    throw exception;
}

CppSQLiteTable CppSQLiteDB::GetTable(const char* sql) {
    CheckOpen();
    char** results = nullptr;
    int rows = 0, columns = 0;
    char* error = nullptr;
    const int rc = sqlite3_get_table(db_, sql, &results, &rows, &columns, &error);
    if (rc != SQLITE_OK) {
        CppSQLiteException exception(rc, error);
        sqlite3_free(error);
        sqlite3_free_table(results);
        throw exception;
    }
    return CppSQLiteTable(results, rows, columns);
}

// ---- CppSQLiteSavepoint

CppSQLiteSavepoint::CppSQLiteSavepoint(CppSQLiteDB& db, const char* name, Lock lock) : db_(db), name_(name) {
    // Inside a transaction already, the lock is the outer one's business: a savepoint nests.
    outermost_ = lock == Lock::kWriting && !db_.InTransaction();
    // A savepoint opened outside any transaction starts a deferred one itself, so kAtFirstWrite
    // begun alone still takes the write lock only at the first write.
    db_.ExecDML(outermost_ ? "begin immediate;" : ("savepoint " + name_ + ";").c_str());
    // open_ is set only after the statement succeeded; a constructor that throws runs no
    // destructor, so nothing is rolled back for a savepoint never begun.
    open_ = true;
}

CppSQLiteSavepoint::~CppSQLiteSavepoint() {
    if (!open_) return;
    try {
        // "rollback to" undoes the work but leaves the savepoint on SQLite's stack, so "release"
        // follows to remove it; the outermost case ends the whole transaction instead.
        db_.ExecDML(outermost_ ? "rollback;" : ("rollback to " + name_ + "; release " + name_ + ";").c_str());
    } catch (...) {
        // The error that ended the scope is the one to report; SQLite rolls back on close.
    }
}

void CppSQLiteSavepoint::Release() {
    // A commit refused (another process reading) leaves the transaction open, for the destructor.
    db_.ExecDML(outermost_ ? "commit;" : ("release " + name_ + ";").c_str());
    open_ = false;
}

// ---- CppSQLiteQuery

CppSQLiteQuery::CppSQLiteQuery(sqlite3* db, sqlite3_stmt* statement, bool atEnd)
    : db_(db), statement_(statement), atEnd_(atEnd) {}

CppSQLiteQuery::CppSQLiteQuery(CppSQLiteQuery&& other) noexcept
    : db_(other.db_), statement_(other.statement_), atEnd_(other.atEnd_) {
    // The source keeps its db_ but loses its statement, so its destructor finalises nothing and
    // its checks raise the null-statement error.
    other.statement_ = nullptr;
}

CppSQLiteQuery& CppSQLiteQuery::operator=(CppSQLiteQuery&& other) noexcept {
    if (this != &other) {
        // The statement held so far is finalised before the other's is taken over.
        ReleaseQuietly();
        db_ = other.db_;
        statement_ = other.statement_;
        atEnd_ = other.atEnd_;
        other.statement_ = nullptr;
    }
    return *this;
}

CppSQLiteQuery::~CppSQLiteQuery() { ReleaseQuietly(); }

void CppSQLiteQuery::ReleaseQuietly() noexcept {
    if (statement_) sqlite3_finalize(statement_);
    statement_ = nullptr;
}

void CppSQLiteQuery::CheckStatement() const {
    if (!statement_) RaiseWrapperError(kNullStatement);
}

void CppSQLiteQuery::CheckField(int field) const {
    CheckStatement();
    // The count comes from the statement, so a query at its end still checks indexes against its
    // columns.
    if (field < 0 || field >= sqlite3_column_count(statement_)) RaiseWrapperError(kInvalidFieldIndex);
}

int CppSQLiteQuery::NumFields() const {
    CheckStatement();
    return sqlite3_column_count(statement_);
}

const char* CppSQLiteQuery::FieldValue(int field) const {
    CheckField(field);
    if (atEnd_) return nullptr;
    // sqlite3_column_text answers null for a NULL value, which is how FieldIsNull and GetIntField
    // tell NULL from text; the text lasts until the next step or finalise.
    return reinterpret_cast<const char*>(sqlite3_column_text(statement_, field));
}

int32_t CppSQLiteQuery::GetIntField(int field, int32_t nullValue) const {
    const char* text = FieldValue(field);
    return text ? SqlIntegerFromText(text) : nullValue;
}

bool CppSQLiteQuery::FieldIsNull(int field) const { return FieldValue(field) == nullptr; }

bool CppSQLiteQuery::FieldIsText(int field) const {
    CheckField(field);
    // The storage class is read without conversion, so an integer 5 answers false although
    // FieldValue would give "5".
    return !atEnd_ && sqlite3_column_type(statement_, field) == SQLITE_TEXT;
}

const char* CppSQLiteQuery::FieldName(int field) const {
    CheckField(field);
    return sqlite3_column_name(statement_, field);
}

const char* CppSQLiteQuery::FieldDeclType(int field) const {
    CheckField(field);
    return CanonicalDeclaredType(sqlite3_column_decltype(statement_, field));
}

bool CppSQLiteQuery::Eof() const {
    CheckStatement();
    return atEnd_;
}

void CppSQLiteQuery::NextRow() {
    CheckStatement();
    // Past the end no step is taken, so NextRow may be called any number of times.
    if (atEnd_) return;
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW) return;
    // Both the last row and an error end the cursor. After an error the statement is also
    // finalised, so later calls raise the null-statement error instead of stepping.
    atEnd_ = true;
    if (rc != SQLITE_DONE) {
        CppSQLiteException exception(rc, sqlite3_errmsg(db_));
        ReleaseQuietly();
        throw exception;
    }
}

void CppSQLiteQuery::Finalize() {
    CheckStatement();
    // sqlite3_finalize repeats the error of the last step. The statement is dropped before that is
    // raised, so it is never finalised twice.
    const int rc = sqlite3_finalize(statement_);
    statement_ = nullptr;
    if (rc != SQLITE_OK) throw CppSQLiteException(rc, sqlite3_errmsg(db_));
}

// ---- CppSQLiteTable

CppSQLiteTable::CppSQLiteTable(char** results, int rows, int columns)
    : results_(results), rows_(rows), columns_(columns) {}

CppSQLiteTable::CppSQLiteTable(CppSQLiteTable&& other) noexcept
    : results_(other.results_), rows_(other.rows_), columns_(other.columns_), currentRow_(other.currentRow_) {
    // Only results_ decides ownership; nulled here, it leaves the source's destructor nothing to
    // free.
    other.results_ = nullptr;
}

CppSQLiteTable& CppSQLiteTable::operator=(CppSQLiteTable&& other) noexcept {
    if (this != &other) {
        // The array held so far is freed before the other's is taken over.
        sqlite3_free_table(results_);
        results_ = other.results_;
        rows_ = other.rows_;
        columns_ = other.columns_;
        currentRow_ = other.currentRow_;
        other.results_ = nullptr;
    }
    return *this;
}

CppSQLiteTable::~CppSQLiteTable() { sqlite3_free_table(results_); }

void CppSQLiteTable::CheckResults() const {
    if (!results_) RaiseWrapperError(kNullResults);
}

int CppSQLiteTable::NumFields() const {
    CheckResults();
    return columns_;
}

int CppSQLiteTable::NumRows() const {
    CheckResults();
    return rows_;
}

const char* CppSQLiteTable::Cell(int field) const {
    // Row 0 of the array is the header of column names.
    if (currentRow_ < 0 || currentRow_ >= rows_) RaiseWrapperError(kInvalidRowIndex);
    // The 64-bit product keeps a large table's index from overflowing int. With 3 columns, row 0
    // field 2 reads element (0 + 1) x 3 + 2 = 5.
    return results_[(static_cast<int64_t>(currentRow_) + 1) * columns_ + field];
}

const char* CppSQLiteTable::FieldValue(int field) const {
    CheckResults();
    if (field < 0 || field >= columns_) RaiseWrapperError(kInvalidFieldIndex);
    return Cell(field);
}

const char* CppSQLiteTable::FieldValueByName(const char* name) const {
    CheckResults();
    if (name) {
        for (int field = 0; field < columns_; ++field) {
            // The header row is results_[0] to results_[columns - 1]; with duplicate column names
            // the first one wins.
            if (std::strcmp(results_[field], name) == 0) return Cell(field);
        }
    }
    RaiseWrapperError(kInvalidFieldName);
}

void CppSQLiteTable::SetRow(int row) {
    CheckResults();
    // A table with no rows accepts no row, so SetRow(0) raises there, and so does any Cell read.
    if (row < 0 || row >= rows_) RaiseWrapperError(kInvalidRowIndex);
    currentRow_ = row;
}

// ---- CppSQLiteBuffer

CppSQLiteBuffer::~CppSQLiteBuffer() { Clear(); }

void CppSQLiteBuffer::Clear() {
    sqlite3_free(text_);
    text_ = nullptr;
}

const char* CppSQLiteBuffer::Format(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    char* text = sqlite3_vmprintf(format, arguments);
    va_end(arguments);
    // sqlite3_vmprintf allocates a new text on each call and answers null only when it cannot
    // allocate; the old text is kept then.
    if (!text) RaiseWrapperError(kCannotAllocate);
    // The previous text goes only now: the arguments may point into it.
    Clear();
    text_ = text;
    return text_;
}

// ---- CppSQLiteBinary

void CppSQLiteBinary::Clear() {
    buffer_.clear();
    binaryLength_ = 0;
    encodedLength_ = 0;
    encoded_ = false;
}

void CppSQLiteBinary::SetEncoded(const unsigned char* text) {
    Clear();
    const size_t length = text ? std::strlen(reinterpret_cast<const char*>(text)) : 0;
    // The length must fit encodedLength_, an int, with a terminator after it; strlen stops at the
    // first NUL.
    if (length >= static_cast<size_t>(INT_MAX)) RaiseWrapperError(kCannotAllocate);
    buffer_.assign(length + 1, 0);
    if (length) std::memcpy(buffer_.data(), text, length);
    encodedLength_ = static_cast<int>(length);
    encoded_ = true;
}

unsigned char* CppSQLiteBinary::AllocBuffer(int n) {
    Clear();
    // A negative n maps to -1 and is refused, as is any length past INT_MAX; n = 254 needs 3 +
    // (257 x 254) / 254 = 260 bytes.
    const int64_t length = n < 0 ? -1 : EncodedBufferLength(n);
    if (length < 0 || length > INT_MAX) RaiseWrapperError(kCannotAllocate);
    // The buffer holds the raw bytes first and is later rewritten in place as their encoding,
    // hence the encoded size.
    buffer_.assign(static_cast<size_t>(length), 0);
    binaryLength_ = n;
    return buffer_.data();
}

void CppSQLiteBinary::SetBinary(const unsigned char* data, int length) {
    unsigned char* target = AllocBuffer(length);
    if (length) std::memcpy(target, data, static_cast<size_t>(length));
}

const unsigned char* CppSQLiteBinary::GetEncoded() {
    // With nothing set, a zeroed 3-byte buffer holding no bytes is made, which encodes to "x".
    if (buffer_.empty()) AllocBuffer(0);
    if (!encoded_) {
        // The raw bytes are copied out first because the encoder writes the offset byte to out[0]
        // before reading in[0], which in place would overwrite the input.
        const std::vector<unsigned char> binary(buffer_.begin(), buffer_.begin() + binaryLength_);
        encodedLength_ = sqlite_encode_binary(binary.data(), binaryLength_, buffer_.data());
        encoded_ = true;
    }
    return buffer_.data();
}

const unsigned char* CppSQLiteBinary::GetBinary() {
    if (encoded_) {
        // An empty text (the terminator right away) decodes to no bytes.
        const int length = buffer_.empty() || buffer_[0] == 0 ? 0 : sqlite_decode_binary(buffer_.data(), buffer_.data());
        if (length < 0) RaiseWrapperError(kCannotDecode);
        binaryLength_ = length;
        encoded_ = false;
    }
    return buffer_.data();
}

int CppSQLiteBinary::GetBinaryLength() {
    // Decodes first, so the length is that of the raw bytes even after SetEncoded.
    GetBinary();
    return binaryLength_;
}

// ---- The binary encoding

namespace {

constexpr unsigned char kEscape = 0x01;
constexpr unsigned char kQuote = 0x27;

// These three results would read as the terminator, the escape marker and a quote.
bool NeedsEscape(unsigned char shifted) { return shifted == 0x00 || shifted == kEscape || shifted == kQuote; }

// The offset that leaves the fewest bytes to escape; the smallest such offset on a tie.
unsigned char ChooseOffset(const unsigned char* in, int n) {
    std::array<int64_t, 256> counts{};
    // counts[x] is how many input bytes equal x. A byte x gives x - e, so under offset e the bytes
    // e, e + 1 and e + 0x27 (modulo 256) need an escape.
    for (int i = 0; i < n; ++i) ++counts[in[i]];
    int best = 1;
    int64_t bestEscapes = INT64_MAX;
    for (int e = 1; e < 256; ++e) {
        // e is written as the text's first byte, so it may be neither a quote nor, as the loop
        // starts at 1, the terminator.
        if (e == kQuote) continue;
        const int64_t escapes = counts[e] + counts[(e + 1) & 0xFF] + counts[(e + kQuote) & 0xFF];
        // The strict comparison keeps the smallest offset on a tie. With all 256 values present
        // once each, every e costs 3 and e = 1 wins.
        if (escapes < bestEscapes) {
            bestEscapes = escapes;
            best = e;
        }
    }
    return static_cast<unsigned char>(best);
}

}  // namespace

int sqlite_encode_binary(const unsigned char* in, int n, unsigned char* out) {
    if (n <= 0) {
        // An empty input becomes the single byte 'x' (length 1), which decodes to no bytes: 'x' is
        // read as the offset with nothing after it.
        out[0] = 'x';
        out[1] = 0;
        return 1;
    }
    const unsigned char e = ChooseOffset(in, n);
    int j = 0;
    out[j++] = e;
    for (int i = 0; i < n; ++i) {
        // Unsigned arithmetic wraps: with e = 2 the byte 0x01 gives 0xFF, which needs no escape.
        const auto shifted = static_cast<unsigned char>(in[i] - e);
        if (NeedsEscape(shifted)) {
            out[j++] = kEscape;
            // The successors 0x01, 0x02 and 0x28 are never NUL or a quote. With e = 1, the input
            // byte 0x01 gives 0 and is written as 0x01 0x01.
            out[j++] = static_cast<unsigned char>(shifted + 1);
        } else {
            out[j++] = shifted;
        }
    }
    out[j] = 0;
    return j;
}

int sqlite_decode_binary(const unsigned char* in, unsigned char* out) {
    const unsigned char e = in[0];
    // A leading terminator is an empty text and gives length 0.
    if (e == 0) return 0;
    int j = 0;
    for (int i = 1; in[i] != 0; ++i) {
        unsigned char c = in[i];
        if (c == kEscape) {
            // An escape stands only before the successor of a byte that needed one.
            const unsigned char next = in[i + 1];
            // Only 0x01, 0x02 or 0x28 may follow an escape; anything else, or the text ending
            // there, marks it malformed.
            if (next == 0 || !NeedsEscape(static_cast<unsigned char>(next - 1))) return -1;
            c = static_cast<unsigned char>(next - 1);
            ++i;
        }
        // Adding e back with wraparound undoes the encoder's subtraction. j stays below i, so in
        // place each byte is read before it is overwritten.
        out[j++] = static_cast<unsigned char>(c + e);
    }
    return j;
}
