/*
 * Feeds argument lists to ParseCommandLine and checks the CommandLine that comes back, without
 * starting a shell. Accepted lines are compared as whole Options values, so a flag that disturbs
 * an unrelated field fails too. Rejected lines must give the Error action and a message holding a
 * given fragment. Both tables are value-parameterized, and the PrintTo overloads supply the
 * readable text for their cases. Help is tested apart, because its result is a text to search.
 */
#include "apps/shell/options.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/case_names.h"

namespace shell {

// Stands in shell itself, outside the unnamed namespace below: GoogleTest finds PrintTo by
// argument-dependent lookup in the namespace of Options, which does not look into an unnamed one.
// Unset optionals print as "-", which keeps them apart from a real number.
void PrintTo(const Options& o, std::ostream* os) {
  *os << "{content=" << o.contentDir << " dataRoot=" << o.dataRoot
      << " platform=" << (o.platform ? std::string(engine::PlatformName(*o.platform)) : "-")
      << " headless=" << o.headless << " window=" << o.window << " screenshot=" << o.screenshot
      << " fast=" << o.fast << " frames=" << (o.frames ? std::to_string(*o.frames) : "-")
      << " seconds=" << (o.seconds ? std::to_string(*o.seconds) : "-") << " overrides=[";
  for (const auto& s : o.overrides) *os << s << ";";
  *os << "] verbose=" << o.verbose << " pressDialogs=" << o.pressDialogs << "}";
}

namespace {

using ::testing::HasSubstr;

// One accepted command line and the complete Options it must produce, defaults included.
struct ValidCase {
  std::vector<std::string> args;
  Options expected;
};

// The arguments, or "no arguments".
void PrintArgs(const std::vector<std::string>& args, std::ostream* os) {
  // Without this text the empty argument list would print as nothing at all.
  if (args.empty()) *os << "no arguments";
  for (const std::string& arg : args) *os << arg << ' ';
}

void PrintTo(const ValidCase& c, std::ostream* os) {
  PrintArgs(c.args, os);
}

// Starts from default Options and lets the row change just the fields its flags set. The parameter
// is a plain function pointer, so the lambdas passed in cannot capture.
Options With(void (*fill)(Options&)) {
  Options o;
  fill(o);
  return o;
}

class ValidCommandLine : public ::testing::TestWithParam<ValidCase> {};

TEST_P(ValidCommandLine, GivesTheOptions) {
  const CommandLine result = ParseCommandLine(GetParam().args);
  // Stops here on a parse error and prints the parser's message, which tells more than a mismatch
  // of options would.
  ASSERT_EQ(result.action, CommandLine::Action::Run) << result.message;
  EXPECT_EQ(result.options, GetParam().expected);
}

// The rows mix the two spellings, "--flag value" and "--flag=value", which must give the same
// result.
INSTANTIATE_TEST_SUITE_P(
    Table, ValidCommandLine,
    ::testing::Values(
        ValidCase{{}, Options{}},
        ValidCase{{"--content", "game", "--data-root=/tmp/root"}, With([](Options& o) {
                    o.contentDir = "game";
                    o.dataRoot = "/tmp/root";
                  })},
        ValidCase{{"--platform", "android"},
                  With([](Options& o) { o.platform = engine::Platform::Android; })},
        ValidCase{{"--platform=desktop-editor"},
                  With([](Options& o) { o.platform = engine::Platform::DesktopEditor; })},
        ValidCase{{"--headless", "--fast", "--verbose"},
                  With([](Options& o) { o.headless = o.fast = o.verbose = true; })},
        ValidCase{{"--headless", "--press-dialogs"},
                  With([](Options& o) { o.headless = o.pressDialogs = true; })},
        ValidCase{{"--window", "--screenshot", "shots/out.png"}, With([](Options& o) {
                    o.window = true;
                    o.screenshot = "shots/out.png";
                  })},
        ValidCase{{"--headless", "--screenshot=out.png"}, With([](Options& o) {
                    o.headless = true;
                    o.screenshot = "out.png";
                  })},
        ValidCase{{"--frames", "30", "--seconds", "2.5"}, With([](Options& o) {
                    o.frames = 30;
                    o.seconds = 2.5;
                  })},
        // Repeated --set keeps every assignment in order; the value may hold '=' itself.
        ValidCase{{"--set", "targetFrameRate=30", "--set=log.enabled=false", "--set", "a=b=c"},
                  With([](Options& o) {
                    // In "--set=log.enabled=false" just the first '=' ends the flag's name; the
                    // rest, "log.enabled=false", is the assignment and is stored unsplit.
                    o.overrides = {"targetFrameRate=30", "log.enabled=false", "a=b=c"};
                  })},
        ValidCase{{"--console", "0", "--watch"}, With([](Options& o) {
                    // Port 0 is valid for --console, while the table of invalid lines has --attach
                    // refuse it.
                    o.console = 0;
                    o.watch = true;
                  })},
        ValidCase{{"--attach", "65535"}, With([](Options& o) { o.attach = 65535; })},
        ValidCase{{"--emit-lua-api", "defs"}, With([](Options& o) { o.emitLuaApi = "defs"; })}),
    engine::testing::PrintedCaseName());

// A command line that must be refused.
struct InvalidCase {
  std::vector<std::string> args;
  std::string message;  // a part of the error message
};

void PrintTo(const InvalidCase& c, std::ostream* os) {
  PrintArgs(c.args, os);
}

class InvalidCommandLine : public ::testing::TestWithParam<InvalidCase> {};

// Both checks are EXPECT, so a wrong action does not hide what the message said.
TEST_P(InvalidCommandLine, IsAnErrorThatSaysWhy) {
  const CommandLine result = ParseCommandLine(GetParam().args);
  EXPECT_EQ(result.action, CommandLine::Action::Error);
  EXPECT_THAT(result.message, HasSubstr(GetParam().message));
}

// Most rows ask just for the flag's name in the message, leaving its wording free. The numeric
// rows probe the edges: 0, negative, fractional and non-numeric counts, and 65536, one past the
// highest port. "nan" and "inf" are spellings that C's number parsing accepts, so they need
// refusing in their own right. "Android" fails where "android" passes, as platform names are
// case-sensitive, and "screen..width" has an empty part between its dots.
INSTANTIATE_TEST_SUITE_P(
    Table, InvalidCommandLine,
    ::testing::Values(
        InvalidCase{{"--window", "--headless"}, "--window and --headless"},
        InvalidCase{{"--screenshot", ""}, "--screenshot"}, InvalidCase{{"stray"}, "stray"},
        InvalidCase{{"--frames"}, "--frames"}, InvalidCase{{"--frames", "0"}, "--frames"},
        InvalidCase{{"--frames", "-4"}, "--frames"}, InvalidCase{{"--frames", "ten"}, "--frames"},
        InvalidCase{{"--frames", "2.5"}, "--frames"}, InvalidCase{{"--seconds", "0"}, "--seconds"},
        InvalidCase{{"--seconds", "nan"}, "--seconds"},
        InvalidCase{{"--seconds", "inf"}, "--seconds"},
        InvalidCase{{"--platform", "windows"}, "unknown platform 'windows'"},
        InvalidCase{{"--platform", "Android"}, "unknown platform 'Android'"},
        InvalidCase{{"--content", ""}, "--content"}, InvalidCase{{"--data-root="}, "--data-root"},
        InvalidCase{{"--set", "volume"}, "must have the form key=value"},
        InvalidCase{{"--set", "=3"}, "empty key"},
        InvalidCase{{"--set", "screen..width=3"}, "empty key"}, InvalidCase{{"--set"}, "--set"},
        InvalidCase{{"--console", "65536"}, "--console"},
        InvalidCase{{"--console", "-1"}, "--console"}, InvalidCase{{"--attach", "0"}, "--attach"},
        InvalidCase{{"--emit-lua-api", ""}, "--emit-lua-api"}),
    engine::testing::PrintedCaseName());

// The second argument list puts a valid --frames 3 ahead of --help and must still end in the Help
// action.
TEST(HelpCommandLine, ListsEveryFlagAndWinsOverTheOthers) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, std::vector<std::string>{"--frames", "3", "--help"}}) {
    const CommandLine result = ParseCommandLine(args);
    ASSERT_EQ(result.action, CommandLine::Action::Help);
    for (const char* flag :
         {"--content", "--data-root", "--platform", "--headless", "--window", "--screenshot",
          "--fast", "--frames", "--seconds", "--set", "--verbose", "--watch", "--console",
          "--attach", "--emit-lua-api", "--help"}) {
      // EXPECT lets the loop go on, so one run names each listed flag that the help text lacks.
      EXPECT_THAT(result.message, HasSubstr(flag));
    }
  }
}

}  // namespace
}  // namespace shell
