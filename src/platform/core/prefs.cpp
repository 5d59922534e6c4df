#include "platform/core/prefs.h"

#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>
#include <system_error>
#include <utility>

#define ENGINE_LOG_DOMAIN "core"

namespace engine {
namespace {

namespace fs = std::filesystem;

// The value kinds stored in the `kind` column.
constexpr int kKindInt = 1;
constexpr int kKindFloat = 2;
constexpr int kKindString = 3;

// Waits this long for a lock held by another process that has the same store open.
constexpr int kBusyTimeoutMs = 1000;

// Longest integrity-check verdict quoted in the log.
constexpr size_t kMaxVerdictLength = 160;

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS prefs ("
    "key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value)";

// Resets a statement and drops its bindings when a call is done with it, so that no bound
// pointer outlives the call and the next call starts clean.
class StatementUse {
 public:
  explicit StatementUse(sqlite3_stmt* statement) : statement_(statement) {}
  ~StatementUse() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
  StatementUse(const StatementUse&) = delete;
  StatementUse& operator=(const StatementUse&) = delete;

 private:
  sqlite3_stmt* statement_;
};

// Binds text without copying: the text only has to live until the statement is reset.
int BindText(sqlite3_stmt* statement, int index, std::string_view text) {
  if (text.size() > static_cast<size_t>(INT_MAX)) return SQLITE_TOOBIG;
  // A null pointer would bind SQL NULL, so an empty view gets a real empty string.
  return sqlite3_bind_text(statement, index, text.empty() ? "" : text.data(),
                           static_cast<int>(text.size()), SQLITE_STATIC);
}

bool IsCorruption(int code) {
  const int primary = code & 0xff;
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

struct OpenedDatabase {
  Prefs::DatabaseHandle db;
  bool corrupt = false;
  std::string error;
};

// Opens the database, checks its integrity and makes sure the table exists.
OpenedDatabase OpenDatabase(const fs::path& file) {
  OpenedDatabase result;
  sqlite3* raw = nullptr;
  const int openCode =
      sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  Prefs::DatabaseHandle db(raw);
  if (openCode != SQLITE_OK) {
    result.error = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(openCode);
    result.corrupt = IsCorruption(openCode);
    return result;
  }
  sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);

  auto fail = [&](int code) {
    result.error = sqlite3_errmsg(db.get());
    result.corrupt = IsCorruption(code);
    return std::move(result);
  };

  // WAL with synchronous=NORMAL: a commit is appended to the write-ahead log and handed to the
  // operating system before it returns, so it survives the process crashing; only a power loss
  // or kernel crash can lose the last commits. That is the right trade for preferences, which
  // are set often (e.g. every coin drop) and must not stall the frame on an fsync.
  for (const char* pragma : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL"}) {
    if (const int code = sqlite3_exec(db.get(), pragma, nullptr, nullptr, nullptr);
        code != SQLITE_OK) {
      return fail(code);
    }
  }

  sqlite3_stmt* rawCheck = nullptr;
  if (const int code = sqlite3_prepare_v2(db.get(), "PRAGMA quick_check", -1, &rawCheck, nullptr);
      code != SQLITE_OK) {
    return fail(code);
  }
  const Prefs::StatementHandle check(rawCheck);
  const int checkCode = sqlite3_step(check.get());
  if (checkCode != SQLITE_ROW) return fail(checkCode);
  const auto* verdict = reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0));
  if (verdict == nullptr || std::string_view(verdict) != "ok") {
    // The verdict can run over many lines; the first line or two tell enough for the log.
    std::string text = verdict ? verdict : "integrity check failed";
    std::replace(text.begin(), text.end(), '\n', ' ');
    if (text.size() > kMaxVerdictLength) text.resize(kMaxVerdictLength);
    result.error = "integrity check: " + text;
    result.corrupt = true;
    return result;
  }

  if (const int code = sqlite3_exec(db.get(), kSchema, nullptr, nullptr, nullptr);
      code != SQLITE_OK) {
    return fail(code);
  }
  result.db = std::move(db);
  return result;
}

fs::path WithSuffix(const fs::path& file, std::string_view suffix) {
  fs::path result = file;
  result += std::string(suffix);
  return result;
}

// Renames `file` to the first free "<file>.corrupt[.N]" name and takes its write-ahead log and
// rollback journal along (they belong to that file and would be replayed into a fresh one). The
// shared-memory index is only a cache of the log, so it is removed.
std::optional<fs::path> MoveAside(const fs::path& file, std::error_code& error) {
  fs::path aside = WithSuffix(file, ".corrupt");
  std::error_code probe;
  for (int n = 1; fs::exists(aside, probe); ++n) {
    aside = WithSuffix(file, ".corrupt." + std::to_string(n));
  }
  fs::rename(file, aside, error);
  if (error) return std::nullopt;
  for (const std::string_view side : {"-wal", "-journal"}) {
    const fs::path from = WithSuffix(file, side);
    if (fs::exists(from, probe)) fs::rename(from, WithSuffix(aside, side), probe);
  }
  fs::remove(WithSuffix(file, "-shm"), probe);
  return aside;
}

}  // namespace

void Prefs::DatabaseCloser::operator()(sqlite3* db) const {
  sqlite3_close_v2(db);
}
void Prefs::StatementFinalizer::operator()(sqlite3_stmt* statement) const {
  sqlite3_finalize(statement);
}

std::unique_ptr<Prefs> Prefs::Open(const std::filesystem::path& file, Log& log) {
  std::error_code error;
  if (file.has_parent_path()) {
    fs::create_directories(file.parent_path(), error);
    if (error) {
      ENGINE_LOG_ERROR(log, "cannot create folder '{}' for the prefs store: {}",
                       file.parent_path().string(), error.message());
      return nullptr;
    }
  }

  OpenedDatabase opened = OpenDatabase(file);
  if (opened.corrupt) {
    opened.db.reset();
    const auto aside = MoveAside(file, error);
    if (!aside) {
      ENGINE_LOG_ERROR(log, "prefs store '{}' is corrupt ({}) and cannot be moved aside: {}",
                       file.string(), opened.error, error.message());
      return nullptr;
    }
    ENGINE_LOG_WARNING(log, "prefs store '{}' is corrupt ({}); moved it to '{}' and started afresh",
                       file.string(), opened.error, aside->string());
    opened = OpenDatabase(file);
  }
  if (!opened.db) {
    ENGINE_LOG_ERROR(log, "cannot open prefs store '{}': {}", file.string(), opened.error);
    return nullptr;
  }
  return Create(file, log, std::move(opened.db));
}

std::unique_ptr<Prefs> Prefs::OpenInMemory(Log& log) {
  OpenedDatabase opened = OpenDatabase(":memory:");
  if (!opened.db) {
    ENGINE_LOG_ERROR(log, "cannot open an in-memory prefs store: {}", opened.error);
    return nullptr;
  }
  return Create(":memory:", log, std::move(opened.db));
}

std::unique_ptr<Prefs> Prefs::Create(std::filesystem::path file, Log& log, DatabaseHandle db) {
  Statements statements;
  const std::pair<StatementHandle*, const char*> sources[] = {
      {&statements.set,
       "INSERT INTO prefs (key, kind, value) VALUES (?1, ?2, ?3) "
       "ON CONFLICT (key) DO UPDATE SET kind = excluded.kind, value = excluded.value"},
      {&statements.get, "SELECT kind, value FROM prefs WHERE key = ?1"},
      {&statements.has, "SELECT 1 FROM prefs WHERE key = ?1"},
      {&statements.remove, "DELETE FROM prefs WHERE key = ?1"},
      {&statements.removeAll, "DELETE FROM prefs"},
  };
  for (const auto& [handle, sql] : sources) {
    sqlite3_stmt* raw = nullptr;
    const int code =
        sqlite3_prepare_v3(db.get(), sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
    handle->reset(raw);
    if (code != SQLITE_OK) {
      ENGINE_LOG_ERROR(log, "cannot prepare the prefs store '{}': {}", file.string(),
                       sqlite3_errmsg(db.get()));
      return nullptr;
    }
  }
  return std::make_unique<Prefs>(PrivateTag{}, std::move(file), log, std::move(db),
                                 std::move(statements));
}

Prefs::Prefs(PrivateTag, std::filesystem::path file, Log& log, DatabaseHandle db,
             Statements statements)
    : file_(std::move(file)), log_(log), db_(std::move(db)), statements_(std::move(statements)) {}

Prefs::~Prefs() = default;

bool Prefs::SetInt(std::string_view key, int value) {
  return Set(key, kKindInt, [value](sqlite3_stmt* s) { return sqlite3_bind_int(s, 3, value); });
}

bool Prefs::SetFloat(std::string_view key, float value) {
  // SQLite stores NaN as NULL; GetFloat turns that back into NaN.
  return Set(key, kKindFloat, [value](sqlite3_stmt* s) {
    return sqlite3_bind_double(s, 3, static_cast<double>(value));
  });
}

bool Prefs::SetString(std::string_view key, std::string_view value) {
  return Set(key, kKindString, [value](sqlite3_stmt* s) { return BindText(s, 3, value); });
}

int Prefs::GetInt(std::string_view key, int def) const {
  int result = def;
  Get(key, kKindInt, [&](sqlite3_stmt* s) {
    if (sqlite3_column_type(s, 1) != SQLITE_INTEGER) return;
    const sqlite3_int64 value = sqlite3_column_int64(s, 1);
    if (value >= INT_MIN && value <= INT_MAX) result = static_cast<int>(value);
  });
  return result;
}

float Prefs::GetFloat(std::string_view key, float def) const {
  float result = def;
  Get(key, kKindFloat, [&](sqlite3_stmt* s) {
    switch (sqlite3_column_type(s, 1)) {
      case SQLITE_FLOAT:
        result = static_cast<float>(sqlite3_column_double(s, 1));
        break;
      case SQLITE_NULL:
        result = std::nanf("");
        break;
      default:
        break;
    }
  });
  return result;
}

std::string Prefs::GetString(std::string_view key, std::string_view def) const {
  std::string result(def);
  Get(key, kKindString, [&](sqlite3_stmt* s) {
    if (sqlite3_column_type(s, 1) != SQLITE_TEXT) return;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
    result.assign(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(s, 1)));
  });
  return result;
}

bool Prefs::HasKey(std::string_view key) const {
  std::lock_guard lock(mutex_);
  sqlite3_stmt* statement = statements_.has.get();
  const StatementUse use(statement);
  if (BindText(statement, 1, key) != SQLITE_OK) {
    ReportError("look up", key);
    return false;
  }
  const int code = sqlite3_step(statement);
  if (code == SQLITE_ROW) return true;
  if (code != SQLITE_DONE) ReportError("look up", key);
  return false;
}

void Prefs::DeleteKey(std::string_view key) {
  std::lock_guard lock(mutex_);
  sqlite3_stmt* statement = statements_.remove.get();
  const StatementUse use(statement);
  if (BindText(statement, 1, key) != SQLITE_OK) {
    ReportError("delete", key);
    return;
  }
  Run(statement, "delete", key);
}

void Prefs::DeleteAll() {
  std::lock_guard lock(mutex_);
  sqlite3_stmt* statement = statements_.removeAll.get();
  const StatementUse use(statement);
  Run(statement, "delete", "*");
}

void Prefs::Save() {
  std::lock_guard lock(mutex_);
  const int code =
      sqlite3_wal_checkpoint_v2(db_.get(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  if (code != SQLITE_OK) {
    ENGINE_LOG_ERROR(log_, "cannot save the prefs store '{}': {}", file_.string(),
                     sqlite3_errmsg(db_.get()));
  }
}

bool Prefs::Set(std::string_view key, int kind,
                const std::function<int(sqlite3_stmt*)>& bindValue) {
  std::lock_guard lock(mutex_);
  sqlite3_stmt* statement = statements_.set.get();
  const StatementUse use(statement);
  if (BindText(statement, 1, key) != SQLITE_OK ||
      sqlite3_bind_int(statement, 2, kind) != SQLITE_OK || bindValue(statement) != SQLITE_OK) {
    ReportError("set", key);
    return false;
  }
  return Run(statement, "set", key);
}

bool Prefs::Get(std::string_view key, int kind,
                const std::function<void(sqlite3_stmt*)>& read) const {
  std::lock_guard lock(mutex_);
  sqlite3_stmt* statement = statements_.get.get();
  const StatementUse use(statement);
  if (BindText(statement, 1, key) != SQLITE_OK) {
    ReportError("read", key);
    return false;
  }
  const int code = sqlite3_step(statement);
  if (code == SQLITE_DONE) return false;
  if (code != SQLITE_ROW) {
    ReportError("read", key);
    return false;
  }
  if (sqlite3_column_int(statement, 0) != kind) return false;
  read(statement);
  return true;
}

bool Prefs::Run(sqlite3_stmt* statement, std::string_view what, std::string_view key) {
  if (sqlite3_step(statement) == SQLITE_DONE) return true;
  ReportError(what, key);
  return false;
}

void Prefs::ReportError(std::string_view what, std::string_view key) const {
  ENGINE_LOG_ERROR(log_, "prefs store '{}': cannot {} key '{}': {}", file_.string(), what, key,
                   sqlite3_errmsg(db_.get()));
}

}  // namespace engine
