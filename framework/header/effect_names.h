// The names an effect folder gives: which folder names are allowed, the
// plugin library a folder makes, the folder a published ISF file is
// imported into, the plugin name and ID an effect gets when nothing sets
// them, and the free name or ID taken when another effect holds one. The
// plugin, the build's checker (qor-effect-check, which answers each of these
// for the build and the scripts) and the tools all name effects from here.
// No GL, no FFGL, no JSON.
#pragma once

#include <cstddef>
#include <set>
#include <string>

namespace qor {

// FFGL's plugin name field.
constexpr size_t kPluginNameBytes = 16;

// Why `folder` cannot name an effect folder (empty when it can). A folder
// name becomes a path, a build target and a library name, so it is a plain
// word: lower-case ASCII letters, digits and '_', starting with a letter,
// without "__" or a '_' at the end (the library drops the '_': "my__look"
// and "my_look_" would make my_look's library).
std::string EffectFolderProblem(const std::string& folder);

// The plugin library an effect folder makes: "Qor" and the folder's words
// (split at '_'), each with its first letter upper-cased
// (scrambloid -> QorScrambloid, my_look -> QorMyLook).
std::string EffectLibraryName(const std::string& folder);

// Whether two library names are one file where file names ignore case (a
// Windows plugin folder): QorMyLook and QorMylook.
bool SameLibraryFile(const std::string& a, const std::string& b);

// The plugin name of a new native effect: "Qor " and the folder's words
// capitalised ("neon_tag" -> "Qor Neon Tag"). Not shortened: a name longer
// than kPluginNameBytes asks for a shorter folder name.
std::string NewEffectPluginName(const std::string& folder);

// The ID of a new native effect: 'Q' and three base-36 characters from a
// hash of the folder name, or the next free one (FreeId) when `taken`
// holds it; empty when every one is taken.
std::string NewEffectId(const std::string& folder, const std::set<std::string>& taken);

// The effect folder a published file is imported into: its base name in
// lower case, every run of other characters than letters and digits one
// '_' ("Bad TV.fs" -> "bad_tv"), "isf_" in front unless it starts with a
// letter. Always a valid folder name.
std::string IsfFolderName(const std::string& fileName);

// The four-character ID of an ISF folder without a sidecar: 'I' and three
// characters from a hash of the name.
std::string DerivedIsfId(const std::string& folderName);

// The plugin name of an ISF folder without a sidecar, within
// kPluginNameBytes: the folder's words capitalised and spaced
// ("bad_tv" -> "Bad Tv"). A longer one keeps as much of its words as fits
// (ShortenWords: "optical_flow_distort" -> "Optcl Flow Dstrt"). No "Qor "
// prefix: the file's own name is worth more than ours.
std::string DerivedIsfName(const std::string& folderName);

// Fits `text` into `bytes` keeping as much of its words (split at spaces)
// as it can: the longest word drops its lower-case vowels after its first
// letter, then the next longest, ...; then the spaces go; then the end is
// cut. Text that fits is returned as it is.
std::string ShortenWords(const std::string& text, size_t bytes);

// `name` when `taken` does not hold it, else "name 2", "name 3", ... (the
// name cut, and its trailing spaces dropped, so that the number fits in
// kPluginNameBytes); empty when no number frees it.
std::string FreePluginName(const std::string& name, const std::set<std::string>& taken);

// `id` when `taken` does not hold it, else the next ID after it: its first
// character kept, its last three read as a base-36 number (0-9, A-Z; any
// other character as 0) and counted up, wrapping; empty when every one is
// taken.
std::string FreeId(const std::string& id, const std::set<std::string>& taken);

// Why `name` cannot name a pack, the stem of a release's archives (empty
// when it can): ASCII letters, digits, '_', '.' and '-', starting with a
// letter or digit.
std::string PackNameProblem(const std::string& name);

// The pack name a folder of ISF files gets by default from its own name
// `folder`: every run of other characters than letters, digits, '_', '.'
// and '-' one '-', then anything before the first letter or digit dropped
// ("My ISF pack" -> "My-ISF-pack"). Possibly empty.
std::string PackNameOf(const std::string& folder);

}  // namespace qor
