#pragma once

// Player preferences: a key-value store kept in an SQLite database file.
//
// Each key holds one typed value: an int, a float or a string. Setting a key replaces its value
// and its type; a getter for another type than the stored one returns its default, as it does for
// a missing key. Values are never written to the log (they may hold tokens or player data); keys
// and file paths are.
//
// Durability: every set or delete is its own committed transaction, so once it returns the
// change survives a crash of the process. Save() only folds the write-ahead log back into the
// database file; it is not needed for durability.
//
// A database file that is not a database, or that fails its integrity check on open, is moved
// aside to "<file>.corrupt" (or "<file>.corrupt.N" when that name is taken) together with its
// side files, a warning naming both paths goes to the log, and a fresh store starts, so a damaged
// file costs the player their preferences but never the game.
//
// Thread safety: calls are serialized by an internal mutex, so the store may be used from
// several threads.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/core/log.h"

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

class Prefs {
 public:
  // RAII handles for the connection and its prepared statements.
  struct DatabaseCloser {
    void operator()(sqlite3* db) const;
  };
  struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const;
  };
  using DatabaseHandle = std::unique_ptr<sqlite3, DatabaseCloser>;
  using StatementHandle = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

 private:
  // Prepared once when the store opens and reused by every call.
  struct Statements {
    StatementHandle set;
    StatementHandle get;
    StatementHandle has;
    StatementHandle remove;
    StatementHandle removeAll;
  };

  // Lets Open construct through std::make_unique while keeping construction private.
  struct PrivateTag {
    explicit PrivateTag() = default;
  };

 public:
  // Opens the store at `file`, creating missing parent directories and the database. Returns
  // nullptr, after an error line on `log`, when no store can be opened there (e.g. the folder
  // cannot be created or the file cannot be written). `log` must outlive the store.
  static std::unique_ptr<Prefs> Open(const std::filesystem::path& file, Log& log);
  // A store kept in memory for this run only: the fallback when Open fails, so callers can
  // always hand out a working store. Returns nullptr only when SQLite itself cannot start.
  static std::unique_ptr<Prefs> OpenInMemory(Log& log);

  Prefs(PrivateTag, std::filesystem::path file, Log& log, DatabaseHandle db, Statements statements);
  ~Prefs();
  Prefs(const Prefs&) = delete;
  Prefs& operator=(const Prefs&) = delete;

  // Setters return false, after an error line on the log, when the store fails (disk full,
  // read-only file, ...); the previous value is then kept.
  bool SetInt(std::string_view key, int value);
  // NaN and infinities round-trip.
  bool SetFloat(std::string_view key, float value);
  bool SetString(std::string_view key, std::string_view value);

  int GetInt(std::string_view key, int def = 0) const;
  float GetFloat(std::string_view key, float def = 0.0f) const;
  std::string GetString(std::string_view key, std::string_view def = "") const;

  bool HasKey(std::string_view key) const;
  // Failures of the deletes are reported on the log.
  void DeleteKey(std::string_view key);
  void DeleteAll();
  // Checkpoints the write-ahead log into the database file.
  void Save();

  const std::filesystem::path& file() const { return file_; }

 private:
  // Prepares the statements on an opened database; nullptr, with an error line, on failure.
  static std::unique_ptr<Prefs> Create(std::filesystem::path file, Log& log, DatabaseHandle db);

  // Stores `key` with a value kind; `bindValue` binds the value as parameter 3 of the statement.
  bool Set(std::string_view key, int kind, const std::function<int(sqlite3_stmt*)>& bindValue);
  // Looks `key` up and calls `read` with the row (value in column 1) when it is stored with
  // `kind`; false when it is missing, of another kind, or the lookup fails.
  bool Get(std::string_view key, int kind, const std::function<void(sqlite3_stmt*)>& read) const;
  // Runs a statement that returns no rows; false, with an error line, when it fails.
  bool Run(sqlite3_stmt* statement, std::string_view what, std::string_view key);
  void ReportError(std::string_view what, std::string_view key) const;

  std::filesystem::path file_;
  Log& log_;
  mutable std::mutex mutex_;
  // Declared before the statements so that it is closed after they are finalized.
  DatabaseHandle db_;
  Statements statements_;
};

}  // namespace engine
