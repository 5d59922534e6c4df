/*
 * Checks a DES-CBC cipher in its two forms, hexadecimal text and raw bytes: round trips, padding,
 * rejected keys, and what is logged when something fails. The shared fixture configures the cipher
 * and collects its error lines, so a test can check both the returned value and the number of
 * reports. Tests that provoke several failures clear that list between them. A second fixture
 * builds on the first and compares results with the openssl command line, which runs as a child
 * process fed and read through pipes; it skips its test where openssl or DES is not available.
 */
#include "diagnostics/crypt_util.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/core/log.h"
#include "platform/core/settings.h"

extern char** environ;

namespace {

constexpr std::string_view kKey = "k3y!Pu5h";
constexpr std::string_view kIv = "iv-0d7Zq";

std::vector<std::uint8_t> Bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

// Configures the cipher and captures error lines on a private log for the test's duration.
class CryptUtilTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The receiver is added before the cipher gets the log, so errors from Configure are captured
    // too. Other levels are dropped here; a test that needs warnings adds its own receiver.
    log_.AddReceiver(
        [this](const std::string& message, const std::string&, engine::LogLevel level) {
          if (level == engine::LogLevel::Error) errors_.push_back(message);
        });
    crypt_.SetLog(&log_);
    ASSERT_TRUE(crypt_.Configure(kKey, kIv));
  }

  bool AnyErrorContains(std::string_view needle) const {
    for (const auto& e : errors_) {
      if (e.find(needle) != std::string::npos) return true;
    }
    return false;
  }
  // No captured line may show the key or the IV.
  void ExpectNoSecretsLogged(std::string_view key = kKey, std::string_view iv = kIv) const {
    // An empty key or IV would be found in every line and fail the check, so callers must pass
    // non-empty ones.
    for (const auto& e : errors_) {
      EXPECT_EQ(e.find(key), std::string::npos) << e;
      EXPECT_EQ(e.find(iv), std::string::npos) << e;
    }
  }

  // Declared before the cipher, and so destroyed after it, because the cipher goes on using this
  // log once SetLog has been called.
  engine::Log log_;
  std::vector<std::string> errors_;
  CryptUtil crypt_;
};

TEST_F(CryptUtilTest, EmptyStringIsOneBlock) {
  auto cipher = crypt_.Encrypt(std::string_view{});
  ASSERT_TRUE(cipher);
  // Padding adds at least one byte, so even empty text fills a block of 8 bytes, written as 16 hex
  // digits.
  EXPECT_EQ(cipher->size(), 16u);
  EXPECT_EQ(crypt_.Decrypt(*cipher), std::optional<std::string>(""));
  EXPECT_TRUE(errors_.empty());
}

TEST_F(CryptUtilTest, TextRoundTrips) {
  struct Case {
    std::string_view name;
    std::string text;
    // Size before hex encoding. Padding adds 1 to 8 bytes to reach a multiple of 8: 7 bytes become
    // 8, while 8 bytes are already full and grow to 16.
    std::size_t cipherBytes;
  };
  const std::vector<Case> cases = {
      {"ascii", "coin pusher", 16},
      {"utf8", "启动流程", 16},  // 12 bytes of UTF-8
      {"7 bytes", "1234567", 8},
      {"8 bytes", "12345678", 16},
      {"9 bytes", "123456789", 16},
      {"16 bytes", "0123456789abcdef", 24},
      {"embedded nul", std::string("a\0b", 3), 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto cipher = crypt_.Encrypt(c.text);
    ASSERT_TRUE(cipher);
    EXPECT_EQ(cipher->size(), c.cipherBytes * 2);
    // Encrypt writes upper-case digits, but Decrypt must take either case, which the lowered copy
    // below checks.
    EXPECT_EQ(cipher->find_first_not_of("0123456789ABCDEF"), std::string::npos) << *cipher;
    EXPECT_EQ(crypt_.Decrypt(*cipher), std::optional<std::string>(c.text));

    std::string lower = *cipher;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(crypt_.Decrypt(lower), std::optional<std::string>(c.text));
  }
  EXPECT_TRUE(errors_.empty());
}

TEST_F(CryptUtilTest, ByteFormsRoundTripAndMatchTextForm) {
  // Nine bytes pad to 16. The zero byte and those above 0x7f would show up any handling as C
  // strings or signed characters.
  const std::vector<std::uint8_t> plain = {0x00, 0xff, 0x10, 0x80, 0x7f, 0x01, 0x02, 0x03, 0x04};
  auto cipher = crypt_.Encrypt(&plain);
  ASSERT_TRUE(cipher);
  EXPECT_EQ(cipher->size(), 16u);
  EXPECT_EQ(crypt_.Decrypt(&*cipher), std::optional(plain));

  auto textCipher = crypt_.Encrypt(std::string_view("pusher"));
  const auto pusher = Bytes("pusher");
  auto pusherCipher = crypt_.Encrypt(&pusher);
  ASSERT_TRUE(textCipher && pusherCipher);
  // bytesToHexString gives lower case while the text form of Encrypt gives upper case, so the case
  // is evened out before comparing.
  std::string upper = CryptUtil::bytesToHexString(*pusherCipher);
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_EQ(*textCipher, upper);
}

TEST_F(CryptUtilTest, SameInputSameOutput) {
  // A fixed IV makes the cipher deterministic, and each call starts from that IV.
  EXPECT_EQ(crypt_.Encrypt(std::string_view("coins")), crypt_.Encrypt(std::string_view("coins")));
}

TEST_F(CryptUtilTest, NullInGivesNullOutWithoutError) {
  EXPECT_EQ(crypt_.Encrypt(std::nullopt), std::nullopt);
  EXPECT_EQ(crypt_.Decrypt(std::nullopt), std::nullopt);
  // The cast selects the byte overload. A null input means there is nothing to do, so no error is
  // logged, unlike empty text, which Decrypt reports as a failure.
  EXPECT_EQ(crypt_.Encrypt(static_cast<const std::vector<std::uint8_t>*>(nullptr)), std::nullopt);
  EXPECT_EQ(crypt_.Decrypt(static_cast<const std::vector<std::uint8_t>*>(nullptr)), std::nullopt);
  EXPECT_TRUE(errors_.empty());
}

TEST_F(CryptUtilTest, DecryptFailuresReportAnError) {
  // Twelve characters need four bytes of padding, so the cipher has two blocks and the first one
  // can be altered to spoil the padding in the second.
  auto good = crypt_.Encrypt(std::string_view("twelve bytes"));
  ASSERT_TRUE(good);
  std::string tampered = *good;
  // The last byte of the final block decrypts to the padding length; flipping a bit of the
  // previous block's last byte changes it (CBC), turning 0x04 into 0x05, which is bad padding.
  // Hex digit 15 is the low half of that byte.
  const char digit = tampered[15];
  // Turns the digit into its value, then flips the lowest bit: 'A' is 10 and becomes 11, written
  // back as 'B'. Only upper-case letters are handled, which is what Encrypt produces.
  const int flipped = ((digit <= '9' ? digit - '0' : digit - 'A' + 10) ^ 1);
  tampered[15] = "0123456789ABCDEF"[flipped];

  struct Case {
    std::string_view name;
    std::string input;
    std::string_view error;
  };
  // Lengths are in hex digits, two to a byte, so 14 digits make 7 bytes. The "not hex" text has 16
  // characters, so its length is fine and only the final "g" is wrong.
  const std::vector<Case> cases = {
      {"empty text", "", "not a non-zero multiple of 8"},
      {"7 bytes", std::string(14, 'a'), "not a non-zero multiple of 8"},
      {"9 bytes", std::string(18, 'a'), "not a non-zero multiple of 8"},
      {"not hex", std::string(15, 'A') + "g", "not hexadecimal text"},
      {"bad padding", tampered, "bad padding"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    errors_.clear();
    EXPECT_EQ(crypt_.Decrypt(c.input), std::nullopt);
    // Exactly one line: text that is not hexadecimal must not be reported a second time as having
    // a bad length.
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_NE(errors_[0].find(c.error), std::string::npos) << errors_[0];
  }
  ExpectNoSecretsLogged();
}

TEST_F(CryptUtilTest, NonHexTextGivesNothingAndOneErrorLine) {
  errors_.clear();
  // The static helper has no cipher to take a log from, so the log is passed in.
  EXPECT_TRUE(CryptUtil::hexStringToByte("12zz56", &log_).empty());
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_NE(errors_[0].find("not hexadecimal text"), std::string::npos) << errors_[0];
  errors_.clear();
  EXPECT_EQ(CryptUtil::hexStringToByte("00ff", &log_).size(), 2u);
  EXPECT_TRUE(errors_.empty());
}

TEST_F(CryptUtilTest, ByteDecryptOfWrongLengthFails) {
  // Size 0 counts as a failure here because the pointer is not null, and real cipher output holds
  // at least one block.
  for (std::size_t size : {0u, 1u, 7u, 9u, 15u}) {
    SCOPED_TRACE(size);
    errors_.clear();
    const std::vector<std::uint8_t> bytes(size, 0x42);
    EXPECT_EQ(crypt_.Decrypt(&bytes), std::nullopt);
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_TRUE(AnyErrorContains("not a non-zero multiple of 8"));
  }
}

TEST_F(CryptUtilTest, WrongKeyFailsOnPadding) {
  // Checked: under key "k3y!Pu5h" / IV "iv-0d7Zq" the text "coins" encrypts to a block that
  // key "wr0ngKey" decrypts to bytes that are not valid padding.
  auto cipher = crypt_.Encrypt(std::string_view("coins"));
  ASSERT_TRUE(cipher);
  std::vector<std::string> warnings;
  // The fixture's receiver keeps only errors, so warnings are collected separately.
  log_.AddReceiver([&](const std::string& message, const std::string&, engine::LogLevel level) {
    if (level == engine::LogLevel::Warning) warnings.push_back(message);
  });
  // A wrong key says so once, as an error; the files after it only add warnings.
  for (int configuration = 0; configuration < 2; ++configuration) {
    errors_.clear();
    warnings.clear();
    // Configuring starts the reporting afresh, even with the same key. Each round of four files
    // therefore gives one error and then three warnings.
    ASSERT_TRUE(crypt_.Configure("wr0ngKey", kIv));
    for (int file = 0; file < 4; ++file) EXPECT_EQ(crypt_.Decrypt(*cipher), std::nullopt);
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_NE(errors_[0].find("bad padding"), std::string::npos);
    EXPECT_NE(errors_[0].find("cannot be deciphered with the configured key"), std::string::npos);
    EXPECT_EQ(warnings.size(), 3u);
  }
  ExpectNoSecretsLogged("wr0ngKey");
}

TEST_F(CryptUtilTest, UnconfiguredOperationsFail) {
  crypt_.ClearConfiguration();
  EXPECT_FALSE(crypt_.IsConfigured());
  // Both this block and the hex text below are 8 bytes, a valid length, so the missing key is the
  // only reason left to fail.
  const std::vector<std::uint8_t> block(8, 0);
  EXPECT_EQ(crypt_.Encrypt(std::string_view("x")), std::nullopt);
  EXPECT_EQ(crypt_.Decrypt(std::string_view("0011223344556677")), std::nullopt);
  EXPECT_EQ(crypt_.Encrypt(&block), std::nullopt);
  EXPECT_EQ(crypt_.Decrypt(&block), std::nullopt);
  // Unlike bad padding, this failure is logged as an error on every call, so four calls give four
  // lines.
  ASSERT_EQ(errors_.size(), 4u);
  for (const auto& e : errors_) EXPECT_EQ(e, "cipher key and IV are not configured");
}

TEST_F(CryptUtilTest, ConfigureRejectsBadKeysWithoutShowingThem) {
  struct Case {
    std::string_view name;
    std::string key;
    std::string iv;
    std::string_view error;
  };
  // The non-ASCII key and IV are exactly 8 bytes long, so they fail on their characters and not
  // their length. The weak key is 8 ASCII bytes and reaches the last check.
  const std::vector<Case> cases = {
      {"short key", "sevenKy", "ivivivIV", "key must be exactly 8 ASCII"},
      {"long key", "nineKeyss", "ivivivIV", "key must be exactly 8 ASCII"},
      {"non-ascii key", "k\xc3\xa9yKey1", "ivivivIV", "key must be exactly 8 ASCII"},
      {"short iv", "goodKey1", "ivIV", "IV must be exactly 8 ASCII"},
      {"non-ascii iv", "goodKey1", "\xe5\x90\xaf\xe5\x8a\xa8iv", "IV must be exactly 8 ASCII"},
      {"weak key", std::string(8, '\x01'), "ivivivIV", "weak DES key"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    errors_.clear();
    EXPECT_FALSE(crypt_.Configure(c.key, c.iv));
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_NE(errors_[0].find(c.error), std::string::npos) << errors_[0];
    // Looks for the rejected values, since those are what a careless message would quote.
    ExpectNoSecretsLogged(c.key, c.iv);
  }
  // A failed Configure keeps the earlier key and IV.
  EXPECT_TRUE(crypt_.IsConfigured());
  auto cipher = crypt_.Encrypt(std::string_view("still works"));
  ASSERT_TRUE(cipher);
  // Setting the original pair again before decrypting shows that the text was encrypted under that
  // pair and not under a rejected one.
  ASSERT_TRUE(crypt_.Configure(kKey, kIv));
  EXPECT_EQ(crypt_.Decrypt(*cipher), std::optional<std::string>("still works"));
}

TEST_F(CryptUtilTest, ConfigureFromSettings) {
  // Encrypted under the fixture's key before it is cleared; decrypting it at the end proves that
  // the settings delivered the same key and IV.
  auto cipher = crypt_.Encrypt(std::string_view("settings"));
  ASSERT_TRUE(cipher);
  crypt_.ClearConfiguration();

  struct Case {
    std::string_view name;
    nlohmann::json root;
    // Written as on the command line: "cipher.key=..." replaces one setting and "cipher={...}" the
    // whole object. Empty means no override.
    std::string override;
    // The reason, or empty when the settings serve.
    std::string_view problem;
  };
  // "good" has to stay last: the cases before it leave the cipher unconfigured, and the final
  // decryption relies on the key it sets.
  const std::vector<Case> cases = {
      {"missing", nlohmann::json::object(), "",
       "settings.json: settings 'cipher.key' and 'cipher.iv' must both be set"},
      {"iv missing", {{"cipher", {{"key", kKey}}}}, "", "must both be set"},
      {"not a string",
       {{"cipher", {{"key", 12345678}, {"iv", kIv}}}},
       "",
       "settings.json: key 'cipher.key' must be a string"},
      {"too short",
       {{"cipher", {{"key", "short"}, {"iv", kIv}}}},
       "",
       "settings.json: key 'cipher.key' must be exactly 8 ASCII characters"},
      {"weak key from the command line",
       {{"cipher", {{"key", kKey}, {"iv", kIv}}}},
       "cipher.key=" + std::string(8, '\x01'),
       "--set cipher.key: key 'cipher.key' is a weak DES key"},
      {"long iv from the command line",
       {{"cipher", {{"key", kKey}, {"iv", kIv}}}},
       R"(cipher={"key": "k3y!Pu5h", "iv": "iv-0d7Zq-"})",
       "--set cipher: key 'cipher.iv' must be exactly 8 ASCII characters"},
      {"good", {{"cipher", {{"key", kKey}, {"iv", kIv}}}}, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto settings = engine::Settings::FromJson(c.root, "settings.json");
    // The override changes where a bad value came from, so the expected problem names "--set"
    // instead of "settings.json".
    if (!c.override.empty()) settings.Override(c.override);
    // Logged without a place for the reason, handed over with one.
    errors_.clear();
    EXPECT_EQ(crypt_.Configure(settings), c.problem.empty());
    ASSERT_EQ(errors_.size(), c.problem.empty() ? 0u : 1u);
    if (!c.problem.empty()) {
      EXPECT_NE(errors_[0].find(c.problem), std::string::npos) << errors_[0];
    }
    errors_.clear();
    std::string problem;
    // The same settings again, now with a string for the reason: the caller gets the text and the
    // log must stay empty.
    EXPECT_EQ(crypt_.Configure(settings, &problem), c.problem.empty());
    EXPECT_EQ(errors_.size(), 0u);
    EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    // The over-long IV in the table contains the real one, so a message that quoted the rejected
    // value would be caught here.
    EXPECT_EQ(problem.find(kKey), std::string::npos);
    EXPECT_EQ(problem.find(kIv), std::string::npos);
    ExpectNoSecretsLogged();
  }
  EXPECT_EQ(crypt_.Decrypt(*cipher), std::optional<std::string>("settings"));
}

TEST(CryptUtilHexTest, BytesToHexIsLowerCase) {
  EXPECT_EQ(CryptUtil::bytesToHexString({}), "");
  // Each byte gives two digits, so leading zeros stay: 0x0f becomes "0f".
  EXPECT_EQ(CryptUtil::bytesToHexString({0x00, 0x0f, 0xa0, 0xff, 0x5c}), "000fa0ff5c");
}

TEST(CryptUtilHexTest, HexToBytes) {
  struct Case {
    std::string_view hex;
    std::vector<std::uint8_t> bytes;
  };
  // Digits are taken in pairs. "7" has no complete pair and gives nothing, and the "x" in "0x12"
  // is an ordinary non-digit, so a prefix is not accepted.
  const std::vector<Case> cases = {
      {"", {}},
      {"7", {}},
      {"00ff", {0x00, 0xff}},
      {"AbCd", {0xab, 0xcd}},
      {"12345", {0x12, 0x34}},  // the odd last character is ignored
      {"1234z", {0x12, 0x34}},  // even when it is not a digit
      {"12zz56", {}},           // a non-digit gives nothing at all
      {"0x12", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hex);
    EXPECT_EQ(CryptUtil::hexStringToByte(c.hex), c.bytes);
  }
}

// Interop with the openssl command line, run without a shell.

// A file descriptor closed on destruction.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  // Leaves -1 in the source, so a descriptor has one owner and is closed once.
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&&) = delete;
  ~Fd() { Close(); }
  int get() const { return fd_; }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    // Forgetting the number lets Close run again from the destructor without closing a descriptor
    // that the system may have handed out anew.
    fd_ = -1;
  }

 private:
  int fd_;
};

struct Pipe {
  Fd read;
  Fd write;
  static std::optional<Pipe> Make() {
    int fds[2];
    // Close-on-exec keeps the pipe ends out of the child apart from the copies made for it. If the
    // child inherited the write end of its own stdin, it would never see the end of input.
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    return Pipe{Fd(fds[0]), Fd(fds[1])};
  }
};

constexpr const char* kOpenssl = "/usr/bin/openssl";

// Runs openssl with `args`, feeding `input` on stdin; the bytes it wrote on stdout, or nullopt
// when it could not be started or exited with a failure.
std::optional<std::vector<std::uint8_t>> RunOpenssl(std::vector<std::string> args,
                                                    const std::vector<std::uint8_t>& input) {
  // If openssl exits before reading everything, a write would otherwise kill the test process with
  // SIGPIPE; ignored, the write just fails. The setting stays in force for the whole process.
  std::signal(SIGPIPE, SIG_IGN);
  auto in = Pipe::Make();
  auto out = Pipe::Make();
  if (!in || !out) return std::nullopt;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The duplicates made by dup2 do not carry the close-on-exec flag, so these survive into
  // openssl.
  posix_spawn_file_actions_adddup2(&actions, in->read.get(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out->write.get(), STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

  args.insert(args.begin(), kOpenssl);
  // Holds pointers into the strings of `args`, so `args` must not change until the process has
  // been started.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  const int rc = posix_spawn(&pid, kOpenssl, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent gives up its copies of the child's ends. While it held the write end of the output
  // pipe, the read loop below would never reach the end.
  in->read.Close();
  out->write.Close();
  if (rc != 0) return std::nullopt;

  // Input is written on its own thread while this one reads. With a single thread, both processes
  // could block on full pipes, each waiting for the other to read.
  std::thread writer([&in, &input] {
    std::size_t done = 0;
    while (done < input.size()) {
      const ssize_t n = ::write(in->write.get(), input.data() + done, input.size() - done);
      // Gives up quietly when the child stops reading; its exit status decides the result later.
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    // Closing signals the end of input. Without it openssl would keep waiting and the read loop
    // would not finish.
    in->write.Close();
  });
  std::vector<std::uint8_t> output;
  std::uint8_t buffer[4096];
  for (;;) {
    const ssize_t n = ::read(out->read.get(), buffer, sizeof(buffer));
    if (n <= 0) break;
    output.insert(output.end(), buffer, buffer + n);
  }
  // The thread uses `in` and `input` by reference, so it has to finish before this function
  // returns.
  writer.join();
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return std::nullopt;
  // Output from a child that was killed by a signal or exited with a failure is discarded, even if
  // some bytes arrived.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return output;
}

std::vector<std::string> OpensslArgs(bool decrypt) {
  // Once a provider is named, openssl no longer loads the default one by itself, so both are
  // listed. Key and IV go in as hex digits, so no password or salt is involved.
  std::vector<std::string> args = {"enc",       "-des-cbc",
                                   "-provider", "legacy",
                                   "-provider", "default",
                                   "-K",        CryptUtil::bytesToHexString(Bytes(kKey)),
                                   "-iv",       CryptUtil::bytesToHexString(Bytes(kIv))};
  if (decrypt) args.push_back("-d");
  return args;
}

class CryptUtilOpensslTest : public CryptUtilTest {
 protected:
  void SetUp() override {
    CryptUtilTest::SetUp();
    // Skipping in SetUp also keeps the test body from running.
    if (::access(kOpenssl, X_OK) != 0) GTEST_SKIP() << kOpenssl << " is not installed";
    // openssl 3 keeps DES in its legacy provider; without it the command fails.
    auto probe = RunOpenssl(OpensslArgs(false), {});
    // Empty input still encrypts to one block of padding, so a working command returns exactly 8
    // bytes.
    if (!probe || probe->size() != 8) {
      GTEST_SKIP() << "openssl cannot run des-cbc here (legacy provider missing?)";
    }
  }
};

TEST_F(CryptUtilOpensslTest, BothDirectionsAgree) {
  // The lengths lie on both sides of a block boundary: 0, 1, 7, 8, 12 and 100 bytes.
  const std::vector<std::string> inputs = {"",         "a",        "1234567",
                                           "12345678", "启动流程", std::string(100, 'z')};
  for (const auto& text : inputs) {
    SCOPED_TRACE(text);
    const auto plain = Bytes(text);

    auto ours = crypt_.Encrypt(&plain);
    auto theirs = RunOpenssl(OpensslArgs(false), plain);
    ASSERT_TRUE(ours && theirs);
    // Equal bytes require the same key, IV, chaining and padding on both sides, which a round trip
    // through one implementation could not prove.
    EXPECT_EQ(*ours, *theirs);

    // openssl decrypts what we encrypted, and we decrypt what openssl encrypted.
    EXPECT_EQ(RunOpenssl(OpensslArgs(true), *ours), std::optional(plain));
    EXPECT_EQ(crypt_.Decrypt(&*theirs), std::optional(plain));
  }
  EXPECT_TRUE(errors_.empty());
}

}  // namespace
