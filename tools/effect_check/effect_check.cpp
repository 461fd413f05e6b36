// qor-effect-check: the build's check of effect headers. Reads each .glsl
// file named before --others, parses its header exactly as the plugin will
// at load time, and checks that its ID and plugin name differ from those of
// every other effect named on the command line. Prints one
// "file:line: "KEY": message" line per problem. Exit 0 when the checked
// headers are good, 1 otherwise, 2 for a bad command line.
//
//   qor-effect-check [--stamp FILE] EFFECT.glsl... [--others OTHER.glsl...]
//
// The files after --others are only compared with: one whose header does
// not read is skipped here (its own check reports it), so one broken effect
// never fails another's build. --stamp FILE is written on success, for the
// build's dependency tracking.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/effect_header.h"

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
  std::cerr << "usage: qor-effect-check [--stamp FILE] EFFECT.glsl... [--others OTHER.glsl...]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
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
    std::string text, error;
    qor::EffectFileManifest entry;
    entry.file = file;
    const size_t slash = file.find_last_of('/');
    entry.folder = slash == std::string::npos ? std::string(".") : file.substr(0, slash);
    if (!Read(file, &text)) {
      std::cerr << file << ": cannot be read\n";
      ok = false;
    } else if (!qor::ParseEffectHeader(text, file, entry.manifest, &error)) {
      std::cerr << error << "\n";
      ok = false;
    } else {
      checked.push_back(entry);
      compared.push_back(std::move(entry));
    }
  }
  for (const std::string& file : others) {
    std::string text;
    qor::EffectFileManifest entry;
    entry.file = file;
    if (Read(file, &text) && qor::ParseEffectHeader(text, file, entry.manifest, nullptr))
      compared.push_back(std::move(entry));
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
    for (const auto& e : checked) out << e.manifest.id << " " << e.manifest.name << " " << e.file << "\n";
  }
  return 0;
}
