// The identifier scanner every reader of program text uses
// (framework/text/identifier.h): what a name is, and when a word stands
// alone in code.
#include <gtest/gtest.h>

#include <string>

#include "framework/text/identifier.h"

namespace {

// Runs tables of literal strings through qor::IsIdentifier and qor::FindWord, then probes start
// offsets and qor::IdentifierEnd; the tests share no state.
TEST(Identifier, NamesAreAsciiLettersDigitsAndUnderscoresNotOpeningWithADigit) {
  // The accented rows hold bytes above 0x7F, as a UTF-8 pair and as single bytes; both forms must
  // be refused.
  const std::pair<const char*, bool> cases[] = {
      {"uv", true},   {"_t_imgSize", true}, {"Motion_Sens", true}, {"a1", true},  {"1a", false},
      {"", false},    {"a-b", false},       {"a b", false},        {"a.x", false}, {"caf\xc3\xa9", false},
      {"\xe9t\xe9", false},
  };
  for (const auto& [name, ok] : cases) EXPECT_EQ(qor::IsIdentifier(name), ok) << name;
}

TEST(Identifier, AWordStandsAloneWhenNoNameCharacterTouchesIt) {
  struct Case {
    const char* text;
    const char* word;
    size_t found;  // npos: nowhere alone
  };
  const size_t none = std::string::npos;
  // In "i_uv + uv.x" the underscore rules out the match at 2, so the search must go on to 7, where
  // a dot may follow. An empty word gives npos, unlike std::string::find.
  const Case cases[] = {
      {"a + uv", "uv", 4},        {"uv", "uv", 0},        {"i_uv + uv2", "uv", none}, {"i_uv + uv.x", "uv", 7},
      {"x=uv*2", "uv", 2},        {"discarded;", "discard", none}, {"if (a) discard;", "discard", 7},
      {"for(;;)", "for", 0},      {"fore for", "for", 5}, {"", "uv", none},            {"uv", "", none},
  };
  for (const Case& c : cases) EXPECT_EQ(qor::FindWord(c.text, c.word), c.found) << c.text << " / " << c.word;
  EXPECT_EQ(qor::FindWord("uv uv", "uv", 1), 3u);
  const std::string code = "FX_OFF_Glow2 + x";
  EXPECT_EQ(qor::IdentifierEnd(code, 0), 12u);
  // Starting on the space, which is no name character, gives the start back.
  EXPECT_EQ(qor::IdentifierEnd(code, 12), 12u);
  EXPECT_EQ(qor::IdentifierEnd(code, code.size()), code.size());
}

}  // namespace
