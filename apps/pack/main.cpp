// pusher-pack: the content pipeline of the game.
//
//   pusher-pack content SRC OUT --version N [--settings FILE] [--scripts DIR] [--bundles DIR]
//                       [--datetime TEXT]
//   pusher-pack bundles SRC OUT
//   pusher-pack update OLD NEW OUT.zip [--settings FILE] [--package-path PATH]
//   pusher-pack encrypt IN OUT [--settings FILE]
//   pusher-pack decrypt IN OUT [--settings FILE]
//   pusher-pack verify DIR [--settings FILE]
//
//   pusher-pack --version
//
// The cipher key and IV come from the settings file ("cipher.key", "cipher.iv"); they are never
// printed ("bundles" needs none). Without --settings, "content" reads SRC/settings.json (and never
// copies it) and the other commands read settings.json in the working folder.
// Exit status, as the shell's: 0 on success, 1 on a bad command line, 2 when the input, the
// settings or the work failed (each fault on its own line on stderr), 3 on an internal error.

#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "apps/pack/bundles.h"
#include "apps/pack/init.h"
#include "apps/pack/pack.h"
#include "diagnostics/crypt_util.h"
#include "platform/core/settings.h"

namespace fs = std::filesystem;

namespace {

constexpr int kUsage = 1;
constexpr int kFailed = 2;
constexpr int kInternal = 3;

constexpr const char* kSettingsHelp = "settings file with cipher.key and cipher.iv";

// `defaulted`: the file was not named by --settings, which the message then says.
bool Configure(CryptUtil& cipher, const fs::path& settings, bool defaulted) {
  try {
    // Configure names a missing or malformed key or IV itself, without the values.
    return cipher.Configure(engine::Settings::Load(settings));
  } catch (const engine::SettingsError& e) {
    fmt::print(stderr, "pusher-pack: {}{}\n", e.what(),
               defaulted ? " (the default without --settings FILE)" : "");
    return false;
  }
}

// Empty when `path` is a folder, else why not, naming it as the command line's `label`.
std::string FolderProblem(const char* label, const fs::path& path) {
  std::error_code error;
  if (fs::is_directory(path, error)) return {};
  return fmt::format("{} {}: {}", label, path.string(),
                     fs::exists(path, error) ? "not a folder" : "no such folder");
}

// The resource version is a positive integer; text that is no number is left to the option's
// own conversion, which names it.
std::string CheckResourceVersion(std::string& text) {
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error == std::errc{} && end == text.data() + text.size() && value < 1) {
    return fmt::format("the resource version must be 1 or more, not {}", text);
  }
  return {};
}

int Report(const std::string& command, const std::vector<std::string>& faults) {
  for (const std::string& fault : faults)
    fmt::print(stderr, "pusher-pack: {}: {}\n", command, fault);
  return faults.empty() ? 0 : kFailed;
}

int Run(int argc, char** argv) {
  CLI::App app{"pusher-pack: builds packaged content and resource update packages"};
  app.require_subcommand(1);
  app.set_version_flag("--version", "pusher-pack " PUSHER_VERSION, "print the version and exit");
  fs::path settings;

  pack::ContentOptions content;
  CLI::App* contentCmd = app.add_subcommand("content", "build a packaged-content folder");
  contentCmd->add_option("SRC", content.src, "source folder (scripts in SRC/lua)")->required();
  contentCmd->add_option("OUT", content.out, "packaged-content folder to write")->required();
  contentCmd->add_option("--version", content.version, "the resource version (1 or more)")
      ->required()
      ->check(CLI::Validator(CheckResourceVersion, "N >= 1"));
  contentCmd->add_option("--scripts", content.scripts, "another folder of scripts for lua/");
  contentCmd->add_option("--bundles", content.bundles,
                         "folder of bundle sources packed into OUT with their manifest bundle");
  contentCmd->add_option("--datetime", content.datetime, "the record's time stamp (default now)");
  contentCmd->add_option("--settings", settings,
                         fmt::format("{} (default: SRC/settings.json)", kSettingsHelp));

  fs::path bundleSrc, bundleOut;
  CLI::App* bundlesCmd = app.add_subcommand("bundles", "pack asset bundles and their manifest");
  bundlesCmd->add_option("SRC", bundleSrc, "folder of bundle sources (one folder per bundle)")
      ->required();
  bundlesCmd->add_option("OUT", bundleOut, "folder to write the bundles to")->required();

  fs::path oldDir, newDir, zip;
  std::string packagePath;
  CLI::App* updateCmd = app.add_subcommand("update", "build a resource update package");
  updateCmd->add_option("OLD", oldDir, "the packaged content the players have")->required();
  updateCmd->add_option("NEW", newDir, "the new packaged content")->required();
  updateCmd->add_option("OUT", zip, "the package to write (.zip)")->required();
  updateCmd->add_option("--package-path", packagePath,
                        "the package's path under the devserver root (default packages/<name>)");
  const std::string settingsHelp =
      fmt::format("{} (default: settings.json in the working folder)", kSettingsHelp);
  updateCmd->add_option("--settings", settings, settingsHelp);

  fs::path in, out;
  CLI::App* encryptCmd = app.add_subcommand("encrypt", "encipher one file");
  CLI::App* decryptCmd = app.add_subcommand("decrypt", "decipher one file");
  for (CLI::App* cmd : {encryptCmd, decryptCmd}) {
    cmd->add_option("IN", in, "input file")->required();
    cmd->add_option("OUT", out, "output file")->required();
    cmd->add_option("--settings", settings, settingsHelp);
  }

  fs::path initDir;
  CLI::App* initCmd = app.add_subcommand(
      "init",
      "write a new game's content folder, ready for pusher-shell --platform desktop-editor");
  initCmd->add_option("DIR", initDir, "the folder to make (missing or empty)")->required();

  fs::path dir;
  CLI::App* verifyCmd = app.add_subcommand("verify", "check a packaged-content folder");
  verifyCmd->add_option("DIR", dir, "the packaged-content folder")->required();
  verifyCmd->add_option("--settings", settings, settingsHelp);

  // A first word that is no subcommand would only get "A subcommand is required".
  if (argc > 1 && argv[1][0] != '-') {
    const std::string word = argv[1];
    std::string names;
    bool known = false;
    for (const CLI::App* cmd :
         {initCmd, contentCmd, bundlesCmd, updateCmd, encryptCmd, decryptCmd, verifyCmd}) {
      known = known || cmd->get_name() == word;
      names += (names.empty() ? "" : ", ") + cmd->get_name();
    }
    if (!known) {
      fmt::print(stderr,
                 "pusher-pack: {} is not a subcommand; the subcommands are {} (encrypt and "
                 "decrypt cipher one file)\nRun with --help for more information.\n",
                 word, names);
      return kUsage;
    }
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int status = app.exit(e);
    return status == 0 ? 0 : kUsage;
  }

  // The folders a command reads must be there before anything else is said about them.
  std::string missing;
  if (contentCmd->parsed()) missing = FolderProblem("SRC", content.src);
  if (bundlesCmd->parsed()) missing = FolderProblem("SRC", bundleSrc);
  if (updateCmd->parsed()) {
    missing = FolderProblem("OLD", oldDir);
    if (missing.empty()) missing = FolderProblem("NEW", newDir);
  }
  if (verifyCmd->parsed()) missing = FolderProblem("DIR", dir);
  if (!missing.empty()) {
    fmt::print(stderr, "pusher-pack: {}: {}\n", app.get_subcommands().front()->get_name(), missing);
    return kFailed;
  }

  if (initCmd->parsed()) {
    const pack::InitResult result = pack::InitContent(initDir);
    if (result.errors.empty()) {
      fmt::print(
          "{}: {} files; run it with\n  pusher-shell --content {} --platform desktop-editor\n",
          initDir.string(), result.written.size(), initDir.string());
    }
    return Report("init", result.errors);
  }
  if (bundlesCmd->parsed()) {
    const pack::BundleSet result = pack::BuildBundles(bundleSrc, bundleOut);
    if (result.errors.empty()) {
      fmt::print("{}: {} bundles and the manifest bundle {}\n", bundleOut.string(),
                 result.order.size(), pack::kManifestBundle);
    }
    return Report("bundles", result.errors);
  }

  const bool defaulted = settings.empty();
  if (defaulted) {
    settings = contentCmd->parsed() ? content.src / "settings.json" : fs::path("settings.json");
  }
  // The tool's own cipher: it has no engine.
  CryptUtil cipher;
  if (!Configure(cipher, settings, defaulted)) return kFailed;

  if (contentCmd->parsed()) {
    content.skip.push_back(settings);
    const pack::ContentResult result = pack::BuildContent(cipher, content);
    if (result.errors.empty()) {
      fmt::print("{}: {} files, resource version {}\n", content.out.string(), result.entries.size(),
                 content.version);
    }
    return Report("content", result.errors);
  }
  if (updateCmd->parsed()) {
    const pack::UpdateResult result = pack::BuildUpdate(cipher, oldDir, newDir, zip);
    if (!result.errors.empty()) return Report("update", result.errors);
    if (result.version <= result.oldVersion) {
      fmt::print(stderr,
                 "pusher-pack: update: warning: NEW's resource version {} is not above "
                 "OLD's {}\n",
                 result.version, result.oldVersion);
    }
    if (packagePath.empty()) packagePath = "packages/" + zip.filename().string();
    fmt::print("package: {}\nfiles: {}\nversion: {}\nmd5: {}\n", zip.string(), result.files.size(),
               result.version, result.md5);
    fmt::print("devserver config fragment (copy the package to <root>/{}):\n{}\n", packagePath,
               pack::DevserverFragment(result.version, packagePath));
    return 0;
  }
  if (encryptCmd->parsed() || decryptCmd->parsed()) {
    const bool encipher = encryptCmd->parsed();
    const std::string why =
        encipher ? pack::EncryptFile(cipher, in, out) : pack::DecryptFile(cipher, in, out);
    return Report(encipher ? "encrypt" : "decrypt",
                  why.empty() ? std::vector<std::string>{} : std::vector<std::string>{why});
  }
  const std::vector<std::string> faults = pack::Verify(cipher, dir);
  if (faults.empty()) fmt::print("{}: ok\n", dir.string());
  return Report("verify", faults);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    fmt::print(stderr, "pusher-pack: internal error: {}\n", e.what());
    return kInternal;
  }
}
