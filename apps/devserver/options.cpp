// The only file that includes CLI11 (it is slow to compile).
#include "apps/devserver/options.h"

#include <CLI/CLI.hpp>

#include "apps/devserver/game_protocol.h"

namespace devserver {
namespace {

constexpr const char* kConfigHelp = R"(
Config file (JSON; every key is optional):
  {
    "base": "/",                        URL prefix of every route
    "root": "files",                    static files root, relative to the config's folder
    "store": {"url": "https://store.example/app"},   target of GET <base>version/gotoAppStore
    "versions": {
      "appId": "0",                     the only appId the version check knows
      "newestBigVersion": "1.0.0",
      "bigVersionCompatible": "1.0.0",  clients below this get forceUpdate true
      "forceUpdate": false,             force every update
      "resources": [{"version": 3, "package": "packages/res_3.zip"}]
    },
    "answer": null,                     a JSON object: answer every version check with it as is
    "services": {
      "receiptKey": "...",              HMAC key of the purchase receipts (default: one made
                                        for the run); never logged or sent
      "analyticsFile": "analytics.jsonl",   where analytics events are appended, one JSON
                                        object per line (relative to the config's folder)
      "remoteConfig": {"coin_price": "5"}   what GET <base>Config/remote answers
    },
    "faults": [
      {"path": "*checkAppVersion", "delayMs": 500},
      {"path": "/packages/*.zip", "failFirst": 2, "status": 503},
      {"path": "/packages/*", "dropAfterBytes": 1000},
      {"path": "/packages/*", "ignoreRange": true},
      {"path": "*checkAppVersion", "versionAnswer": "empty"}
    ]
  }

Version check: POST <base>Version/checkAppVersion, form fields appId, bigVersion, smallVersion.
  Answers {"code", "message", "data"}: code 0 ok with data {bigVersion, bigVersionCompatible,
  smallVersion, packageUrl, hasUpdate, forceUpdate, md5}; code 2 a field is missing or
  malformed; code 3 the newest package is missing under the root; code 1001 unknown appId.
  hasUpdate when smallVersion is below the newest resource version; packageUrl is then
  http://127.0.0.1:<port><base><package> and md5 the package's lower-case hex MD5.

Services: POST <base>Store/signReceipt (productId, transactionId, payload) answers
  {"receipt"}, a receipt whose "signature" is the HMAC-SHA256 of its "Payload";
  POST <base>Store/verifyReceipt (receipt) answers {"valid", "transactionId"};
  POST <base>Analytics/collect (events: a JSON array of objects with unique "id") appends the
  new ones to the analytics file (503 when none is configured); GET <base>Config/remote.

Faults: "path" is a glob over the request path ('*' any characters, '?' one). delayMs waits;
  failFirst N fails the first N matching requests with "status" (default 503); dropAfterBytes K
  sends the full Content-Length but closes after K body bytes; ignoreRange answers 200 with the
  whole file; versionAnswer "empty" or "notJson" spoils the version check's answer.
  --fault takes the same keys as key=value pairs: --fault 'path=/packages/*,dropAfterBytes=1000'

Game protocol (--game-port): a TCP endpoint speaking the game's socket framing (16-bit
  little-endian length of what follows, 16-bit little-endian message id, body). Each client first
  gets the --push frames in order, then every frame it sends is echoed back unchanged; a frame
  length below 2 closes that client. It prints "game protocol on 127.0.0.1:<port>" on stdout.

The server listens on 127.0.0.1 only, on a port no other server holds, and prints
"listening on http://127.0.0.1:<port>/" on stdout once it accepts connections. Each request is
logged to stderr. Ctrl-C or SIGTERM stops it.

Exit codes: 0 stopped by a signal (or --help, --version), 1 bad command line, 2 unusable config
file, root or port (e.g. "address already in use"), 3 internal error.
)";

}  // namespace

ParsedOptions ParseOptions(int argc, const char* const* argv, std::ostream& out,
                           std::ostream& err) {
  CLI::App app("pusher-devserver: a local game server for developing and testing the shell");
  app.footer(kConfigHelp);
  app.set_version_flag("--version", "pusher-devserver " PUSHER_VERSION,
                       "print the version and exit");
  Options options;
  std::string base;
  app.add_option("--config", options.configPath, "JSON config file (format below)")
      ->check(CLI::ExistingFile);
  app.add_option("--root", options.root, "static files root (overrides the config's \"root\")");
  app.add_option("--analytics-file", options.analyticsFile,
                 "file analytics events are appended to (overrides services.analyticsFile)");
  app.add_option("--port", options.port,
                 "port on 127.0.0.1 (the default is the shell's default game server's); 0 picks a "
                 "free one")
      ->capture_default_str()
      ->check(CLI::Range(0, 65535));
  app.add_option("--base", base, "URL prefix of the game server (default \"/\")");
  app.add_option("--fault", options.faults,
                 "QA fault as key=value pairs, e.g. 'path=/packages/*,delayMs=500' (repeatable)")
      ->take_all();
  app.add_option("--game-port", options.gamePort,
                 "port on 127.0.0.1 of the game-protocol endpoint (echo and scripted pushes); 0 "
                 "picks a free one; without it there is none")
      ->check(CLI::Range(0, 65535));
  app.add_option("--push", options.pushes,
                 "MSGID:TEXT frame sent to every game-protocol client when it connects "
                 "(repeatable)")
      ->take_all();
  ParsedOptions result;
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    result.exitCode = app.exit(error, out, err) == 0 ? 0 : kExitUsage;
    return result;
  }
  try {
    for (const std::string& fault : options.faults) ParseFaultArgument(fault);
    for (const std::string& push : options.pushes) ParsePushArgument(push);
    if (app.count("--base") > 0) {
      try {
        NormaliseBase(base);  // BuildConfig keeps the normalised form
        options.base = base;
      } catch (const ConfigError& error) {
        throw ConfigError(std::string("--") + error.what());  // "--base: ..."
      }
    }
  } catch (const ConfigError& error) {
    err << "pusher-devserver: " << error.what() << "\n";
    result.exitCode = kExitUsage;
    return result;
  }
  result.options = options;
  return result;
}

Config BuildConfig(const Options& options) {
  Config config = options.configPath.empty() ? Config{} : LoadConfigFile(options.configPath);
  if (!options.root.empty()) config.root = options.root;
  if (!options.analyticsFile.empty()) config.services.analyticsFile = options.analyticsFile;
  if (options.base) config.base = NormaliseBase(*options.base);
  for (const std::string& fault : options.faults) {
    config.faults.push_back(ParseFaultArgument(fault));
  }
  return config;
}

}  // namespace devserver
