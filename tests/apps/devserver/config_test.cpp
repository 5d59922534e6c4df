// Reading the config file and --fault arguments.

#include "apps/devserver/config.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "apps/devserver/game_protocol.h"
#include "apps/devserver/options.h"
#include "apps/devserver/server.h"
#include "test_server.h"

namespace devserver {
namespace {

using ::testing::HasSubstr;

// Checks how settings become a Config. ParseConfig reads JSON text, ParseFaultArgument reads one
// --fault value, ParseOptions reads the command line, and BuildConfig merges a config file with
// the options. Bad settings raise a ConfigError whose message points at the key, while
// ParseOptions writes its message to a stream and returns an exit code in place of options. The
// first test reads one text that uses the main keys together, with "/srv" as the folder that
// relative paths start from.
TEST(Config, FullExampleIsRead) {
  const Config config = ParseConfig(R"({
    "base": "/game",
    "root": "files",
    "store": {"url": "https://store.example/app"},
    "versions": {"appId": "9", "newestBigVersion": "2.0.1", "bigVersionCompatible": "1.5.0",
                 "forceUpdate": true,
                 "resources": [{"version": 3, "package": "packages/res_3.zip"}]},
    "answer": null,
    "faults": [{"path": "/packages/*", "delayMs": 500},
               {"path": "*.zip", "failFirst": 2, "status": 500},
               {"path": "*.zip", "dropAfterBytes": 1000, "ignoreRange": true},
               {"path": "*checkAppVersion", "versionAnswer": "notJson"}]
  })",
                                    "/srv");
  // The parser adds the trailing slash: "/game" becomes "/game/".
  EXPECT_EQ(config.base, "/game/");
  // The relative "files" is joined to the folder given as the second argument.
  EXPECT_EQ(config.root, "/srv/files");
  EXPECT_EQ(config.storeUrl, "https://store.example/app");
  EXPECT_EQ(config.versions.appId, "9");
  EXPECT_EQ(config.versions.newestBigVersion, "2.0.1");
  EXPECT_EQ(config.versions.bigVersionCompatible, "1.5.0");
  EXPECT_TRUE(config.versions.forceUpdate);
  ASSERT_EQ(config.versions.resources.size(), 1u);
  EXPECT_EQ(config.versions.resources[0].version, 3);
  EXPECT_EQ(config.versions.resources[0].package, "packages/res_3.zip");
  // A null answer is accepted and leaves the value unset, unlike the array that the error table
  // below expects to be refused.
  EXPECT_FALSE(config.answer);
  // Rules with the same pattern stay separate and keep their order; "*.zip" appears in two of the
  // four.
  ASSERT_EQ(config.faults.size(), 4u);
  EXPECT_EQ(config.faults[0].delayMs, 500);
  EXPECT_EQ(config.faults[1].failFirst, 2);
  EXPECT_EQ(config.faults[1].status, 500);
  EXPECT_EQ(config.faults[2].dropAfterBytes, 1000);
  EXPECT_TRUE(config.faults[2].ignoreRange);
  EXPECT_EQ(config.faults[3].versionAnswer, VersionAnswer::kNotJson);
}

// Each row pairs a bad text with part of the message it must cause. Nested keys are written as a
// path with array indexes from 0, such as faults[0].delayMs. Unknown keys are errors too, so a
// typing slip like "bsae" is reported rather than ignored.
TEST(Config, ErrorsNameTheBadKey) {
  struct Case {
    const char* json;
    const char* message;
  };
  for (const Case& c : std::vector<Case>{
           {"{", "not valid JSON"},
           {"[]", "must be a JSON object"},
           {R"({"bsae": "/"})", "bsae: unknown key"},
           {R"({"base": 3})", "base: expected a string"},
           {R"({"base": "game"})", "base: must start with '/'"},
           {R"({"root": ["x"]})", "root: expected a string"},
           {R"({"store": "x"})", "store: expected an object"},
           {R"({"store": {"url": "ftp://x"}})", "store.url: expected an http"},
           {R"({"versions": {"forceUpdate": "yes"}})", "versions.forceUpdate: expected true"},
           {R"({"versions": {"newestBigVersion": "1.x"}})", "versions.newestBigVersion"},
           {R"({"versions": {"resources": {}}})", "versions.resources: expected an array"},
           {R"({"versions": {"resources": [{"version": "3", "package": "a.zip"}]}})",
            "versions.resources[0].version: expected an integer"},
           {R"({"versions": {"resources": [{"version": 3}]}})",
            "versions.resources[0].package: missing"},
           {R"({"versions": {"resources": [{"version": 3, "package": "/abs.zip"}]}})",
            "versions.resources[0].package: expected a relative path"},
           {R"({"answer": [1]})", "answer: expected a JSON object or null"},
           {R"({"faults": {}})", "faults: expected an array"},
           {R"({"faults": [{"delayMs": 5}]})", "faults[0].path: missing"},
           {R"({"faults": [{"path": "*", "delayMs": -1}]})", "faults[0].delayMs: must be between"},
           {R"({"faults": [{"path": "*", "status": 200}]})", "faults[0].status: must be between"},
           {R"({"faults": [{"path": "*", "dropAfterBytes": 1.5}]})",
            "faults[0].dropAfterBytes: expected an integer"},
           {R"({"faults": [{"path": "*", "versionAnswer": "bad"}]})",
            "faults[0].versionAnswer: expected \"empty\" or \"notJson\""},
           {R"({"faults": [{"path": "*", "slow": 1}]})", "faults[0].slow: unknown key"},
       }) {
    // A plain try block instead of EXPECT_THROW, because the message must be checked. The line
    // after the call is reached just when the bad text was accepted; the row's JSON is printed to
    // identify it.
    try {
      ParseConfig(c.json);
      ADD_FAILURE() << "accepted: " << c.json;
    } catch (const ConfigError& error) {
      EXPECT_THAT(error.what(), HasSubstr(c.message)) << c.json;
    }
  }
}

// The argument form has the same keys as a fault in the file, as key=value pairs separated by
// commas. The values arrive as text, so numbers and "true" have to be converted here.
TEST(Config, FaultArguments) {
  const Fault drop = ParseFaultArgument("path=/packages/*,dropAfterBytes=1000");
  EXPECT_EQ(drop.path, "/packages/*");
  EXPECT_EQ(drop.dropAfterBytes, 1000);
  const Fault fail = ParseFaultArgument("path=*.zip,failFirst=2,status=500,ignoreRange=true");
  EXPECT_EQ(fail.failFirst, 2);
  EXPECT_EQ(fail.status, 500);
  EXPECT_TRUE(fail.ignoreRange);
  // Each message names the argument, then the key at fault.
  const std::pair<const char*, const char*> bad[] = {
      {"dropAfterBytes=5", "--fault 'dropAfterBytes=5': path: missing"},
      {"path=*,delayMs=soon", "--fault 'path=*,delayMs=soon': delayMs: expected an integer"},
      {"path=*,colour=red", "--fault 'path=*,colour=red': colour: unknown key"},
      {"path", "--fault 'path': expected key=value pairs"},
      {"path=*,=3", "--fault 'path=*,=3': expected key=value pairs"},
  };
  for (const auto& [argument, message] : bad) {
    try {
      ParseFaultArgument(argument);
      ADD_FAILURE() << "accepted " << argument;
    } catch (const ConfigError& error) {
      // StartsWith is stricter than the substring check used for the file: it fixes the order,
      // argument first and then the key.
      EXPECT_THAT(error.what(), ::testing::StartsWith(message)) << argument;
    }
  }
}

// Builds twice from one file, first without and then with overriding options. The root and base
// options replace the file's values, while --fault arguments are added to the file's faults.
TEST(Config, FileIsReadRelativeToItsFolderAndOptionsOverrideIt) {
  testing::TempDir dir;
  dir.Write("conf/devserver.json",
            R"({"root": "files", "base": "/a/", "faults": [{"path": "*", "delayMs": 1}]})");
  Options options;
  options.configPath = (dir.path() / "conf/devserver.json").string();
  Config config = BuildConfig(options);
  // A relative root starts at the config file's own folder, conf, not at the directory the program
  // runs in.
  EXPECT_EQ(config.root, (dir.path() / "conf/files").string());
  EXPECT_EQ(config.base, "/a/");
  options.root = "/elsewhere";
  options.base = "/b";
  options.faults = {"path=*.zip,failFirst=1"};
  config = BuildConfig(options);
  EXPECT_EQ(config.root, "/elsewhere");
  EXPECT_EQ(config.base, "/b/");
  // One fault from the file plus one from the options; the file's comes first, so index 1 is the
  // argument's.
  ASSERT_EQ(config.faults.size(), 2u);
  EXPECT_EQ(config.faults[1].failFirst, 1);

  // The overriding options are still set here, and the bad file is refused all the same. The
  // message puts the file name before the key.
  dir.Write("bad.json", R"({"versions": {"appId": 5}})");
  options.configPath = (dir.path() / "bad.json").string();
  try {
    BuildConfig(options);
    ADD_FAILURE() << "accepted a bad file";
  } catch (const ConfigError& error) {
    EXPECT_THAT(error.what(), HasSubstr("bad.json: versions.appId: expected a string"));
  }
}

// A root left at its default and a folder that does not exist are both refused by the constructor,
// so a DevServer object is not made without a usable root.
TEST(Config, ServerRefusesAMissingRoot) {
  std::ostringstream log;
  Config config;
  EXPECT_THROW(DevServer(config, log), ConfigError);
  config.root = "/no/such/folder/anywhere";
  EXPECT_THROW(DevServer(config, log), ConfigError);
}

// Covers repeated flags, defaults and --version. Both --fault values are collected, and a --push
// value stays plain text until ParsePushArgument splits it.
TEST(Options, ParsesEveryFlag) {
  std::ostringstream out, err;
  const char* argv[] = {"pusher-devserver",
                        "--root",
                        "/r",
                        "--port",
                        "0",
                        "--base",
                        "/g",
                        "--fault",
                        "path=*,delayMs=1",
                        "--fault",
                        "path=*.zip,failFirst=1",
                        "--game-port",
                        "0",
                        "--push",
                        "7:hello:world"};
  const ParsedOptions parsed = ParseOptions(static_cast<int>(std::size(argv)), argv, out, err);
  // When parsing fails, the assertion prints the parser's own message from err.
  ASSERT_TRUE(parsed.options) << err.str();
  EXPECT_EQ(parsed.options->root, "/r");
  EXPECT_EQ(parsed.options->port, 0);
  EXPECT_EQ(parsed.options->base, "/g");
  EXPECT_EQ(parsed.options->faults.size(), 2u);
  EXPECT_EQ(parsed.options->gamePort, 0);
  ASSERT_EQ(parsed.options->pushes.size(), 1u);
  // The split is at the first colon: "7:hello:world" gives id 7 and the text "hello:world".
  const GamePush push = ParsePushArgument(parsed.options->pushes[0]);
  EXPECT_EQ(push.msgid, 7);
  EXPECT_EQ(push.body, "hello:world");  // the text may hold colons

  // Without --port it listens where the shell looks for its game server by default.
  const char* plain[] = {"pusher-devserver", "--root", "/r"};
  EXPECT_EQ(ParseOptions(3, plain, out, err).options->port, 8000);
  EXPECT_EQ(ParseOptions(3, plain, out, err).options->gamePort, -1);  // no game endpoint

  const char* version[] = {"pusher-devserver", "--version"};
  const ParsedOptions printed = ParseOptions(2, version, out, err);
  // No options together with exit code 0 means that there is nothing left to run and that this is
  // not an error.
  EXPECT_FALSE(printed.options);
  EXPECT_EQ(printed.exitCode, 0);
  // The stream is shared with the earlier calls, so the exact comparison also shows that they
  // printed nothing to it.
  EXPECT_EQ(out.str(), "pusher-devserver " PUSHER_VERSION "\n");
}

TEST(Options, ABadCommandLineExitsWithOne) {
  // Port 70000 and message id 70000 both lie above 65535. A game port of -2 is refused although -1
  // is the value that stands for no game endpoint.
  const std::pair<std::vector<const char*>, const char*> cases[] = {
      {{"--port", "70000"}, "--port"},
      {{"--port", "x"}, "--port"},
      {{"--bogus"}, "--bogus"},
      {{"--fault", "path=*,colour=red"}, "--fault 'path=*,colour=red': colour: unknown key"},
      {{"--base", "nope"}, "--base: must start with '/'"},
      {{"--push", "hello"}, "--push: 'hello' is not MSGID:TEXT"},
      {{"--push", "70000:x"}, "--push: the message id of '70000:x' is not 0 to 65535"},
      {{"--game-port", "-2"}, "--game-port"},
  };
  for (const auto& [args, message] : cases) {
    // The program name has to come first, as in a real argv, because the rows hold just the
    // arguments after it.
    std::vector<const char*> argv = {"pusher-devserver"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::ostringstream out, err;
    const ParsedOptions refused =
        ParseOptions(static_cast<int>(argv.size()), argv.data(), out, err);
    EXPECT_FALSE(refused.options) << message;
    EXPECT_EQ(refused.exitCode, kExitUsage) << message;
    // The message goes to the err stream passed in, so the test can read it without a separate
    // process.
    EXPECT_THAT(err.str(), HasSubstr(message));
  }
}

}  // namespace
}  // namespace devserver
