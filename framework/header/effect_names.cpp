/*
 * Turns folder and file names into an effect's library name, plugin name, ID and pack name, and
 * explains why a name is refused. The functions hold no state, so the same input gives the same
 * result. A folder from IsfFolderName can feed DerivedIsfName, which fits its words with
 * ShortenWords, and DerivedIsfId; NewEffectId reuses that hash and passes it to FreeId. The checks
 * return an empty string for an acceptable name, while the searches for a free name return one
 * when they find none.
 */
#include "framework/header/effect_names.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <vector>

namespace qor {

namespace {

constexpr char kBase36[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// The words of a folder name (split at '_'), each with its first letter
// upper-cased, joined by `gap`.
std::string CapitalisedWords(const std::string& folder, const char* gap) {
  std::string out;
  bool startWord = true;
  for (char c : folder) {
    if (c == '_') {
      startWord = true;
      continue;
    }
    // Underscores only set startWord, so a run of them, or one at either end, adds no extra gap.
    if (startWord) {
      if (!out.empty()) out += gap;
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    startWord = false;
    out += c;
  }
  return out;
}

}  // namespace

std::string EffectFolderProblem(const std::string& folder) {
  const std::string rule = "an effect folder name is lower-case letters, digits and '_', starting with a letter";
  auto lowerOrDigit = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
  if (folder.empty()) return "an effect folder needs a name; " + rule;
  if (folder[0] < 'a' || folder[0] > 'z') return "'" + folder + "' does not start with a lower-case letter; " + rule;
  for (char c : folder)
    if (!lowerOrDigit(c) && c != '_') return "'" + folder + "' holds other characters; " + rule;
  if (folder.find("__") != std::string::npos || folder.back() == '_')
    return "'" + folder + "' has '__' or ends in '_'; " + rule + ", with one '_' between words";
  return std::string();
}

std::string EffectLibraryName(const std::string& folder) { return "Qor" + CapitalisedWords(folder, ""); }

bool SameLibraryFile(const std::string& a, const std::string& b) {
  // The size test comes first because std::equal reads b for as many characters as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string NewEffectPluginName(const std::string& folder) { return "Qor " + CapitalisedWords(folder, " "); }

std::string NewEffectId(const std::string& folder, const std::set<std::string>& taken) {
  std::string id = DerivedIsfId(folder);
  // Only the first letter differs from the ISF ID of the same folder, which keeps the two kinds
  // apart; FreeId keeps that letter when it counts on.
  id[0] = 'Q';
  return FreeId(id, taken);
}

std::string FreePluginName(const std::string& name, const std::set<std::string>& taken) {
  if (taken.count(name) == 0) return name;
  for (size_t k = 2; k < 1000000; ++k) {
    const std::string number = " " + std::to_string(k);
    // The number takes at most seven bytes, so the subtraction cannot wrap. "Qor Neon Tags Up" cut
    // for " 2" leaves "Qor Neon Tags ", whose end space goes too, giving "Qor Neon Tags 2".
    std::string stem = name.substr(0, kPluginNameBytes - number.size());
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    const std::string candidate = stem + number;
    if (taken.count(candidate) == 0) return candidate;
  }
  return std::string();
}

std::string FreeId(const std::string& id, const std::set<std::string>& taken) {
  if (taken.count(id) == 0) return id;
  if (id.size() != 4) return std::string();
  constexpr int kCount = 36 * 36 * 36;
  int n = 0;
  for (size_t i = 1; i < 4; ++i) {
    const char* at = std::find(kBase36, kBase36 + 36, id[i]);
    n = n * 36 + static_cast<int>(at == kBase36 + 36 ? 0 : at - kBase36);
  }
  for (int k = 1; k < kCount; ++k) {
    // k stops short of kCount, so no number is tried twice. "Q7N2" is followed by "Q7N3", and
    // "QZZZ" (46655) wraps to "Q000".
    int m = (n + k) % kCount;
    std::string candidate = id.substr(0, 1) + "000";
    for (int i = 3; i >= 1; --i, m /= 36) candidate[static_cast<size_t>(i)] = kBase36[m % 36];
    if (taken.count(candidate) == 0) return candidate;
  }
  return std::string();
}

namespace {

bool PackCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
         c == '-';
}

bool LetterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

}  // namespace

std::string PackNameProblem(const std::string& name) {
  const std::string rule = "a pack name is letters, digits, '_', '.' and '-', starting with a letter or digit";
  if (name.empty() || !LetterOrDigit(name[0]) || !std::all_of(name.begin(), name.end(), PackCharacter))
    return "'" + name + "' is not a pack name; " + rule;
  return std::string();
}

std::string PackNameOf(const std::string& folder) {
  std::string out;
  for (size_t i = 0; i < folder.size();) {
    if (PackCharacter(folder[i])) {
      out += folder[i++];
      continue;
    }
    out += '-';
    while (i < folder.size() && !PackCharacter(folder[i])) ++i;
  }
  // With no letter or digit this equals out.size(), and substr then returns an empty string. "(My)
  // pack" is "-My-pack" here and ends as "My-pack".
  const size_t first = std::find_if(out.begin(), out.end(), LetterOrDigit) - out.begin();
  return out.substr(first);
}

std::string ShortenWords(const std::string& text, size_t bytes) {
  if (text.size() <= bytes) return text;
  std::vector<std::string> words;
  for (size_t at = 0; at <= text.size();) {
    // The last word ends at the text's end; at then passes text.size() and the loop stops. Doubled
    // spaces make empty pieces, which are left out, so w.begin() + 1 below is valid.
    const size_t gap = std::min(text.find(' ', at), text.size());
    if (gap > at) words.push_back(text.substr(at, gap - at));
    at = gap + 1;
  }
  auto joined = [&](const char* gap) {
    std::string out;
    for (const std::string& w : words) out += (out.empty() ? "" : gap) + w;
    return out;
  };
  auto isVowel = [](char c) { return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u'; };
  // The longest word (the later one of equals) first.
  std::vector<bool> shortened(words.size(), false);
  // "Optical Flow Distort" (20 bytes) into 16: the later seven-letter word goes first, giving
  // "Optical Flow Dstrt" (18), then "Optcl Flow Dstrt" (16) fits with "Flow" untouched. A word is
  // picked once at most, so the loop ends.
  while (joined(" ").size() > bytes) {
    size_t pick = words.size();
    for (size_t i = 0; i < words.size(); ++i)
      if (!shortened[i] && (pick == words.size() || words[i].size() >= words[pick].size())) pick = i;
    if (pick == words.size()) break;
    shortened[pick] = true;
    std::string& w = words[pick];
    w.erase(std::remove_if(w.begin() + 1, w.end(), isVowel), w.end());
  }
  std::string out = joined(" ");
  if (out.size() > bytes) out = joined("");
  if (out.size() > bytes) out.resize(bytes);
  return out;
}

std::string DerivedIsfName(const std::string& folderName) {
  // The folder's words, each capitalised; without the "isf_" that a file
  // name starting with a digit got for its folder ("3d Rotate.fs").
  std::string words;
  bool startWord = true;
  // "isf_3d_rotate" becomes "3d Rotate", while "isf_bloom" keeps its first word and becomes "Isf
  // Bloom".
  const bool madePrefix = folderName.size() > 4 && folderName.compare(0, 4, "isf_") == 0 &&
                          std::isdigit(static_cast<unsigned char>(folderName[4]));
  for (char c : madePrefix ? folderName.substr(4) : folderName) {
    if (c == '_' || c == ' ' || c == '-') {
      startWord = true;
      continue;
    }
    // startWord stays as it is, so a word that opens with a dropped byte still gets its capital.
    if (!std::isprint(static_cast<unsigned char>(c))) continue;
    if (startWord) {
      if (!words.empty()) words += ' ';
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    startWord = false;
    words += c;
  }
  const std::string name = ShortenWords(words, kPluginNameBytes);
  return name.empty() ? std::string("Isf") : name;
}

std::string IsfFolderName(const std::string& fileName) {
  std::string base = fileName;
  const size_t slash = base.find_last_of('/');
  if (slash != std::string::npos) base.erase(0, slash + 1);
  // ".fs" alone is not cut and gives "fs". The match is case-sensitive, so "Look.FS" gives
  // "look_fs".
  if (base.size() > 3 && base.compare(base.size() - 3, 3, ".fs") == 0) base.resize(base.size() - 3);
  std::string out;
  for (char c : base) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x80 && std::isalnum(u)) {
      out += static_cast<char>(std::tolower(u));
    } else if (!out.empty() && out.back() != '_') {
      out += '_';
    }
  }
  while (!out.empty() && out.back() == '_') out.pop_back();
  // "3d_rotate" becomes "isf_3d_rotate"; a name without an ASCII letter or digit becomes "isf".
  if (out.empty() || !std::isalpha(static_cast<unsigned char>(out[0]))) out = out.empty() ? "isf" : "isf_" + out;
  return out;
}

std::string DerivedIsfId(const std::string& folderName) {
  // FNV-1a over the name, three base-36 digits after 'I'.
  uint32_t h = 2166136261u;
  for (unsigned char c : folderName) {
    h ^= c;
    h *= 16777619u;
  }
  std::string id = "I";
  for (int i = 0; i < 3; ++i) {
    // The lowest digit goes first, and only h modulo 46656 counts, so two folders can share an ID.
    // Changing the hash or this order would give existing folders new IDs.
    id += kBase36[h % 36];
    h /= 36;
  }
  return id;
}

}  // namespace qor
