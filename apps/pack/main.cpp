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
// The cipher key and IV come from the settings file ("cipher.key", "cipher.iv"); they are never
// printed ("bundles" needs none). Without --settings, "content" reads SRC/settings.json (and never
// copies it) and the other commands read settings.json in the working folder.
// Exit status: 0 on success, 1 when the work failed (each fault on its own line on stderr),
// 2 on a bad command line or settings.

#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "apps/pack/bundles.h"
#include "apps/pack/pack.h"
#include "diagnostics/crypt_util.h"
#include "platform/core/settings.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;

bool Configure(const fs::path& settings) {
  try {
    // Configure names a missing or malformed key or IV itself, without the values.
    return CryptUtil::Configure(engine::Settings::Load(settings));
  } catch (const engine::SettingsError& e) {
    fmt::print(stderr, "pusher-pack: {}\n", e.what());
    return false;
  }
}

int Report(const std::string& command, const std::vector<std::string>& faults) {
  for (const std::string& fault : faults)
    fmt::print(stderr, "pusher-pack: {}: {}\n", command, fault);
  return faults.empty() ? 0 : kFailed;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"pusher-pack: builds packaged content and resource update packages"};
  app.require_subcommand(1);
  fs::path settings;

  pack::ContentOptions content;
  CLI::App* contentCmd = app.add_subcommand("content", "build a packaged-content folder");
  contentCmd->add_option("SRC", content.src, "source folder (scripts in SRC/lua)")->required();
  contentCmd->add_option("OUT", content.out, "packaged-content folder to write")->required();
  contentCmd->add_option("--version", content.version, "the resource version")->required();
  contentCmd->add_option("--scripts", content.scripts, "another folder of scripts for lua/");
  contentCmd->add_option("--bundles", content.bundles,
                         "folder of bundle sources packed into OUT with their manifest bundle");
  contentCmd->add_option("--datetime", content.datetime, "the record's time stamp (default now)");
  contentCmd->add_option("--settings", settings, "settings file with cipher.key and cipher.iv");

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
  updateCmd->add_option("--settings", settings, "settings file with cipher.key and cipher.iv");

  fs::path in, out;
  CLI::App* encryptCmd = app.add_subcommand("encrypt", "encipher one file");
  CLI::App* decryptCmd = app.add_subcommand("decrypt", "decipher one file");
  for (CLI::App* cmd : {encryptCmd, decryptCmd}) {
    cmd->add_option("IN", in, "input file")->required();
    cmd->add_option("OUT", out, "output file")->required();
    cmd->add_option("--settings", settings, "settings file with cipher.key and cipher.iv");
  }

  fs::path dir;
  CLI::App* verifyCmd = app.add_subcommand("verify", "check a packaged-content folder");
  verifyCmd->add_option("DIR", dir, "the packaged-content folder")->required();
  verifyCmd->add_option("--settings", settings, "settings file with cipher.key and cipher.iv");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int status = app.exit(e);
    return status == 0 ? 0 : kUsage;
  }

  if (bundlesCmd->parsed()) {
    const pack::BundleSet result = pack::BuildBundles(bundleSrc, bundleOut);
    if (result.errors.empty()) {
      fmt::print("{}: {} bundles and the manifest bundle {}\n", bundleOut.string(),
                 result.order.size(), pack::kManifestBundle);
    }
    return Report("bundles", result.errors);
  }

  if (settings.empty()) {
    settings = contentCmd->parsed() ? content.src / "settings.json" : fs::path("settings.json");
  }
  if (!Configure(settings)) return kUsage;

  if (contentCmd->parsed()) {
    content.skip.push_back(settings);
    const pack::ContentResult result = pack::BuildContent(content);
    if (result.errors.empty()) {
      fmt::print("{}: {} files, resource version {}\n", content.out.string(), result.entries.size(),
                 content.version);
    }
    return Report("content", result.errors);
  }
  if (updateCmd->parsed()) {
    const pack::UpdateResult result = pack::BuildUpdate(oldDir, newDir, zip);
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
    const std::string why = encipher ? pack::EncryptFile(in, out) : pack::DecryptFile(in, out);
    return Report(encipher ? "encrypt" : "decrypt",
                  why.empty() ? std::vector<std::string>{} : std::vector<std::string>{why});
  }
  const std::vector<std::string> faults = pack::Verify(dir);
  if (faults.empty()) fmt::print("{}: ok\n", dir.string());
  return Report("verify", faults);
}
