// Feeds arbitrary bytes to the progress file readers (Rank.json, Items.json, Quests.json: the
// player's own files, which anything may have edited). The first byte picks the table. A table
// that parses must write out and read back to the same text. A refusal is expected; a crash, a
// sanitizer report or an exception is a bug.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "table/progress_records.h"

namespace {

template <class Parse>
void RoundTrip(std::string_view text, Parse parse) {
  std::string error;
  auto table = parse(text, &error);
  if (!table) return;
  const std::string written = Com::Zq::Pushfield::ToJson(*table);
  auto again = parse(written, &error);
  if (!again || Com::Zq::Pushfield::ToJson(*again) != written) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 3) {
    case 0:
      RoundTrip(text, &Com::Zq::Pushfield::ParseGradeList);
      break;
    case 1:
      RoundTrip(text, &Com::Zq::Pushfield::ParseItemData);
      break;
    default:
      RoundTrip(text, &Com::Zq::Pushfield::ParseQuestList);
      break;
  }
  return 0;
}
