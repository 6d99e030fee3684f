/*
 * Gives a browser controller row access to one library table. The constructor finds the table's
 * column definitions, and column indexes are turned into names through them, so an index the table
 * lacks yields no name. A record set for the table is made on first use and kept. Every filter
 * builds a where text and reselects with the sort order last set, or selects all rows when that
 * text stays empty. Row edits and flag reads go through a QVDatabaseRecord fetched from that set
 * by index, so they see only rows the last selection holds.
 */
#include "DatabaseHelper.h"

#include <new>
#include <string_view>

#include "AlertIds.h"
#include "Alerts.h"
#include "CppSQLite.h"
#include "QVDatabaseRecord.h"

namespace {

// The record id column: writing it through a record would move the row under another id.
constexpr std::string_view kRidColumn = "RID";

// A null or unknown table name gives no columns, so every later column index finds no name and
// RequireColumn throws.
std::span<const ColumnDef> ColumnsOf(const char* table) {
    const int32_t id = table ? QVDatabase::FindTable(table) : -1;
    if (id < 0) return {};
    return LibraryTableDef(id).columns;
}

}  // namespace

DatabaseHelper::DatabaseHelper(QVDatabase* database, const char* table)
    : database_(database), columns_(ColumnsOf(table)) {
    if (table) tableName_ = table;
}

DatabaseHelper::~DatabaseHelper() = default;

const char* DatabaseHelper::ColumnName(int32_t column) const {
    if (column < 0 || static_cast<size_t>(column) >= columns_.size()) return nullptr;
    return columns_[static_cast<size_t>(column)].name;
}

const char* DatabaseHelper::RequireColumn(int32_t column) const {
    const char* name = ColumnName(column);
    // Without a column name the record set would take the value for the whole where text.
    if (!name) throw CppSQLiteException(SqlCode::Wrapper, "Invalid field index requested");
    return name;
}

// The record set is made once, on the first call, with the database and table name of that moment,
// and then reused by every selection.
QVDatabaseRecordSet& DatabaseHelper::MakeRecordSet() {
    if (!recordSet_) recordSet_ = std::make_unique<QVDatabaseRecordSet>(database_, TableName());
    return *recordSet_;
}

// The order is only stored here; it takes effect at the next EnsureRecordSet or Reselect.
void DatabaseHelper::SetSortOrder(const char* sortColumn, const char* secondSortColumn, bool ascending) {
    sortColumn_ = sortColumn ? std::optional<std::string>(sortColumn) : std::nullopt;
    secondSortColumn_ = secondSortColumn ? std::optional<std::string>(secondSortColumn) : std::nullopt;
    ascending_ = ascending;
}

void DatabaseHelper::EnsureRecordSet() {
    MakeRecordSet().SelectAll(SortColumn(), SecondSortColumn(), ascending_, false);
}

// ---- imports

bool DatabaseHelper::LibraryTakesImports(HWND owner, const char* kind) {
    // With no database there is nothing to import into. A schema fault is shown with the library's
    // path, the kind of import and the fault text, but only when an owner window is given; the
    // import is refused either way.
    if (!database_) return false;
    std::optional<std::string> fault;
    try {
        fault = database_->SchemaFault();
    } catch (const CppSQLiteException&) {
        return true;  // a schema that cannot be read now fails the import's files one by one
    } catch (const std::bad_alloc&) {
        return false;  // no memory to look: nothing is imported
    }
    if (!fault) return true;
    if (owner) {
        PlaceholderTable texts;
        texts.text[0] = database_->FilePath().c_str();
        texts.text[1] = kind;
        texts.text[2] = fault->c_str();
        ShowAlertDialog(AlertIds::kLibraryRefusesImport, owner, &texts, AlertKind::Error);
    }
    return false;
}

// True only when a fresh record confirms after the delete that no row with that id remains, so the
// caller removes the row's files only then. An id of 0 or less deletes nothing.
bool DatabaseHelper::DeleteRowAt(int32_t index) {
    if (!recordSet_) return false;
    const int32_t rid = recordSet_->RidAt(index);
    if (rid <= 0) return false;
    recordSet_->Delete({index}, nullptr);
    try {
        QVDatabaseRecord row(database_, TableName());
        return !row.Exists(rid);
    } catch (const CppSQLiteException&) {
        return false;  // not knowing whether the row went, its files stay
    }
}

void DatabaseHelper::TellRowsKept(HWND owner, int32_t kept, const char* kind) {
    // Nothing is shown for no kept rows, no owner window or no database.
    if (kept <= 0 || !owner || !database_) return;
    const std::string count = std::to_string(kept);
    PlaceholderTable texts;
    texts.text[0] = database_->FilePath().c_str();
    texts.text[1] = count.c_str();
    texts.text[2] = kind;
    ShowAlertDialog(AlertIds::kLibraryKeptRows, owner, &texts, AlertKind::Error);
}

// ---- records

void DatabaseHelper::DeleteRecords(int32_t rid, DatabaseProgress* progress) {
    if (!recordSet_) return;
    // A record id outside the current selection deletes nothing.
    const int32_t index = recordSet_->IndexOfRid(rid);
    if (index < 0) return;
    recordSet_->Delete({index}, progress);
}

void DatabaseHelper::SetFieldValue(int32_t rid, int32_t value, int32_t column) {
    const char* name = ColumnName(column);
    // The comparison with kRidColumn is by text, through string_view, so RID is refused whatever
    // column index names it.
    if (!recordSet_ || !name || name == kRidColumn) return;
    const int32_t index = recordSet_->IndexOfRid(rid);
    if (index < 0) return;
    QVDatabaseRecord record(database_, TableName());
    // A nonzero answer from RecordAt leaves the row untouched.
    if (recordSet_->RecordAt(index, record) != 0) return;
    record.SetInteger(column, value);
    record.Save();  // an update of that one column; a failure leaves the row as it was
}

void DatabaseHelper::SetFieldFlag(int32_t rid, int32_t column, bool flag) { SetFieldValue(rid, flag ? 1 : 0, column); }

bool DatabaseHelper::GetFieldFlag(int32_t index, int32_t column) {
    const char* name = ColumnName(column);
    // An index outside the current selection, or a column the table lacks, reads as false.
    if (!recordSet_ || !name || index < 0 || index >= recordSet_->Count()) return false;
    QVDatabaseRecord record(database_, TableName());
    if (recordSet_->RecordAt(index, record) != 0) return false;
    try {
        // Only the one named column is loaded, not the whole row.
        record.Load({name});
    } catch (const CppSQLiteException&) {
        return false;  // a cell whose row cannot be read shows its flag off
    }
    const FieldValue* value = record.FindField(name);
    return value && value->Integer() != 0;
}

// ---- filters

std::string DatabaseHelper::BuildWhereList(const char* column, std::span<const std::string> texts) {
    // Joins one term per text with or, each text quoted by %Q. For column Tag and texts a, b the
    // result is Tag = 'a' or Tag = 'b'. No texts give an empty string.
    CppSQLiteBuffer where;
    bool first = true;
    for (const std::string& text : texts) {
        if (first) {
            where.Format("%s = %Q", column, text.c_str());
            first = false;
        } else {
            where.Format("%s or %s = %Q", where.Get(), column, text.c_str());
        }
    }
    return first ? std::string() : std::string(where.Get());
}

void DatabaseHelper::Reselect(const std::string& condition, std::initializer_list<ColumnValue> narrowing) {
    CppSQLiteBuffer where;
    // The condition comes first, and each narrowing pair is appended with and. For example,
    // condition (Tag = 'a') and pair Kind, 1 give (Tag = 'a') and Kind = 1. Values go in as given,
    // unquoted, so text values must arrive already quoted.
    bool restricted = !condition.empty();
    if (restricted) where.Format("%s", condition.c_str());
    for (const auto& [column, value] : narrowing) {
        // A narrowing column the table lacks throws here, before any selection, so the record set
        // keeps its rows.
        const char* name = RequireColumn(column);
        if (restricted) {
            where.Format("%s and %s = %s", where.Get(), name, value ? value : "NULL");
        } else {
            where.Format("%s = %s", name, value ? value : "NULL");
            restricted = true;
        }
    }
    // With no condition and no pairs, every row is selected.
    if (!restricted) {
        EnsureRecordSet();
        return;
    }
    MakeRecordSet().SelectWhere(where.Get(), SortColumn(), SecondSortColumn(), ascending_);
}

std::string DatabaseHelper::EqualsCondition(int32_t column, const char* value) const {
    CppSQLiteBuffer term;
    return term.Format("%s = %s", RequireColumn(column), value ? value : "NULL");
}

std::string DatabaseHelper::SearchCondition(int32_t column, const char* text) const {
    return QVDatabaseRecordSet::SearchTerm(RequireColumn(column), text);
}

std::string DatabaseHelper::InListCondition(int32_t column, std::span<const std::string> texts) const {
    // In parentheses, so that the list binds before the terms that follow it.
    const char* name = RequireColumn(column);
    // RequireColumn runs even for an empty list, so an unknown column still throws. An empty list
    // gives an empty condition, which Reselect treats as no restriction.
    return texts.empty() ? std::string() : "(" + BuildWhereList(name, texts) + ")";
}

void DatabaseHelper::FilterEqualsOne(int32_t column) {
    CppSQLiteBuffer one;
    // The value is the bare literal 1, the same integer SetFieldFlag writes for a set flag.
    FilterEquals(column, one.Format("%d", 1));
}

void DatabaseHelper::FilterEqualsText(int32_t column, const char* text) {
    CppSQLiteBuffer quoted;
    // %Q turns the text into an SQL string literal, which FilterEquals needs because it inserts
    // values as they stand.
    FilterEquals(column, quoted.Format("%Q", text));
}

void DatabaseHelper::FilterInList(int32_t column, std::span<const std::string> texts) {
    Reselect(InListCondition(column, texts), {});
}

void DatabaseHelper::FilterEquals(int32_t column, const char* value) { Reselect(EqualsCondition(column, value), {}); }

void DatabaseHelper::Search(int32_t column, const char* text) { Reselect(SearchCondition(column, text), {}); }

void DatabaseHelper::FilterEqualsTextAnd2(int32_t column, const char* text, int32_t column2, const char* value2,
                                          int32_t column3, const char* value3) {
    CppSQLiteBuffer quoted;
    FilterEqualsAnd2(column, quoted.Format("%Q", text), column2, value2, column3, value3);
}

void DatabaseHelper::FilterEqualsTextAnd(int32_t column, const char* text, int32_t column2, const char* value2) {
    CppSQLiteBuffer quoted;
    FilterEqualsAnd(column, quoted.Format("%Q", text), column2, value2);
}

void DatabaseHelper::FilterInListAnd2(int32_t column, std::span<const std::string> texts, int32_t column2,
                                      const char* value2, int32_t column3, const char* value3) {
    Reselect(InListCondition(column, texts), {{column2, value2}, {column3, value3}});
}

void DatabaseHelper::FilterInListAnd(int32_t column, std::span<const std::string> texts, int32_t column2,
                                     const char* value2) {
    Reselect(InListCondition(column, texts), {{column2, value2}});
}

void DatabaseHelper::FilterEqualsAnd2(int32_t column, const char* value, int32_t column2, const char* value2,
                                      int32_t column3, const char* value3) {
    Reselect(EqualsCondition(column, value), {{column2, value2}, {column3, value3}});
}

void DatabaseHelper::FilterEqualsAnd(int32_t column, const char* value, int32_t column2, const char* value2) {
    Reselect(EqualsCondition(column, value), {{column2, value2}});
}

void DatabaseHelper::SearchAnd2(int32_t column, const char* text, int32_t column2, const char* value2,
                                int32_t column3, const char* value3) {
    Reselect(SearchCondition(column, text), {{column2, value2}, {column3, value3}});
}

void DatabaseHelper::SearchAnd(int32_t column, const char* text, int32_t column2, const char* value2) {
    Reselect(SearchCondition(column, text), {{column2, value2}});
}
