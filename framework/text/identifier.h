// Identifiers in program text: GLSL's (and C's) names, ASCII only, a letter
// or '_' and then letters, digits and '_'. Every reader of shader code and
// of names in headers scans them the same way with these; the class of a
// byte never depends on the process's locale (a host may set one).
// Header-only and free of GL, so that every layer and the build-time
// checker can use it.
#pragma once

#include <cstddef>
#include <string_view>

namespace qor {

constexpr bool IsIdentifierStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
constexpr bool IsIdentifierChar(char c) { return IsIdentifierStart(c) || (c >= '0' && c <= '9'); }

// The end of the run of identifier characters that starts at `at` (`at`
// itself when text[at] is none, or `at` is past the end).
inline size_t IdentifierEnd(std::string_view text, size_t at) {
  while (at < text.size() && IsIdentifierChar(text[at])) ++at;
  return at;
}

// Whether `name` is one whole identifier.
inline bool IsIdentifier(std::string_view name) {
  return !name.empty() && IsIdentifierStart(name[0]) && IdentifierEnd(name, 0) == name.size();
}

// Whether text[at, at + length) stands alone: no identifier character
// touches it on either side ("uv" in "a + uv", not in "i_uv" or "uv2").
inline bool StandsAlone(std::string_view text, size_t at, size_t length) {
  return (at == 0 || !IsIdentifierChar(text[at - 1])) &&
         (at + length >= text.size() || !IsIdentifierChar(text[at + length]));
}

// The offset of the first occurrence of `word` at or after `from` that
// stands alone, or npos.
inline size_t FindWord(std::string_view text, std::string_view word, size_t from = 0) {
  if (word.empty()) return std::string_view::npos;
  for (size_t at = text.find(word, from); at != std::string_view::npos; at = text.find(word, at + 1))
    if (StandsAlone(text, at, word.size())) return at;
  return std::string_view::npos;
}

}  // namespace qor
