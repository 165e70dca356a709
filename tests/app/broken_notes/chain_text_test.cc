// A broken chain's text as the broken-notes file shows it: line breaks as LF, NULs at its very
// end left out, control bytes and the backslash escaped, the rest as the screen's glyphs in
// UTF-8; the same however the text is cut into records.
#include "app/broken_notes/chain_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/codepage437.h"

namespace morvanel {
namespace {

using namespace std::string_literals;

std::string shown(const std::vector<std::string>& records) {
  ChainText text(&appendCp437AsUtf8Text);
  std::string out;
  for (const std::string& record : records)
    text.add(record, out);
  text.end(out);
  return out;
}

TEST(ChainText, ReadsBackToItsBytesLineByLine) {
  const struct {
    const char* name;
    std::vector<std::string> records;
    std::string shown;
  } cases[] = {
      {"an empty text", {""}, ""},
      {"NULs alone", {"\0\0"s, "\0"s}, ""},
      {"no line break at the end", {"Born 1843"}, "Born 1843\n"},
      {"CR LF, CR alone, LF alone", {"a\r\nb\rc\nd\r\n"}, "a\nb\nc\nd\n"},
      {"CR CR LF LF", {"a\r\r\n\nb"}, "a\n\n\nb\n"},
      {"a CR at the end", {"a\r"}, "a\n"},
      {"CR LF across two records", {"a\r", "\nb"}, "a\nb\n"},
      {"CR, then LF CR across two records", {"a\r", "\n\r", "b"}, "a\n\nb\n"},
      {"control bytes", {"\x01\t\x1B[\x1F\x7F"s}, "\\x01\\x09\\x1B[\\x1F\\x7F\n"},
      {"a backslash", {"C:\\PAF\\x41"}, "C:\\\\PAF\\\\x41\n"},
      {"code page 437 above 127",
       {"Bront\x89 \x82t\xE1 \xFF."},
       "Bront\u00eb \u00e9t\u00df \u00a0.\n"},
      {"NULs inside are shown", {"a\0\0b"s}, "a\\x00\\x00b\n"},
      {"NULs at the end of a record, text after them", {"a\0"s, "\0b"s}, "a\\x00\\x00b\n"},
      {"NULs at the very end left out", {"a\0"s, "b\r\n\0\0"s}, "a\\x00b\n"},
      {"NULs before a line break shown", {"a\0\r\n"s}, "a\\x00\n"},
      {"a line break, then NULs", {"a\r\0\0"s}, "a\n"},
      {"a double quote is itself", {"\"q\""}, "\"q\"\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shown(c.records), c.shown);
  }
}

TEST(ChainText, AWholeChainShowsAsItsRecordsJoinedWouldShow) {
  const std::string joined = "John\r\nHartley\x82\r\n\\ \x01 \0 end\r"s;
  for (std::size_t cut = 0; cut <= joined.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    EXPECT_EQ(shown({joined.substr(0, cut), joined.substr(cut)}), shown({joined}));
  }
}

}  // namespace
}  // namespace morvanel
