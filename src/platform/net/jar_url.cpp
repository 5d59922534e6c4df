/*
 * Turns a jar URL into a package path and an entry name, then reads that entry out of the ZIP with
 * libzip. Parse works on text alone and never touches the disk: it splits, decodes and then
 * validates, and only its success creates a JarUrl. ReadEntry opens the package afresh on each
 * call, finds the entry, and reads it in blocks until the end of the data. Failures are reported
 * as a false or empty result with a message in `error`.
 */
#include "platform/net/jar_url.h"

#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "platform/core/ascii.h"
#include "platform/net/file_url.h"

namespace engine {

namespace {

struct ZipArchiveCloser {
  // Read-only use: nothing to write back, so the archive is discarded rather than closed.
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipArchive = std::unique_ptr<zip_t, ZipArchiveCloser>;

struct ZipFileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipFile = std::unique_ptr<zip_file_t, ZipFileCloser>;

// Reserving up front is only a speed-up; a forged size in the directory must not make us ask for
// gigabytes before a single byte is read.
constexpr zip_uint64_t kMaxReserve = 64u * 1024u * 1024u;

// Checks the name segment by segment, so "a..b" passes while "a/../b" does not. `why` receives
// only the end of a sentence, which Parse completes with the URL in front.
bool ValidEntryName(std::string_view name, std::string& why) {
  if (name.empty()) {
    why = "names no entry";
    return false;
  }
  if (name.front() == '/') {
    why = "has an absolute entry name";
    return false;
  }
  if (name.find('\\') != std::string_view::npos) {
    why = "has a backslash in its entry name";
    return false;
  }
  std::string_view rest = name;
  while (true) {
    const std::size_t slash = rest.find('/');
    // For the last segment `slash` is npos, and substr then takes all that is left.
    const std::string_view segment = rest.substr(0, slash);
    if (segment == "..") {
      why = "has a '..' segment in its entry name";
      return false;
    }
    if (segment == ".") {
      why = "has a '.' segment in its entry name";
      return false;
    }
    if (segment.empty()) {
      why = "has an empty segment in its entry name";
      return false;
    }
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return true;
}

std::string ArchiveError(zip_t* archive) {
  return zip_error_strerror(zip_get_error(archive));
}

// True when the archive holds a directory called `name`: an explicit "name/" member or any member
// below "name/".
bool HasDirectory(zip_t* archive, const std::string& name) {
  // The closing '/' keeps "assets" from matching a member such as "assets2/x".
  std::string prefix = name;
  if (!prefix.ends_with('/')) prefix.push_back('/');
  if (zip_name_locate(archive, prefix.c_str(), 0) >= 0) return true;
  // Many ZIP files hold no members for their directories, so a directory may show only as the
  // prefix of another name.
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* member = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
    if (member != nullptr && std::string_view(member).starts_with(prefix)) return true;
  }
  return false;
}

}  // namespace

bool JarUrl::IsJarUrl(std::string_view url) {
  if (url.size() < 4) return false;
  std::string head(url.substr(0, 4));
  head = AsciiLower(head);
  return head == "jar:";
}

std::optional<JarUrl> JarUrl::Parse(std::string_view url, std::string& error) {
  const std::string quoted = "'" + std::string(url) + "'";
  if (!IsJarUrl(url)) {
    error = "malformed URL " + quoted + ": not a jar URL";
    return std::nullopt;
  }
  const std::string_view inner = url.substr(4);
  const std::size_t bang = inner.find("!/");
  if (bang == std::string_view::npos) {
    error = "malformed URL " + quoted + ": a jar URL needs '!/' between the package and the entry";
    return std::nullopt;
  }
  const std::string_view packageUrl = inner.substr(0, bang);
  if (!FileUrl::IsFileUrl(packageUrl)) {
    error = "malformed URL " + quoted + ": a jar URL wraps a file URL (jar:file:///...!/entry)";
    return std::nullopt;
  }
  std::string packagePath;
  if (!FileUrl::ToPath(packageUrl, packagePath, error)) return std::nullopt;

  std::string entry;
  std::string why;
  if (!FileUrl::PercentDecode(inner.substr(bang + 2), entry, why)) {
    error = "malformed URL " + quoted + ": " + why;
    return std::nullopt;
  }
  // A trailing '/' asks for a directory; let the read say so once it has the package open.
  std::string_view checked = entry;
  if (checked.ends_with('/')) checked.remove_suffix(1);
  // Checked after decoding, so "%2e%2e" is refused just like "..". An entry of "/" alone would be
  // empty once stripped, so the original is checked and reported as absolute rather than as
  // missing.
  if (!ValidEntryName(checked.empty() ? std::string_view(entry) : checked, why)) {
    error = "malformed URL " + quoted + ": the jar URL " + why;
    return std::nullopt;
  }
  // The entry keeps its trailing '/', which ReadEntry relies on to recognise a directory request.
  return JarUrl(std::move(packagePath), std::move(entry));
}

bool JarUrl::ReadEntry(std::vector<std::uint8_t>& bytes, std::string& error) const {
  namespace fs = std::filesystem;
  // Cleared first, and again if a read fails part way, so the caller gets no bytes with any
  // failure.
  bytes.clear();
  const std::string where = "'" + entryName_ + "' in package '" + packagePath_ + "'";

  std::error_code ec;
  // The error_code overload does not throw. A status that cannot be determined is neither
  // not_found nor regular, so it ends at the second check.
  const fs::file_status status = fs::status(packagePath_, ec);
  if (status.type() == fs::file_type::not_found) {
    error = "package not found: '" + packagePath_ + "'";
    return false;
  }
  if (status.type() != fs::file_type::regular) {
    error = "package '" + packagePath_ + "' is not a regular file";
    return false;
  }

  int openError = 0;
  ZipArchive archive(zip_open(packagePath_.c_str(), ZIP_RDONLY, &openError));
  if (!archive) {
    // A failed zip_open leaves no archive to ask for its error, so the text is made from the code.
    // It is copied into `error` before zip_error_fini releases the details.
    zip_error_t details;
    zip_error_init_with_code(&details, openError);
    error = "cannot open package '" + packagePath_ + "': " + zip_error_strerror(&details);
    zip_error_fini(&details);
    return false;
  }

  if (entryName_.ends_with('/')) {
    if (HasDirectory(archive.get(), entryName_)) {
      error = "entry " + where + " is a directory, not a file";
    } else {
      error = "entry not found: " + where;
    }
    return false;
  }

  // With no flags the match is exact, including case. A miss may still be a directory asked for
  // without its '/', which gets its own message.
  const zip_int64_t index = zip_name_locate(archive.get(), entryName_.c_str(), 0);
  if (index < 0) {
    if (HasDirectory(archive.get(), entryName_)) {
      error = "entry " + where + " is a directory, not a file";
    } else {
      error = "entry not found: " + where;
    }
    return false;
  }

  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(index), 0, &stat) != 0) {
    error = "cannot read entry " + where + ": " + ArchiveError(archive.get());
    return false;
  }
  // Declared after `archive`, so it is destroyed first: an entry must be closed before its archive
  // goes.
  ZipFile file(zip_fopen_index(archive.get(), static_cast<zip_uint64_t>(index), 0));
  if (!file) {
    error = "cannot read entry " + where + ": " + ArchiveError(archive.get());
    return false;
  }
  // libzip marks in `valid` which fields it filled in. A stated size of 10 GiB reserves just 64
  // MiB here, and the vector grows beyond that only as data really arrives.
  if ((stat.valid & ZIP_STAT_SIZE) != 0) {
    bytes.reserve(static_cast<std::size_t>(std::min(stat.size, kMaxReserve)));
  }
  char buffer[64 * 1024];
  while (true) {
    // The CRC is checked when the end of the data is reached: the last read then reports -1
    // instead of 0, so a short read of 0 is the only clean end.
    const zip_int64_t n = zip_fread(file.get(), buffer, sizeof buffer);
    if (n < 0) {
      error = "corrupt package: cannot read entry " + where + ": " + zip_file_strerror(file.get());
      bytes.clear();
      return false;
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  return true;
}

}  // namespace engine
