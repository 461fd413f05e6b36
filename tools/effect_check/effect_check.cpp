// qor-effect-check: the build's check of effect headers. Reads each effect
// file named before --others, parses its header exactly as the plugin will
// at load time, and checks that its ID and plugin name differ from those of
// every other effect named on the command line. Prints one
// "file:line: "KEY": message" line per problem. Exit 0 when the checked
// headers are good, 1 otherwise, 2 for a bad command line.
//
//   qor-effect-check [--stamp FILE] [--library LIB] EFFECT... [--others OTHER...]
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
//
//   qor-effect-check --imports FILE.fs
//
// prints the path of each image FILE.fs imports, one a line, as its header
// gives it; exit 1 with the header's error when it does not read.
//
// The naming rules (framework/header/effect_names.h), for the build and the
// scripts, which derive no name themselves. Each prints its answer on
// stdout and exits 0, or prints why not on stderr and exits 1:
//
//   qor-effect-check --folder-name FILE.fs
//     the effect folder the published FILE.fs is imported into
//     ("Bad TV.fs" -> bad_tv); always a valid folder name.
//   qor-effect-check --check-folder NAME
//     nothing: whether NAME may name an effect folder.
//   qor-effect-check --library-of NAME
//     the plugin library effect folder NAME makes (my_look -> QorMyLook).
//   qor-effect-check --effects DIR...
//     the effect file of each effect folder of each DIR, one a line, in
//     order: DIR/F/F.glsl, else DIR/F/F.fs (a missing DIR has none).
//   qor-effect-check --new-effect NAME [--others OTHER...]
//     "LIBRARY<TAB>PLUGIN NAME<TAB>ID" of a new native effect folder NAME:
//     its library, "Qor " and its words as plugin name (within 16 bytes),
//     and an ID no OTHER holds; refused when NAME is not a folder name, the
//     plugin name is too long, or an OTHER's folder makes the same library
//     file or holds the plugin name.
//   qor-effect-check --free EFFECT [--others OTHER...]
//     "ID<TAB>NAME": EFFECT's ID and plugin name, each replaced by the next
//     free one when an OTHER holds it ("Name 2", the next ID).
//   qor-effect-check --images FILE.fs
//     "PATH<TAB>FILE" for each image FILE.fs imports: its path as the
//     header gives it and the file it names, checked as the build checks
//     it (inside the file's own folder, also through links; a PNG within
//     the size limits).
//   qor-effect-check --pack-name NAME
//     NAME, when it may name a pack (the archives' stem).
//   qor-effect-check --pack-name-of DIR
//     the pack name a folder of ISF files gets by default: its own name,
//     every run of other characters than letters, digits, '_', '.' and '-'
//     one '-', without leading punctuation.
//
// The build checks each effect with --library LIB (before its EFFECT): the
// folder's name must be valid and make the library LIB (the target the
// build made for it), and no OTHER folder may make the same library file.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "framework/header/effect_header.h"
#include "framework/header/effect_names.h"
#include "framework/isf/isf_header.h"
#include "tools/effect_check/isf_embed.h"
#include "tools/effect_check/isf_files.h"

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
  std::cerr << "usage: qor-effect-check [--stamp FILE] [--library LIB] EFFECT... [--others OTHER...]\n"
               "       (and the queries the head of tools/effect_check/effect_check.cpp lists)\n";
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

// The last part of a folder path ("effects/my_look" -> "my_look").
std::string BaseName(const std::string& folder) {
  const size_t slash = folder.find_last_of('/');
  return slash == std::string::npos ? folder : folder.substr(slash + 1);
}

// The folder of an effect file, as Load sets it.
std::string FolderOf(const std::string& file) {
  const size_t slash = file.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : file.substr(0, slash);
}

// The effects named after "--others" at argv[at] (none when argc == at):
// every file in *files, the ones whose header reads in *read. False for
// anything else at argv[at].
bool ReadOthers(int argc, char** argv, int at, std::vector<std::string>* files,
                std::vector<qor::EffectFileManifest>* read) {
  if (at == argc) return true;
  if (std::string(argv[at]) != "--others") return false;
  for (int i = at + 1; i < argc; ++i) {
    files->push_back(argv[i]);
    qor::EffectFileManifest entry;
    if (Load(argv[i], entry, nullptr)) read->push_back(std::move(entry));
  }
  return true;
}

// Answers: `text` on stdout and exit 0, or `why` on stderr and exit 1.
int Answer(const std::string& why, const std::string& text) {
  if (!why.empty()) {
    std::cerr << why << "\n";
    return 1;
  }
  if (!text.empty()) std::cout << text << "\n";
  return 0;
}

// The folder of another effect file whose library is the same file as
// `library` (empty when none is).
std::string SameLibraryFolder(const std::string& folder, const std::string& library,
                              const std::vector<std::string>& otherFiles) {
  for (const std::string& file : otherFiles) {
    const std::string other = FolderOf(file);
    if (other != folder && qor::SameLibraryFile(qor::EffectLibraryName(BaseName(other)), library)) return other;
  }
  return std::string();
}

// Why the library `library` the build made for the effect `file` is wrong:
// its folder name is not valid, it makes another library, or another
// folder makes the same library file. Empty when it is right.
std::string LibraryProblems(const std::string& file, const std::string& library,
                            const std::vector<std::string>& otherFiles) {
  const std::string folder = FolderOf(file);
  if (const std::string problem = qor::EffectFolderProblem(BaseName(folder)); !problem.empty())
    return folder + ": " + problem + "\n";
  const std::string expected = qor::EffectLibraryName(BaseName(folder));
  if (expected != library)
    return folder + ": the build made the library " + library + ", where the folder's name makes " + expected + "\n";
  if (const std::string other = SameLibraryFolder(folder, library, otherFiles); !other.empty())
    return folder + ": its library " + library + " is the same file as " + other + "'s " +
           qor::EffectLibraryName(BaseName(other)) + " where case is ignored (Windows)\n";
  return std::string();
}

// The effect files of one folder of effect folders, by folder name.
std::vector<std::string> EffectFiles(const std::string& dir) {
  namespace fs = std::filesystem;
  std::vector<std::string> folders, files;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.empty() && name[0] != '.' && it->is_directory(ec)) folders.push_back(name);
  }
  std::sort(folders.begin(), folders.end());
  const std::string prefix = dir.empty() || dir.back() == '/' ? dir : dir + "/";
  for (const std::string& f : folders) {
    for (const char* extension : {".glsl", ".fs"}) {
      const std::string file = prefix + f + "/" + f + extension;
      if (fs::is_regular_file(file, ec)) {
        files.push_back(file);
        break;
      }
    }
  }
  return files;
}

// The naming queries (see the head of this file): the exit status, or -1
// when argv names none.
int Query(int argc, char** argv) {
  const std::string what = argc >= 2 ? argv[1] : "";
  if (argc == 3 && what == "--folder-name") return Answer("", qor::IsfFolderName(argv[2]));
  if (argc == 3 && what == "--check-folder") return Answer(qor::EffectFolderProblem(argv[2]), "");
  if (argc == 3 && what == "--library-of") {
    const std::string problem = qor::EffectFolderProblem(argv[2]);
    return Answer(problem, problem.empty() ? qor::EffectLibraryName(argv[2]) : "");
  }
  if (argc == 3 && what == "--pack-name") return Answer(qor::PackNameProblem(argv[2]), argv[2]);
  if (argc == 3 && what == "--pack-name-of") {
    const std::string name = qor::PackNameOf(BaseName(argv[2]));
    const std::string problem = qor::PackNameProblem(name);
    return Answer(problem.empty() ? "" : problem + "; give one with --name", name);
  }
  if (argc >= 2 && what == "--effects") {
    for (int i = 2; i < argc; ++i)
      for (const std::string& file : EffectFiles(argv[i])) std::cout << file << "\n";
    return 0;
  }
  if (argc == 3 && what == "--images") {
    std::string text, error;
    qor::IsfManifest isf;
    if (!Read(argv[2], &text)) return Answer(std::string(argv[2]) + ": cannot be read", "");
    if (!qor::ParseIsfHeader(text, argv[2], isf, &error)) return Answer(error, "");
    std::string lines;
    for (const qor::IsfImported& im : isf.imported) {
      std::string resolved;
      uint32_t width = 0, height = 0;
      if (!ResolveIsfImage(argv[2], im, &resolved, &width, &height, &error)) return Answer(error, "");
      lines += (lines.empty() ? "" : "\n") + im.path + "\t" + resolved;
    }
    return Answer("", lines);
  }
  if (argc >= 3 && what == "--new-effect") {
    std::vector<std::string> otherFiles;
    std::vector<qor::EffectFileManifest> others;
    if (!ReadOthers(argc, argv, 3, &otherFiles, &others)) return 2;
    const std::string folder = argv[2];
    if (const std::string problem = qor::EffectFolderProblem(folder); !problem.empty()) return Answer(problem, "");
    const std::string library = qor::EffectLibraryName(folder), name = qor::NewEffectPluginName(folder);
    if (name.size() > qor::kPluginNameBytes)
      return Answer("the plugin name \"" + name + "\" is longer than the " + std::to_string(qor::kPluginNameBytes) +
                        " bytes hosts show; choose a shorter NAME",
                    "");
    if (const std::string other = SameLibraryFolder("", library, otherFiles); !other.empty())
      return Answer(other + " would make the same library " + library, "");
    std::set<std::string> ids;
    for (const qor::EffectFileManifest& o : others) {
      if (o.manifest.name == name) return Answer("the plugin name \"" + name + "\" is also the name of " + o.file, "");
      ids.insert(o.manifest.id);
    }
    const std::string id = qor::NewEffectId(folder, ids);
    if (id.empty()) return Answer("found no free ID", "");
    return Answer("", library + "\t" + name + "\t" + id);
  }
  if (argc >= 3 && what == "--free") {
    std::vector<std::string> otherFiles;
    std::vector<qor::EffectFileManifest> others;
    if (!ReadOthers(argc, argv, 3, &otherFiles, &others)) return 2;
    qor::EffectFileManifest effect;
    std::string error;
    if (!Load(argv[2], effect, &error)) return Answer(error, "");
    std::set<std::string> ids, names;
    for (const qor::EffectFileManifest& o : others) {
      if (o.file == effect.file) continue;
      ids.insert(o.manifest.id);
      names.insert(o.manifest.name);
    }
    const std::string id = qor::FreeId(effect.manifest.id, ids), name = qor::FreePluginName(effect.manifest.name, names);
    if (id.empty() || name.empty()) return Answer(effect.file + ": found no free " + (id.empty() ? "ID" : "plugin name"), "");
    return Answer("", id + "\t" + name);
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (const int status = Query(argc, argv); status >= 0) return status == 2 ? Usage() : status;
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
  std::string stamp, library;
  std::vector<std::string> files, others;
  bool inOthers = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--stamp" && i + 1 < argc) {
      stamp = argv[++i];
    } else if (arg == "--library" && i + 1 < argc) {
      library = argv[++i];
    } else if (arg == "--others") {
      inOthers = true;
    } else if (!arg.empty() && arg[0] == '-') {
      return Usage();
    } else {
      (inOthers ? others : files).push_back(arg);
    }
  }
  if (files.empty() || (!library.empty() && files.size() != 1)) return Usage();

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
  if (!library.empty()) {
    // The folder's own rules need no header: reported with a broken one too.
    const std::string problems = LibraryProblems(files[0], library, others);
    if (!problems.empty()) {
      std::cerr << problems;
      ok = false;
    }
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
