/*
 * Builds packaged-content folders, derives update packages from two of them and checks finished
 * ones. BuildContent gathers the source files, enciphers the scripts, and writes everything with a
 * manifest and an enciphered version record into a staging folder that is committed only when no
 * fault was found. BuildUpdate zips the files whose MD5 differs between an old and a new folder,
 * and Verify reads a folder back against its manifest and compiles its scripts. All three need a
 * configured cipher and hand faults back as texts, collecting several where the work can go on.
 */
#include "apps/pack/pack.h"

#include <fmt/format.h>
#include <zip.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <iterator>
#include <lua.hpp>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>

#include "apps/pack/bundles.h"
#include "apps/pack/file_io.h"
#include "apps/pack/staged_folder.h"
#include "diagnostics/crypt_util.h"
#include "platform/assets/bundle_writer.h"
#include "platform/digest/md5.h"

namespace fs = std::filesystem;

namespace pack {
namespace {

// The manifest lists the record's copy under lua/, but neither itself nor the top-level copy.
// BuildUpdate and Verify make exceptions for the same two names, so a change here affects all
// three.
constexpr const char* kManifest = "files.txt";
constexpr const char* kRecord = "main_version.txt";
constexpr const char* kStoredRecord = "lua/main_version.txt";

// BuildContent enciphers exactly the files this accepts and Verify deciphers and compiles them, so
// both must go on using the same test. "lua/ui/a.lua" is a script; "lua/main_version.txt" and
// "ui/a.lua" are not.
bool IsScript(const std::string& relative) {
  return relative.starts_with("lua/") && fs::path(relative).extension() == ".lua";
}

// A manifest path that stays inside its folder: relative, "/" separators, no ".." segment.
bool IsInsidePath(const std::string& path) {
  if (path.empty() || path.front() == '/' || path.back() == '/') return false;
  // Backslashes and colons are refused because some platforms read them as separators or drive
  // names.
  if (path.find('\\') != std::string::npos || path.find(':') != std::string::npos) return false;
  std::size_t start = 0;
  // Looks at one segment per round; the last one ends at path.size(), which moves `start` past the
  // end and stops the loop. "a/../b" fails on its second segment, while "a..b" is a single segment
  // of four characters and passes.
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    if (path.compare(start, end - start, "..") == 0 && end - start == 2) return false;
    start = end + 1;
  }
  return true;
}

std::vector<std::uint8_t> Bytes(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Discarding drops the pending changes without writing the archive, which is what the early
// returns of BuildUpdate need.
struct ArchiveDiscard {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};

struct LuaClose {
  void operator()(lua_State* state) const { lua_close(state); }
};

}  // namespace

// Verify takes this form apart at the first two bars, so the separator and the order of the fields
// must change in both places.
std::string FormatManifestLine(const ManifestEntry& entry) {
  return fmt::format("{}|{}|{}", entry.path, entry.md5, entry.size);
}

std::string Md5Hex(const std::vector<std::uint8_t>& bytes) {
  return engine::Md5Hex(bytes);
}

// An unreadable file gives nullopt, which differs from every digest; BuildUpdate relies on that
// when it compares old with new.
std::optional<std::string> Md5File(const fs::path& file) {
  const auto bytes = ReadAll(file);
  if (!bytes) return std::nullopt;
  return Md5Hex(*bytes);
}

// The keys come out in the order they are set, on one line without spaces:
// {"datetime":"...","version":7}.
std::string VersionRecordJson(const std::string& datetime, int version) {
  nlohmann::ordered_json record;
  record["datetime"] = datetime;
  record["version"] = version;
  return record.dump();
}

// Gives local time, not UTC. With a four-digit year the text has 19 characters, well within the
// buffer.
std::string Now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

std::optional<int> ParseVersionRecord(const std::string& json) {
  // With exceptions switched off, malformed text yields a discarded value instead of a throw, and
  // the next line turns that into nullopt.
  const nlohmann::json record = nlohmann::json::parse(json, nullptr, false);
  if (record.is_discarded() || !record.is_object()) return std::nullopt;
  const auto it = record.find("version");
  // Only a JSON integer counts: 3 is accepted, while 3.0 and "3" are not.
  if (it == record.end() || !it->is_number_integer()) return std::nullopt;
  // Read as 64 bits first so that the range can be checked before narrowing: 2147483648 is refused
  // rather than wrapped to a negative version. Zero and negative numbers pass here.
  const auto value = it->get<std::int64_t>();
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<int>(value);
}

// On nullopt `error` holds the reason, prefixed with the file; on success it is left as it was.
std::optional<int> ReadVersionRecord(const CryptUtil& cipher, const fs::path& file,
                                     std::string& error) {
  const auto bytes = ReadAll(file);
  if (!bytes) {
    error = fmt::format("{}: cannot read the version record", file.string());
    return std::nullopt;
  }
  const auto plain = cipher.Decrypt(&*bytes);
  if (!plain) {
    error = fmt::format("{}: the version record does not decipher", file.string());
    return std::nullopt;
  }
  const std::optional<int> version = ParseVersionRecord(std::string(plain->begin(), plain->end()));
  if (!version) {
    error = fmt::format("{}: not a version record (a JSON object with an integer \"version\")",
                        file.string());
  }
  return version;
}

ContentResult BuildContent(const CryptUtil& cipher, const ContentOptions& options) {
  ContentResult result;
  auto fail = [&](std::string why) { result.errors.push_back(std::move(why)); };
  if (!cipher.IsConfigured()) {
    fail("the cipher is not configured");
    return result;
  }
  std::error_code error;
  if (!fs::is_directory(options.src, error)) {
    fail(fmt::format("{}: not a folder", options.src.string()));
    return result;
  }
  const fs::path src = Resolved(options.src);
  const fs::path out = Resolved(options.out);
  // Checked both ways on resolved paths, so links and ".." cannot hide an overlap. With /g as
  // source and /g/out as output, the next run would take its own output for source files; the
  // other way round, replacing the output folder would take the source with it.
  if (IsWithin(src, out) || IsWithin(out, src)) {
    fail(fmt::format("the output {} and the source {} must not contain each other",
                     options.out.string(), options.src.string()));
    return result;
  }
  if (!options.bundles.empty()) {
    const fs::path bundles = Resolved(options.bundles);
    if (IsWithin(bundles, out) || IsWithin(out, bundles)) {
      fail(fmt::format("the output {} and the bundle sources {} must not contain each other",
                       options.out.string(), options.bundles.string()));
      return result;
    }
  }
  // The command line puts the settings file here, which keeps the cipher key out of the packaged
  // content. Both sides of the comparison are resolved, so a link to a skipped file is skipped
  // too.
  std::set<fs::path> skip;
  for (const fs::path& s : options.skip) skip.insert(Resolved(s));

  // Output path -> source file.
  std::map<std::string, fs::path> sources;
  for (const std::string& relative : FilesBelow(options.src, result.errors)) {
    // A manifest or record found in the source is ignored, since fresh ones are written under
    // these names below.
    if (relative == kManifest || relative == kRecord || relative == kStoredRecord) continue;
    if (skip.count(Resolved(src / relative)) != 0) continue;
    sources[relative] = src / relative;
  }
  if (!options.scripts.empty()) {
    for (const std::string& relative : FilesBelow(options.scripts, result.errors)) {
      const std::string target = "lua/" + relative;
      if (target == kStoredRecord) continue;
      // emplace does not replace an existing entry, so a clash is a fault and neither file
      // silently wins: SRC/lua/a.lua and a.lua in the scripts folder both want lua/a.lua.
      if (!sources.emplace(target, options.scripts / relative).second) {
        fail(fmt::format("{} is both in {} and in {}", target, options.src.string(),
                         options.scripts.string()));
      }
    }
  }
  BundleSet bundles;
  if (!options.bundles.empty()) {
    bundles = PackBundles(options.bundles);
    for (std::string& why : bundles.errors) fail(std::move(why));
    for (const PackedFile& file : bundles.files) {
      if (sources.count(file.path) != 0) {
        fail(fmt::format("{} is both a file of {} and a bundle of {}", file.path,
                         options.src.string(), options.bundles.string()));
      }
    }
  }
  // Everything up to here only reads, so all listing faults and clashes are reported together
  // before anything is staged.
  if (!result.errors.empty()) return result;

  // Everything is written to a staging folder that takes OUT's place only once it is complete.
  std::string stageError;
  std::optional<StagedFolder> staged =
      StagedFolder::Begin(options.out, kManifest, "packaged-content folder", stageError);
  if (!staged) {
    fail(std::move(stageError));
    return result;
  }
  const fs::path& stage = staged->path();
  // A write fault names the file where it was to go, in OUT.
  auto failWrite = [&](std::string why) {
    const std::string from = stage.string();
    for (std::size_t at; (at = why.find(from)) != std::string::npos;) {
      why.replace(at, from.size(), options.out.string());
    }
    fail(std::move(why));
  };
  for (const PackedFile& file : bundles.files) {
    if (std::string why = WriteAll(stage / file.path, file.bytes); !why.empty()) {
      failWrite(std::move(why));
      continue;
    }
    result.entries.push_back({file.path, Md5Hex(file.bytes), file.bytes.size()});
  }
  // A fault moves on to the next file, so one run names every file that fails; the commit at the
  // end is then left out.
  for (const auto& [relative, file] : sources) {
    auto bytes = ReadAll(file);
    if (!bytes) {
      fail(fmt::format("cannot read {}", file.string()));
      continue;
    }
    // Enciphering comes before the digest and size are taken, so the manifest describes the bytes
    // as stored and can be checked without the key.
    if (IsScript(relative)) {
      auto enciphered = cipher.Encrypt(&*bytes);
      if (!enciphered) {
        fail(fmt::format("cannot encipher {}", file.string()));
        continue;
      }
      bytes = std::move(enciphered);
    }
    if (std::string why = WriteAll(stage / relative, *bytes); !why.empty()) {
      failWrite(std::move(why));
      continue;
    }
    result.entries.push_back({relative, Md5Hex(*bytes), bytes->size()});
  }

  const std::string datetime = options.datetime.empty() ? Now() : options.datetime;
  const std::vector<std::uint8_t> plainRecord = Bytes(VersionRecordJson(datetime, options.version));
  const auto record = cipher.Encrypt(&plainRecord);
  if (!record) {
    fail("cannot encipher the version record");
    return result;
  }
  // Both copies get the same enciphered bytes, but only the one under lua/ becomes a manifest
  // entry.
  for (const char* name : {kRecord, kStoredRecord}) {
    if (std::string why = WriteAll(stage / name, *record); !why.empty()) failWrite(std::move(why));
  }
  result.entries.push_back({kStoredRecord, Md5Hex(*record), record->size()});
  // The entries were added as bundles, sources, then the record. Sorting by path makes the
  // manifest's order independent of where a file came from.
  std::sort(result.entries.begin(), result.entries.end(),
            [](const ManifestEntry& l, const ManifestEntry& r) { return l.path < r.path; });

  std::string manifest;
  for (const ManifestEntry& entry : result.entries) manifest += FormatManifestLine(entry) + "\n";
  if (std::string why = WriteAll(stage / kManifest, Bytes(manifest)); !why.empty()) {
    failWrite(std::move(why));
  }
  // The manifest is written last because it needs every digest, and a single fault anywhere above
  // keeps the staged folder from being committed.
  if (result.errors.empty()) {
    if (std::string why = staged->Commit(); !why.empty()) fail(std::move(why));
  }
  return result;
}

UpdateResult BuildUpdate(const CryptUtil& cipher, const fs::path& oldDir, const fs::path& newDir,
                         const fs::path& zip) {
  UpdateResult result;
  auto fail = [&](std::string why) { result.errors.push_back(std::move(why)); };
  if (!cipher.IsConfigured()) {
    fail("the cipher is not configured");
    return result;
  }
  std::error_code error;
  if (IsWithin(Resolved(newDir), Resolved(zip))) {
    fail(
        fmt::format("the package {} must not lie inside NEW {}, or the next package would "
                    "carry it",
                    zip.string(), newDir.string()));
    return result;
  }
  std::string why;
  const std::optional<int> version = ReadVersionRecord(cipher, newDir / kStoredRecord, why);
  if (!version) {
    fail(why);
    return result;
  }
  result.version = *version;
  std::string ignored;
  // NEW must have a readable record, but OLD need not: without one its version counts as 0 and the
  // reason is dropped.
  result.oldVersion = ReadVersionRecord(cipher, oldDir / kStoredRecord, ignored).value_or(0);

  // Only NEW is walked, so a file that exists in OLD alone does not appear in the package or the
  // result.
  for (const std::string& relative : FilesBelow(newDir, result.errors)) {
    if (relative == kManifest || relative == kRecord) continue;
    const std::optional<std::string> now = Md5File(newDir / relative);
    if (!now) {
      fail(fmt::format("cannot read {}", (newDir / relative).string()));
      continue;
    }
    const bool existed = fs::is_regular_file(oldDir / relative, error);
    // The record always travels, even when unchanged, so that a package always carries its
    // version. Any other file goes in when it is new, when its digest differs, or when the old
    // copy cannot be read, as nullopt never equals `now`.
    if (relative == kStoredRecord || !existed || Md5File(oldDir / relative) != now) {
      result.files.push_back(relative);
    }
  }
  if (!result.errors.empty()) return result;

  // The archive grows under a temporary name in the same folder, so the rename stays on one file
  // system and an existing package is replaced only by a finished one.
  const fs::path temp = zip.string() + ".temp";
  if (zip.has_parent_path()) fs::create_directories(zip.parent_path(), error);
  int code = 0;
  std::unique_ptr<zip_t, ArchiveDiscard> archive(
      zip_open(temp.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code));
  if (!archive) {
    fail(fmt::format("cannot create {}", temp.string()));
    return result;
  }
  for (const std::string& relative : result.files) {
    // The range 0, -1 means the whole file. libzip reads the contents only in zip_close, so the
    // files in NEW must stay in place until then.
    zip_source_t* source = zip_source_file(archive.get(), (newDir / relative).c_str(), 0, -1);
    if (source == nullptr ||
        zip_file_add(archive.get(), relative.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
      // zip_file_add takes over the source only when it succeeds; after a failure it still belongs
      // to this code and must be freed here.
      if (source != nullptr) zip_source_free(source);
      fail(fmt::format("cannot add {}: {}", relative, zip_strerror(archive.get())));
      return result;
    }
  }
  // A successful close frees the handle, so the unique_ptr has to let go of it afterwards or it
  // would be discarded a second time. A failed close leaves it open, which keeps zip_strerror
  // usable and lets the deleter clean up.
  if (zip_close(archive.get()) != 0) {
    fail(fmt::format("cannot write {}: {}", temp.string(), zip_strerror(archive.get())));
    fs::remove(temp, error);
    return result;
  }
  archive.release();  // closed
  fs::rename(temp, zip, error);
  if (error) {
    fail(fmt::format("cannot rename {} to {}: {}", temp.string(), zip.string(), error.message()));
    fs::remove(temp, error);
    return result;
  }
  result.md5 = Md5File(zip).value_or("");
  return result;
}

std::string DevserverFragment(int version, const std::string& packagePath) {
  nlohmann::ordered_json resource;
  resource["version"] = version;
  resource["package"] = packagePath;
  nlohmann::ordered_json fragment;
  // The explicit array() makes a list of one object; bare braces around a single value can be
  // taken as that value itself.
  fragment["versions"]["resources"] = nlohmann::ordered_json::array({resource});
  return fragment.dump(2);
}

// Returns at once only for an unconfigured cipher, a path that is no folder, or a Lua state that
// cannot be made. Other faults are collected, so one run shows as much as possible; an empty list
// means none was found.
std::vector<std::string> Verify(const CryptUtil& cipher, const fs::path& dir) {
  std::vector<std::string> faults;
  std::vector<std::string> listed;  // the paths of the well-formed lines
  if (!cipher.IsConfigured()) return {"the cipher is not configured"};
  std::error_code error;
  if (!fs::is_directory(dir, error)) return {fmt::format("{}: not a folder", dir.string())};
  if (fs::exists(dir / kIncompleteMarker, error)) {
    faults.push_back(fmt::format("{}: a pack that never completed (it holds {}); build it again",
                                 dir.string(), kIncompleteMarker));
  }
  const auto manifest = ReadAll(dir / kManifest);
  if (!manifest) {
    faults.push_back(fmt::format("{}: missing or unreadable", kManifest));
  } else {
    const std::string text(manifest->begin(), manifest->end());
    std::size_t start = 0;
    int number = 0;
    while (start < text.size()) {
      // The last line may lack its newline; its end is then the end of the text.
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      start = end + 1;
      // Blank lines are counted before they are skipped, so the number in a message matches the
      // one an editor shows.
      ++number;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty()) continue;
      const std::string where = fmt::format("{}:{}", kManifest, number);
      const std::size_t bar = line.find('|');
      // npos is passed on rather than searched from, because npos + 1 wraps to 0 and would start
      // again at the front. A line "a|b" has one bar, so bar2 is npos and the line is a fault.
      const std::size_t bar2 = bar == std::string::npos ? bar : line.find('|', bar + 1);
      if (bar2 == std::string::npos) {
        faults.push_back(fmt::format("{}: '{}' is not \"path|md5|size\"", where, line));
        continue;
      }
      const std::string path = line.substr(0, bar);
      const std::string md5 = line.substr(bar + 1, bar2 - bar - 1);
      const std::string size = line.substr(bar2 + 1);
      // Must come before the path is joined to `dir`, so that a manifest line cannot make the
      // check read outside the folder.
      if (!IsInsidePath(path)) {
        faults.push_back(fmt::format("{}: '{}' is not a path inside the folder", where, path));
        continue;
      }
      // Recorded before the file is read: a listed file that is missing or altered still counts as
      // listed in the later checks.
      listed.push_back(path);
      const auto bytes = ReadAll(dir / path);
      std::error_code error;
      if (!bytes || !fs::is_regular_file(dir / path, error)) {
        faults.push_back(fmt::format("{}: {} is missing", where, path));
        continue;
      }
      if (Md5Hex(*bytes) != md5) {
        faults.push_back(fmt::format("{}: {} has the MD5 {}, the manifest says {}", where, path,
                                     Md5Hex(*bytes), md5));
      }
      // Sizes are compared as text, so "012" does not match a file of 12 bytes.
      if (std::to_string(bytes->size()) != size) {
        faults.push_back(fmt::format("{}: {} has {} bytes, the manifest says {}", where, path,
                                     bytes->size(), size));
      }
    }
  }

  const std::vector<std::string> bundleFaults = VerifyBundles(dir, listed);
  faults.insert(faults.end(), bundleFaults.begin(), bundleFaults.end());

  std::string why;
  if (!ReadVersionRecord(cipher, dir / kRecord, why)) faults.push_back(why);
  // The copy under lua/ is tested only when it exists; if the manifest lists it, its absence has
  // already been reported above.
  if (fs::exists(dir / kStoredRecord, error) &&
      !ReadVersionRecord(cipher, dir / kStoredRecord, why)) {
    faults.push_back(why);
  }

  // Every file the folder holds must be listed, or an extraction would leave it behind.
  std::vector<std::string> listErrors;
  std::vector<std::string> scripts;
  const std::set<std::string> known(listed.begin(), listed.end());
  for (const std::string& relative : FilesBelow(dir, listErrors)) {
    if (IsScript(relative)) scripts.push_back(relative);
    // Without a manifest nothing can be listed, so the single fault about the manifest stands in
    // for one per file.
    if (!manifest || known.count(relative) != 0 || relative == kManifest || relative == kRecord ||
        relative == kIncompleteMarker) {
      continue;
    }
    faults.push_back(fmt::format("{}: not listed in {}", relative, kManifest));
  }
  faults.insert(faults.end(), listErrors.begin(), listErrors.end());
  std::unique_ptr<lua_State, LuaClose> lua(luaL_newstate());
  if (!lua) {
    faults.push_back("cannot create a Lua state to compile the scripts");
    return faults;
  }
  for (const std::string& script : scripts) {
    const auto bytes = ReadAll(dir / script);
    const auto plain = bytes ? cipher.Decrypt(&*bytes) : std::nullopt;
    if (!plain) {
      faults.push_back(fmt::format("{}: does not decipher", script));
      continue;
    }
    // The "@" tells Lua that the chunk name is a file name, so a message begins like
    // "lua/a.lua:3:".
    const std::string chunk = "@" + script;
    if (luaL_loadbuffer(lua.get(), reinterpret_cast<const char*>(plain->data()), plain->size(),
                        chunk.c_str()) != 0) {
      const char* message = lua_tostring(lua.get(), -1);
      faults.push_back(fmt::format("{}: does not compile: {}", script,
                                   message != nullptr ? message : "unknown error"));
    }
    // Loading leaves one value on the stack, the compiled function or the error message, and
    // clearing it keeps the stack from growing with each script. The message is copied into
    // `faults` first, as its pointer is good only while the value is on the stack.
    lua_settop(lua.get(), 0);  // the compiled chunk is never run
  }
  return faults;
}

namespace {

// The input is in memory before WriteAll starts, so `in` and `out` may name the same file.
// WriteAll's empty text on success is passed on as this function's own.
std::string Transform(const CryptUtil& cipher, const fs::path& in, const fs::path& out,
                      bool encipher) {
  const auto bytes = ReadAll(in);
  if (!bytes) return fmt::format("cannot read {}", in.string());
  const auto result = encipher ? cipher.Encrypt(&*bytes) : cipher.Decrypt(&*bytes);
  if (!result) {
    return fmt::format("cannot {} {}", encipher ? "encipher" : "decipher", in.string());
  }
  return WriteAll(out, *result);
}

}  // namespace

std::string EncryptFile(const CryptUtil& cipher, const fs::path& in, const fs::path& out) {
  return Transform(cipher, in, out, true);
}

std::string DecryptFile(const CryptUtil& cipher, const fs::path& in, const fs::path& out) {
  return Transform(cipher, in, out, false);
}

}  // namespace pack
