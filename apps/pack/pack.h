#pragma once

// The content pipeline behind pusher-pack: packaged-content folders, resource update packages,
// single-file ciphering and checks of a packaged-content folder.
//
// A packaged-content folder, as the shell reads it (its content path):
//   files.txt              one line per file: "<relative path>|<md5>|<size>", the path with "/"
//                          separators, the MD5 (lower-case hex) and size in bytes of the file
//                          as stored in the folder (an enciphered script's are the cipher's)
//   main_version.txt       the packaged resource version record, enciphered
//   lua/main_version.txt   the same record where the data directory keeps it: listed in
//                          files.txt, so that an extraction stores it there
//   lua/**.lua             the scripts, enciphered
//   anything else          copied as it is
// A version record deciphers to the JSON object {"datetime": "yyyy-MM-dd HH:mm:ss",
// "version": N}.
//
// Every operation takes the cipher it works with, which must be configured (the settings'
// "cipher.key" and "cipher.iv").
// Outputs are written to a temporary name and renamed; a packaged-content folder is built whole
// beside its place first (staged_folder.h). Sources are read through FilesBelow (file_io.h): a
// symbolic link counts under its own name, and one leading out of its folder is refused.
// Failures come back as texts naming the file and the reason; nothing here prints, and no key
// or IV appears in any text.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class CryptUtil;

namespace pack {

struct ManifestEntry {
  std::string path;
  std::string md5;
  std::uintmax_t size = 0;
};

// "path|md5|size".
std::string FormatManifestLine(const ManifestEntry& entry);

// Lower-case hexadecimal MD5 of bytes, and of a file (nullopt when it cannot be read).
std::string Md5Hex(const std::vector<std::uint8_t>& bytes);
std::optional<std::string> Md5File(const std::filesystem::path& file);

// The record's JSON text, and the enciphered record (nullopt when the cipher fails).
std::string VersionRecordJson(const std::string& datetime, int version);
// The current local time as "yyyy-MM-dd HH:mm:ss".
std::string Now();

struct ContentOptions {
  std::filesystem::path src;
  std::filesystem::path out;
  int version = 0;
  std::string datetime;  // empty: Now()
  // Where the scripts come from besides SRC/lua; they go to "lua/" in the output. Empty: none.
  std::filesystem::path scripts;
  // A tree of bundle sources (see bundles.h) packed into the output as its bundles and the
  // manifest bundle "StreamingAssets". Empty: none.
  std::filesystem::path bundles;
  // Files never copied (the settings file, when it sits inside SRC).
  std::vector<std::filesystem::path> skip;
};

struct ContentResult {
  std::vector<ManifestEntry> entries;  // as written to files.txt, sorted by path
  std::vector<std::string> errors;
};

// Builds the packaged-content folder `out` from `src`: *.lua below SRC/lua (and below
// `scripts`) enciphered under "lua/", every other file copied, the bundles packed from
// `bundles`, the version record written to both places and "files.txt" listing every file
// written except itself and the root record.
// SRC's own "files.txt", "main_version.txt" and "lua/main_version.txt" are not copied.
// `out` must be missing, empty or an earlier packaged-content folder (it holds "files.txt"),
// which is then replaced; on any error it is left as it was.
ContentResult BuildContent(const CryptUtil& cipher, const ContentOptions& options);

struct UpdateResult {
  std::vector<std::string> files;  // the entries of the package, sorted
  int version = 0;                 // NEW's resource version
  int oldVersion = 0;              // OLD's (0 when it has no readable record)
  std::string md5;                 // of the package file
  std::vector<std::string> errors;
};

// Writes the resource update package `zip`: every file of the packaged-content folder `newDir`
// that is missing from `oldDir` or differs from it by MD5, always including
// "lua/main_version.txt" with NEW's version. The root "files.txt" and "main_version.txt"
// describe the packaged content only and are left out: the package is unpacked over the data
// directory. `zip` must not lie inside `newDir`, where the next package would carry it.
UpdateResult BuildUpdate(const CryptUtil& cipher, const std::filesystem::path& oldDir,
                         const std::filesystem::path& newDir, const std::filesystem::path& zip);

// The devserver config fragment that offers `packagePath` (relative to the server's root) as
// resource version `version`.
std::string DevserverFragment(int version, const std::string& packagePath);

// Every fault of a packaged-content folder: a build that never completed; a "files.txt" entry
// that is malformed, names a path outside the folder, is missing, or has another MD5 or size;
// a file "files.txt" does not list (besides itself and the root record); a version record that
// is missing or does not decipher to a record; a script that does not decipher or does not
// compile; and the faults of the listed bundles (VerifyBundles in bundles.h).
std::vector<std::string> Verify(const CryptUtil& cipher, const std::filesystem::path& dir);

// Enciphers or deciphers one file into another. Empty on success, else the reason.
std::string EncryptFile(const CryptUtil& cipher, const std::filesystem::path& in,
                        const std::filesystem::path& out);
std::string DecryptFile(const CryptUtil& cipher, const std::filesystem::path& in,
                        const std::filesystem::path& out);

// The "version" of a deciphered record's text; nullopt when it is not a record.
std::optional<int> ParseVersionRecord(const std::string& json);
// Reads and deciphers a record file; nullopt with `error` set when that fails.
std::optional<int> ReadVersionRecord(const CryptUtil& cipher, const std::filesystem::path& file,
                                     std::string& error);

}  // namespace pack
