/*
 * Locates the comment a shader file opens with and gives errors inside it a place.
 * FindHeaderComment yields a span that BlankHeaderComment swaps for bare line breaks.
 * JsonKeyOffsets scans the JSON once, in its constructor, and records where keys and array
 * elements start; At looks up a path, and LineIndex or LineAt can turn an offset into the line
 * number HeaderError prints. The scans follow structure only and do not check that the JSON is
 * valid.
 */
#include "framework/header/header_text.h"

#include <algorithm>

namespace qor {

HeaderSpan FindHeaderComment(const std::string& text, HeaderOpening opening) {
  HeaderSpan span;
  const bool anyComment = opening == HeaderOpening::AnyComment;
  const size_t first = text.find_first_not_of(anyComment ? " \t\r\n\xef\xbb\xbf" : " \t\r\n");
  if (first == std::string::npos || text.compare(first, 2, "/*") != 0) return span;
  if (!anyComment) {
    const size_t body = text.find_first_not_of(" \t\r\n", first + 2);
    if (body == std::string::npos || text[body] != '{') return span;
  }
  const size_t close = text.find("*/", first + 2);
  if (close == std::string::npos) return span;
  span.open = first;
  span.close = close;
  return span;
}

std::string BlankHeaderComment(const std::string& text, const HeaderSpan& span) {
  if (!span.Found()) return text;
  const size_t end = span.close + 2;
  std::string out = text.substr(0, span.open);
  // A header over three lines holds two breaks, so two are written and the code after it keeps its
  // line numbers.
  out.append(static_cast<size_t>(std::count(text.begin() + static_cast<std::ptrdiff_t>(span.open),
                                            text.begin() + static_cast<std::ptrdiff_t>(end), '\n')),
             '\n');
  out += text.substr(end);
  return out;
}

int LineAt(const std::string& text, size_t offset) {
  offset = std::min(offset, text.size());
  return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

LineIndex::LineIndex(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n') breaks.push_back(i);
}

int LineIndex::At(size_t offset) const {
  return 1 + static_cast<int>(std::lower_bound(breaks.begin(), breaks.end(), offset) - breaks.begin());
}

// Returns the offset of the first bracket that goes deeper than limit: with limit 2, "[[[" gives
// 2. npos means the depth stays within it.
size_t JsonNestedBeyond(const std::string& json, int limit) {
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '/' && i + 1 < json.size() && json[i + 1] == '/') {
      // Comments (which the ISF reader allows) hide their brackets and quotes.
      i = std::min(json.find('\n', i), json.size());
    } else if (c == '/' && i + 1 < json.size() && json[i + 1] == '*') {
      i = std::min(json.find("*/", i + 2), json.size()) + 1;
    } else if (c == '{' || c == '[') {
      if (++depth > limit) return i;
    } else if ((c == '}' || c == ']') && depth > 0) {
      // Stray closers must not take depth below zero, or later openers would be undercounted.
      --depth;
    }
  }
  return std::string::npos;
}

namespace {

bool CommentAt(std::string_view s, size_t i) {
  return s[i] == '/' && i + 1 < s.size() && (s[i + 1] == '/' || s[i + 1] == '*');
}

// JSON's blanks, and the comments of a reader that allows them.
void Space(std::string_view s, size_t& i) {
  while (i < s.size()) {
    const char c = s[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++i;
    } else if (CommentAt(s, i) && s[i + 1] == '/') {
      i = std::min(s.find('\n', i), s.size());
    } else if (CommentAt(s, i)) {
      const size_t end = s.find("*/", i + 2);
      i = end == std::string_view::npos ? s.size() : end + 2;
    } else {
      return;
    }
  }
}

// Expects i on the opening quote and leaves it past the closing one. A backslash is dropped and
// the character after it kept undecoded, so an escaped quote does not end the string. Without a
// closing quote i ends at s.size() + 1, so callers compare with >= or <, not ==.
std::string String(std::string_view s, size_t& i) {
  std::string out;
  ++i;  // opening quote
  while (i < s.size() && s[i] != '"') {
    if (s[i] == '\\' && i + 1 < s.size()) ++i;
    out += s[i++];
  }
  ++i;  // closing quote
  return out;
}

bool EndsScalar(std::string_view s, size_t i) {
  const char c = s[i];
  return c == ',' || c == '}' || c == ']' || c == ' ' || c == '\n' || c == '\t' || c == '\r' || CommentAt(s, i);
}

// Steps over one value without recursing: brackets are counted, strings
// and comments stepped over whole.
void Skip(std::string_view s, size_t& i) {
  if (s[i] == '"') {
    String(s, i);
    return;
  }
  if (s[i] != '{' && s[i] != '[') {
    while (i < s.size() && !EndsScalar(s, i)) ++i;
    return;
  }
  size_t open = 0;
  while (i < s.size()) {
    if (s[i] == '"') {
      String(s, i);
    } else if (CommentAt(s, i)) {
      Space(s, i);
    } else if (s[i] == '{' || s[i] == '[') {
      ++open;
      ++i;
    } else if (s[i] == '}' || s[i] == ']') {
      ++i;
      // The value starts with an opening bracket here, so open is at least 1 before this.
      if (--open == 0) return;
    } else {
      ++i;
    }
  }
}

}  // namespace

JsonKeyOffsets::JsonKeyOffsets(std::string_view json) {
  size_t i = 0;
  Value(json, i, "", 0);
}

size_t JsonKeyOffsets::At(std::string path, size_t nth) const {
  for (;;) {
    auto it = offsets.find(path);
    if (it != offsets.end()) return it->second[std::min(nth, it->second.size() - 1)];
    // Without an entry the path falls back to its container: "INPUTS[2].MIN", "INPUTS[2]",
    // "INPUTS", then offset 0. nth counted the child's repeats, so it restarts at 0.
    const size_t cut = path.find_last_of(".[");
    if (cut == std::string::npos || cut == 0) return 0;
    path.resize(cut);
    nth = 0;
  }
}

void JsonKeyOffsets::Value(std::string_view s, size_t& i, const std::string& path, int depth) {
  Space(s, i);
  if (i >= s.size()) return;
  // Bounds the recursion. Keys below this depth are stepped over unrecorded, so At answers with
  // their nearest recorded container.
  if (depth >= kMaxHeaderDepth) {
    Skip(s, i);
    return;
  }
  // One value inside a container; it moves on by at least one character.
  auto step = [&](const std::string& child) {
    const size_t before = i;
    Value(s, i, child, depth + 1);
    if (i == before) ++i;
  };
  if (s[i] == '{' || s[i] == '[') {
    const bool object = s[i] == '{';
    ++i;
    int index = 0;
    for (;;) {
      Space(s, i);
      if (i >= s.size() || s[i] == '}' || s[i] == ']') break;
      if (s[i] == ',') {
        ++i;
        continue;
      }
      std::string child;
      if (object) {
        const size_t keyAt = i;
        const std::string key = String(s, i);
        child = path.empty() ? key : path + "." + key;
        // {"a":1,"a":2} stores 1 and 7 under "a", the offsets of the opening quotes in order, from
        // which At's nth selects.
        offsets[child].push_back(keyAt);
        Space(s, i);
        if (i < s.size() && s[i] == ':') ++i;
      } else {
        child = path + "[" + std::to_string(index++) + "]";
        offsets[child].push_back(i);
      }
      step(child);
    }
    ++i;
  } else if (s[i] == '"') {
    String(s, i);
  } else {
    while (i < s.size() && !EndsScalar(s, i)) ++i;
  }
}

std::string HeaderError(const std::string& file, int line, const std::string& key, const std::string& message) {
  return file + ":" + std::to_string(line) + ": " + (key.empty() ? "" : "\"" + key + "\": ") + message;
}

std::string JsonSyntaxMessage(const std::string& what) {
  const size_t colon = what.find(": ", what.find("parse error"));
  return colon == std::string::npos ? what : what.substr(colon + 2);
}

}  // namespace qor
