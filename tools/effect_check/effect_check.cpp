// qor-effect-check: the build's check of effect headers. Reads each effect
// file named before --others, parses its header exactly as the plugin will
// at load time, and checks that its ID and plugin name differ from those of
// every other effect named on the command line. Prints one
// "file:line: "KEY": message" line per problem. Exit 0 when the checked
// headers are good, 1 otherwise, 2 for a bad command line.
//
//   qor-effect-check [--stamp FILE] EFFECT... [--others OTHER...]
//
// An effect is a native .glsl file or an ISF .fs file; an .fs file is an
// ISF folder: its header, its sidecar (or the name and ID derived from the
// folder) and its imported images are checked.
//
// The files after --others are only compared with: one whose header does
// not read is skipped here (its own check reports it), so one broken effect
// never fails another's build. --stamp FILE is written on success, for the
// build's dependency tracking: one line per checked effect, "ID NAME FILE
// VSN" ("-" for an effect without its own "VSN", which carries the
// project's version).
//
//   qor-effect-check --embed-isf FILE.fs OUT.cpp OUT.h
//
// writes the source that embeds the images FILE.fs imports.
//
//   qor-effect-check --names EFFECT...
//
// prints "ID<TAB>NAME<TAB>FILE" for each effect whose header reads, the way
// the plugin will name itself (for an ISF folder without a sidecar: the
// name and ID derived from the folder); the others are skipped. Exit 0.
// The importer and the pack script pick unique names from it.
//
//   qor-effect-check --imports FILE.fs
//
// prints the path of each image FILE.fs imports, one a line, as its header
// gives it; exit 1 with the header's error when it does not read.
//
//   qor-effect-check --folder-name FILE.fs
//
// prints the effect folder name FILE.fs is imported into.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/header/effect_header.h"
#include "framework/isf/isf_header.h"
#include "tools/effect_check/isf_embed.h"

namespace {

bool Read(const std::string& file, std::string* text) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  std::stringstream s;
  s << in.rdbuf();
  *text = s.str();
  return true;
}

int Usage() {
  std::cerr << "usage: qor-effect-check [--stamp FILE] EFFECT... [--others OTHER...]\n";
  return 2;
}

// Reads one effect's header: an ISF folder for an .fs file, else a native
// .glsl file. Without `error`, a header that does not read only returns
// false.
bool Load(const std::string& file, qor::EffectFileManifest& entry, std::string* error) {
  entry.file = file;
  if (file.size() > 3 && file.compare(file.size() - 3, 3, ".fs") == 0) {
    IsfFolder folder;
    std::string ignored;
    if (!ReadIsfFolder(file, folder, error != nullptr ? error : &ignored)) return false;
    entry.folder = folder.folder;
    entry.manifest = folder.plugin;
    return true;
  }
  const size_t slash = file.find_last_of('/');
  entry.folder = slash == std::string::npos ? std::string(".") : file.substr(0, slash);
  std::string text;
  if (!Read(file, &text)) {
    if (error != nullptr) *error = file + ": cannot be read";
    return false;
  }
  return qor::ParseEffectHeader(text, file, entry.manifest, error);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--embed-isf") {
    IsfFolder folder;
    std::string error;
    if (!ReadIsfFolder(argv[2], folder, &error) || !WriteIsfImages(folder, argv[3], argv[4], &error)) {
      std::cerr << error << "\n";
      return 1;
    }
    return 0;
  }
  if (argc >= 2 && std::string(argv[1]) == "--names") {
    for (int i = 2; i < argc; ++i) {
      qor::EffectFileManifest entry;
      if (Load(argv[i], entry, nullptr))
        std::cout << entry.manifest.id << "\t" << entry.manifest.name << "\t" << entry.file << "\n";
    }
    return 0;
  }
  if (argc == 3 && std::string(argv[1]) == "--folder-name") {
    std::cout << qor::IsfFolderName(argv[2]) << "\n";
    return 0;
  }
  if (argc == 3 && std::string(argv[1]) == "--imports") {
    std::string text, error;
    qor::IsfManifest isf;
    if (!Read(argv[2], &text)) {
      std::cerr << argv[2] << ": cannot be read\n";
      return 1;
    }
    if (!qor::ParseIsfHeader(text, argv[2], isf, &error)) {
      std::cerr << error << "\n";
      return 1;
    }
    for (const qor::IsfImported& im : isf.imported) std::cout << im.path << "\n";
    return 0;
  }
  std::string stamp;
  std::vector<std::string> files, others;
  bool inOthers = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--stamp" && i + 1 < argc) {
      stamp = argv[++i];
    } else if (arg == "--others") {
      inOthers = true;
    } else if (!arg.empty() && arg[0] == '-') {
      return Usage();
    } else {
      (inOthers ? others : files).push_back(arg);
    }
  }
  if (files.empty()) return Usage();

  bool ok = true;
  std::vector<qor::EffectFileManifest> checked, compared;
  for (const std::string& file : files) {
    std::string error;
    qor::EffectFileManifest entry;
    if (!Load(file, entry, &error)) {
      std::cerr << error << "\n";
      ok = false;
    } else {
      checked.push_back(entry);
      compared.push_back(std::move(entry));
    }
  }
  for (const std::string& file : others) {
    qor::EffectFileManifest entry;
    if (Load(file, entry, nullptr)) compared.push_back(std::move(entry));
  }
  for (const qor::EffectFileManifest& e : checked) {
    const std::string clashes = qor::CheckDistinctFrom(e, compared);
    if (!clashes.empty()) {
      std::cerr << clashes;
      ok = false;
    }
  }
  if (!ok) return 1;
  if (!stamp.empty()) {
    std::ofstream out(stamp, std::ios::trunc);
    for (const auto& e : checked)
      out << e.manifest.id << " " << e.manifest.name << " " << e.file << " "
          << (e.manifest.version.empty() ? "-" : e.manifest.version) << "\n";
  }
  return 0;
}
