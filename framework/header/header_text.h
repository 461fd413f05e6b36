// The text side of a JSON header comment, shared by the two readers of one:
// the native effect header (effect_header.h) and the ISF header
// (framework/isf/isf_header.h). Where the comment sits, the line of an
// offset, how deep the JSON nests, where each key of it starts, and the one
// line an error is reported as. No JSON values and no GL here: the
// build-time checker links this file too.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qor {

// How deep a header may nest objects and lists (the header itself is level
// 1); a deeper one is refused before anything recurses into it.
constexpr int kMaxHeaderDepth = 32;

// What a file holds before its header comment and how the comment opens.
enum class HeaderOpening {
  // Blanks, "/*", blanks and line breaks, then "{": a native effect's .glsl,
  // whose code may well open with an ordinary comment instead.
  JsonObject,
  // A UTF-8 byte-order mark or blanks, then "/*", whatever follows: an ISF
  // file as published (the JSON parser judges what the comment holds).
  AnyComment,
};

// Where the header comment sits in the file: the offsets of "/*" and "*/".
struct HeaderSpan {
  size_t open = std::string::npos;
  size_t close = std::string::npos;
  bool Found() const { return close != std::string::npos; }
};

// The header comment of `text` by `opening`; not Found() when it has none.
HeaderSpan FindHeaderComment(const std::string& text, HeaderOpening opening);

// The text with the comment at `span` replaced by its line breaks alone: the
// code the programs are composed of, its line numbers those of the file.
// The text comes back unchanged when the span was not found.
std::string BlankHeaderComment(const std::string& text, const HeaderSpan& span);

// The line (from 1) of byte `offset` of `text`; the last line past its end.
int LineAt(const std::string& text, size_t offset);

// The same from one pass over the text, for many lookups.
class LineIndex {
 public:
  explicit LineIndex(const std::string& text);
  int At(size_t offset) const;

 private:
  std::vector<size_t> breaks;
};

// The offset of the first bracket of `json` that opens nesting level
// `limit` + 1, or std::string::npos when the text nests no deeper than
// `limit`. Strings and comments (// and /* */) are skipped, as a parser
// skips them, so a '[' inside one does not count. A linear scan without
// recursion: it runs before any parser or walk that recurses.
size_t JsonNestedBeyond(const std::string& json, int limit);

// The offset of every key and array element of a JSON text, by its path as
// error messages show it ("QORFX.ID", "PASSES[1].WIDTH"); a repeated key
// keeps each of its offsets. The scan only finds boundaries: it trusts the
// parser to have checked the text up to the problem being reported, steps
// over comments, and records nothing nested deeper than kMaxHeaderDepth
// (it steps over that without recursing). Every step moves on, so a text
// that is malformed after the problem still ends the scan.
class JsonKeyOffsets {
 public:
  explicit JsonKeyOffsets(std::string_view json);
  // The offset of occurrence `nth` (from 0; the last one when there are
  // fewer) of `path`, or of its nearest recorded parent; 0 for none.
  size_t At(std::string path, size_t nth = 0) const;

 private:
  void Value(std::string_view s, size_t& i, const std::string& path, int depth);
  std::map<std::string, std::vector<size_t>> offsets;
};

// One error line as both readers report it: "file:line: "KEY": message", the
// key left out when empty.
std::string HeaderError(const std::string& file, int line, const std::string& key, const std::string& message);

// The JSON parser's message for a syntax error without its prefix
// ("[json.exception.parse_error.101] parse error at line 1, column 9: "),
// which names the place in the JSON text rather than in the file.
std::string JsonSyntaxMessage(const std::string& what);

}  // namespace qor
