// qor-effect-check: the build's check of every effect header. Reads each
// .glsl file named on the command line, parses its header exactly as the
// plugin will at load time, checks that no two effects share an ID, and
// prints one "file:line: "KEY": message" line per problem. Exit 0 when all
// headers are good, 1 otherwise, 2 for a bad command line.
//
//   qor-effect-check [--stamp FILE] effects/a/a.glsl effects/b/b.glsl ...
//
// An .fs file is an ISF folder: its header, its sidecar (or the name and
// ID derived from the folder) and its imported images are checked.
//
//   qor-effect-check --embed-isf FILE.fs OUT.cpp OUT.h
//
// writes the source that embeds the images FILE.fs imports.
//
// --stamp FILE is written on success, for the build's dependency tracking:
// one line per effect, "ID NAME FILE VSN" ("-" for an effect without its own
// "VSN", which carries the project's version).
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/effect_header.h"
#include "tools/effect_check/isf_embed.h"

int main(int argc, char** argv) {
  std::string stamp;
  std::vector<std::string> files;
  if (argc == 5 && std::string(argv[1]) == "--embed-isf") {
    IsfFolder folder;
    std::string error;
    if (!ReadIsfFolder(argv[2], folder, &error) || !WriteIsfImages(folder, argv[3], argv[4], &error)) {
      std::cerr << error << "\n";
      return 1;
    }
    return 0;
  }
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--stamp" && i + 1 < argc) {
      stamp = argv[++i];
    } else if (!arg.empty() && arg[0] == '-') {
      std::cerr << "usage: qor-effect-check [--stamp FILE] EFFECT.glsl...\n";
      return 2;
    } else {
      files.push_back(arg);
    }
  }
  if (files.empty()) {
    std::cerr << "usage: qor-effect-check [--stamp FILE] EFFECT.glsl...\n";
    return 2;
  }

  bool ok = true;
  std::vector<qor::EffectFileManifest> parsed;
  for (const std::string& file : files) {
    if (file.size() > 3 && file.compare(file.size() - 3, 3, ".fs") == 0) {
      IsfFolder folder;
      std::string error;
      if (!ReadIsfFolder(file, folder, &error)) {
        std::cerr << error << "\n";
        ok = false;
        continue;
      }
      qor::EffectFileManifest entry;
      entry.file = file;
      entry.folder = folder.folder;
      entry.manifest = folder.plugin;
      parsed.push_back(std::move(entry));
      continue;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      std::cerr << file << ": cannot be read\n";
      ok = false;
      continue;
    }
    std::stringstream text;
    text << in.rdbuf();
    qor::EffectFileManifest entry;
    entry.file = file;
    const size_t slash = file.find_last_of('/');
    entry.folder = slash == std::string::npos ? std::string(".") : file.substr(0, slash);
    std::string error;
    if (!qor::ParseEffectHeader(text.str(), file, entry.manifest, &error)) {
      std::cerr << error << "\n";
      ok = false;
      continue;
    }
    parsed.push_back(std::move(entry));
  }
  const std::string idErrors = qor::CheckDistinctIds(parsed);
  if (!idErrors.empty()) {
    std::cerr << idErrors;
    ok = false;
  }
  if (!ok) return 1;
  if (!stamp.empty()) {
    std::ofstream out(stamp, std::ios::trunc);
    for (const auto& e : parsed)
      out << e.manifest.id << " " << e.manifest.name << " " << e.file << " "
          << (e.manifest.version.empty() ? "-" : e.manifest.version) << "\n";
  }
  return 0;
}
