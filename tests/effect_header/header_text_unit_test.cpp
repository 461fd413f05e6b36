// The header text both readers share (framework/header/header_text.h):
// where the comment is under each opening rule, what is left of the file
// without it, and where each key of the JSON starts, which every error line
// of both readers comes from.
#include <gtest/gtest.h>

#include <string>

#include "framework/header/header_text.h"

namespace {

using qor::HeaderOpening;

TEST(HeaderText, FindsTheCommentByEachOpeningRule) {
  struct Case {
    std::string text;
    HeaderOpening opening;
    size_t open;  // npos: no header
  };
  const size_t none = std::string::npos;
  const Case cases[] = {
      {"/*{}*/", HeaderOpening::JsonObject, 0},
      {" \n\t/* \n {\"A\": 1}*/ code", HeaderOpening::JsonObject, 3},
      // A native effect's code may open with an ordinary comment.
      {"/* notes */ void main() {}", HeaderOpening::JsonObject, none},
      {"\xef\xbb\xbf/*{}*/", HeaderOpening::JsonObject, none},
      {"void main() {} /*{}*/", HeaderOpening::JsonObject, none},
      {"/*{ never closed", HeaderOpening::JsonObject, none},
      // An ISF file's comment is its header whatever it holds (the parser
      // judges it), after a byte-order mark too.
      {"/* notes */ void main() {}", HeaderOpening::AnyComment, 0},
      {"\xef\xbb\xbf\n/*{}*/", HeaderOpening::AnyComment, 4},
      {"void main() {} /*{}*/", HeaderOpening::AnyComment, none},
      {"/*{ never closed", HeaderOpening::AnyComment, none},
  };
  for (const Case& c : cases) {
    const qor::HeaderSpan span = qor::FindHeaderComment(c.text, c.opening);
    EXPECT_EQ(span.Found(), c.open != none) << c.text;
    if (span.Found() && c.open != none) {
      EXPECT_EQ(span.open, c.open) << c.text;
      EXPECT_EQ(c.text.compare(span.close, 2, "*/"), 0) << c.text;
    }
  }
}

TEST(HeaderText, TheBlankedFileKeepsItsLineNumbers) {
  const std::string text = "/*{\n \"A\": 1,\n \"B\": 2\n}*/ x\ny\n";
  const std::string blank = qor::BlankHeaderComment(text, qor::FindHeaderComment(text, HeaderOpening::JsonObject));
  EXPECT_EQ(blank, "\n\n\n x\ny\n");
  EXPECT_EQ(qor::LineAt(blank, blank.find('y')), qor::LineAt(text, text.find('y')));
  const std::string code = "void main() {}\n";
  EXPECT_EQ(qor::BlankHeaderComment(code, qor::FindHeaderComment(code, HeaderOpening::AnyComment)), code);

  const qor::LineIndex lines(text);
  for (size_t at : {size_t{0}, text.find('A'), text.find('B'), text.find('y'), text.size()})
    EXPECT_EQ(lines.At(at), qor::LineAt(text, at)) << at;
}

// The lines of keys and elements; a key the scan does not know falls back
// to its nearest parent, so that an error still points into its block.
TEST(HeaderText, KeyOffsetsFindEveryKeyByItsPath) {
  const std::string json =
      "{\n"
      "  \"QORFX\": {\"NAME\": \"Qor X\",\n"
      "    \"ID\": \"QX01\"},\n"
      "  \"INPUTS\": [\n"
      "    {\"NAME\": \"a\"},\n"
      "    {\"NAME\": \"b\", \"DEFAULT\": [1,\n"
      "      2]}\n"
      "  ],\n"
      "  // a comment: \"x\": [ {\n"
      "  /* another \"y\": { */ \"PASSES\": [{\"TARGET\": \"t\"}],\n"
      "  \"K\": 1, \"K\": 2\n"
      "}";
  struct Case {
    const char* path;
    size_t nth;
    int line;
  };
  const Case cases[] = {
      {"QORFX", 0, 2},
      {"QORFX.NAME", 0, 2},
      {"QORFX.ID", 0, 3},
      {"INPUTS[0]", 0, 5},
      {"INPUTS[1].NAME", 0, 6},
      {"INPUTS[1].DEFAULT[1]", 0, 7},
      // Comments hide their quotes and brackets.
      {"PASSES[0].TARGET", 0, 10},
      {"x", 0, 1},
      // A repeated key keeps each of its places; past the last, the last.
      {"K", 0, 11},
      {"K", 1, 11},
      {"K", 5, 11},
      // Unknown: the nearest parent, else the start.
      {"INPUTS[1].MAX", 0, 6},
      {"QORFX.HISTORY.FRAMES", 0, 2},
      {"NOWHERE", 0, 1},
  };
  const qor::JsonKeyOffsets offsets(json);
  for (const Case& c : cases) EXPECT_EQ(qor::LineAt(json, offsets.At(c.path, c.nth)), c.line) << c.path << " #" << c.nth;
  EXPECT_EQ(json.compare(offsets.At("K", 1), 6, "\"K\": 2"), 0);
}

// Below the depth limit every element is recorded; beyond it the scan steps
// over the rest without recursing, and finds the keys after it.
TEST(HeaderText, KeyOffsetsStepOverWhatNestsTooDeep) {
  std::string deep;
  for (int i = 0; i < 10000; ++i) deep += "[";
  deep += "\"]\"";
  for (int i = 0; i < 10000; ++i) deep += "]";
  const std::string json = "{\"A\": " + deep + ",\n\"B\": 1}";
  const qor::JsonKeyOffsets offsets(json);
  EXPECT_EQ(qor::LineAt(json, offsets.At("B")), 2);
  std::string last = "A";
  for (int level = 2; level <= qor::kMaxHeaderDepth; ++level) last += "[0]";
  EXPECT_EQ(offsets.At(last), json.find('[') + static_cast<size_t>(qor::kMaxHeaderDepth) - 1);
  EXPECT_EQ(offsets.At(last + "[0]"), offsets.At(last));

  EXPECT_EQ(qor::JsonNestedBeyond(json, qor::kMaxHeaderDepth), json.find('[') + qor::kMaxHeaderDepth - 1);
  EXPECT_EQ(qor::JsonNestedBeyond("{\"a\": \"[[[[\", // [[[[\n \"b\": /* {{{{ */ [1]}", 2), std::string::npos);
}

TEST(HeaderText, ErrorLinesNameFileLineAndKey) {
  EXPECT_EQ(qor::HeaderError("a.fs", 3, "INPUTS[0].NAME", "is required"), "a.fs:3: \"INPUTS[0].NAME\": is required");
  EXPECT_EQ(qor::HeaderError("a.fs", 1, "", "no header"), "a.fs:1: no header");
  EXPECT_EQ(qor::JsonSyntaxMessage("[json.exception.parse_error.101] parse error at line 2, column 3: "
                                   "syntax error while parsing object - unexpected string literal"),
            "syntax error while parsing object - unexpected string literal");
  EXPECT_EQ(qor::JsonSyntaxMessage("something else"), "something else");
}

}  // namespace
