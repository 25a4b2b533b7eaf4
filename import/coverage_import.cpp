// The neutral import model: files and their functions, the functions' shown names, adding
// one body of imported data to another, and the normal form of source paths.
#include "import/coverage_import.h"

#include <cxxabi.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <type_traits>
#include <unordered_map>

static_assert(std::is_nothrow_move_constructible_v<ImportedFile>,
              "the files' vector must move its files as it grows, not copy them");

namespace {
// Functions a file may have before it keeps an index of them.
constexpr size_t kIndexedFunctions = 16;
}  // namespace

ImportedFunction& ImportedFile::function(std::string_view key) {
  if (functionIndex.empty()) {
    for (ImportedFunction& f : functions)
      if (f.key == key) return f;
  } else {
    auto it = functionIndex.find(key);
    if (it != functionIndex.end()) return functions[it->second];
  }
  functions.push_back(ImportedFunction{std::string(key), std::string(key), 0, 0, 0});
  if (!functionIndex.empty()) functionIndex.emplace(functions.back().key, functions.size() - 1);
  else if (functions.size() >= kIndexedFunctions) reindexFunctions();
  namesDue = true;
  return functions.back();
}

void ImportedFile::reindexFunctions() {
  functionIndex.clear();
  if (functions.size() < kIndexedFunctions) return;
  functionIndex.reserve(functions.size());
  for (size_t i = 0; i < functions.size(); ++i) functionIndex.emplace(functions[i].key, i);
}

void ImportedFile::settle() {
  lines.settle();
  branches.settle();
}

namespace {

// What tells two C++ names that demangle alike apart: the constructor or destructor variant
// ("D0" for the deleting destructor, "C1" for the complete-object constructor...) where the
// names differ only in it, else the mangled name itself.
std::string variantOf(const std::string& key, const std::string& other) {
  size_t i = 0;
  while (i < key.size() && i < other.size() && key[i] == other[i]) ++i;
  auto digit = [](const std::string& s, size_t at) { return at < s.size() && s[at] >= '0' && s[at] <= '9'; };
  if (i >= 1 && digit(key, i) && digit(other, i)) {
    if (key[i - 1] == 'C' || key[i - 1] == 'D') return key.substr(i - 1, 2);
    if (i >= 2 && key[i - 1] == 'I' && key[i - 2] == 'C') return key.substr(i - 2, 3);  // inheriting constructors
  }
  return key;
}

// The variant a constructor's or destructor's mangled name stands for ("C1", "D2", "CI1"...),
// found where another variant's name demangles alike; empty for other functions. A variant
// says so even without its twin, so that a name does not depend on which variants a capture
// holds, and captures merge by name.
std::string ownVariant(const std::string& key, const std::string& shown) {
  if (key.compare(0, 2, "_Z") != 0) return {};
  for (size_t i = 2; i + 2 < key.size(); ++i) {
    if (key[i] != 'C' && key[i] != 'D') continue;
    size_t d = i + 1;
    if (key[i] == 'C' && key[d] == 'I') ++d;  // inheriting constructors
    // A constructor or destructor name ends a nested name, or takes an ABI tag or
    // template arguments.
    if (d + 1 >= key.size() || key[d] < '0' || key[d] > '5' || std::string_view("EBI").find(key[d + 1]) == std::string_view::npos)
      continue;
    std::string twin = key;
    twin[d] = key[d] == '1' ? '2' : '1';
    if (demangledName(twin) == shown) return key.substr(i, d - i + 1);
  }
  return {};
}

// The shown name of a function no other of its file demangles like.
std::string aloneName(const std::string& key, const std::string& shown) {
  const std::string variant = key == shown ? std::string() : ownVariant(key, shown);
  return variant.empty() ? shown : shown + " [" + variant + "]";
}

// As nameFileFunctions below, by comparing each function with the others: for the few
// functions most files have, quicker than building the maps.
void nameFewFunctions(ImportedFile& file) {
  std::vector<ImportedFunction>& fs = file.functions;
  const size_t n = fs.size();
  std::vector<std::string> base;
  base.reserve(n);
  for (const ImportedFunction& f : fs) base.push_back(demangledName(f.key));
  for (size_t i = 0; i < n; ++i) {
    ImportedFunction& f = fs[i];
    // The first other function of the same shown name, if any.
    size_t other = n;
    for (size_t j = 0; j < n && other == n; ++j)
      if (j != i && base[j] == base[i]) other = j;
    if (other == n || f.key == base[i]) {
      f.name = other == n ? aloneName(f.key, base[i]) : base[i];
      continue;
    }
    f.name = base[i] + " [" + variantOf(f.key, fs[other].key) + "]";
  }
  auto takenBefore = [&](size_t i, const std::string& name) {
    for (size_t j = 0; j < i; ++j)
      if (fs[j].name == name) return true;
    return false;
  };
  for (size_t i = 0; i < n; ++i) {
    ImportedFunction& f = fs[i];
    if (!takenBefore(i, f.name)) continue;
    std::string candidate = base[i] + " [" + f.key + "]";
    for (unsigned k = 2; takenBefore(i, candidate); ++k) candidate = base[i] + " [" + f.key + "] #" + std::to_string(k);
    f.name = candidate;
  }
  file.namesDue = false;
}

void nameFileFunctions(ImportedFile& file) {
  // No C++ names: each is shown as it is, and keys differ, so names do.
  if (std::none_of(file.functions.begin(), file.functions.end(),
                   [](const ImportedFunction& f) { return f.key.compare(0, 2, "_Z") == 0; })) {
    for (ImportedFunction& f : file.functions) f.name = f.key;
    file.namesDue = false;
    return;
  }
  if (file.functions.size() <= 32) return nameFewFunctions(file);
  std::vector<std::string> base;
  base.reserve(file.functions.size());
  std::unordered_map<std::string, std::vector<size_t>> byBase;
  for (size_t i = 0; i < file.functions.size(); ++i) {
    base.push_back(demangledName(file.functions[i].key));
    byBase[base.back()].push_back(i);
  }
  for (size_t i = 0; i < file.functions.size(); ++i) {
    ImportedFunction& f = file.functions[i];
    const std::vector<size_t>& same = byBase[base[i]];
    // A name that was not mangled keeps its form; the demangled ones beside it say which
    // variant they are.
    if (same.size() == 1 || f.key == base[i]) {
      f.name = same.size() == 1 ? aloneName(f.key, base[i]) : base[i];
      continue;
    }
    size_t other = same[0] == i ? same[1] : same[0];
    f.name = base[i] + " [" + variantOf(f.key, file.functions[other].key) + "]";
  }
  // Names that still meet (only crafted ones can) take their key, then a number.
  std::unordered_map<std::string, size_t> taken;
  for (size_t i = 0; i < file.functions.size(); ++i) {
    ImportedFunction& f = file.functions[i];
    if (taken.emplace(f.name, i).second) continue;
    std::string candidate = base[i] + " [" + f.key + "]";
    for (unsigned n = 2; !taken.emplace(candidate, i).second; ++n)
      candidate = base[i] + " [" + f.key + "] #" + std::to_string(n);
    f.name = candidate;
  }
  file.namesDue = false;
}

}  // namespace

std::string demangledName(const std::string& key) {
  // Only names of the C++ ABI: the demangler reads "f" as the type "float".
  if (key.compare(0, 2, "_Z") != 0) return key;
  int status = 0;
  char* text = abi::__cxa_demangle(key.c_str(), nullptr, nullptr, &status);
  if (status != 0 || !text) {
    free(text);
    return key;
  }
  std::string shown(text);
  free(text);
  return shown;
}

ImportedFile& ImportedData::file(std::string path) {
  const size_t at = fileIndex.findOrAdd(path, files.size());
  if (at != files.size()) return files[at];
  files.emplace_back();
  files.back().path = std::move(path);
  return files.back();
}

std::string ImportedData::sourcePath(const std::string& path, const std::string& base) const {
  if (rewrites.empty()) return normalisedSourcePath(path, base);
  std::string full = path;
  if (full.empty() || full[0] != '/') {
    const std::string dir = sourceBaseDirectory(base);
    if (!dir.empty() && dir[0] == '/') full = dir + "/" + full;
  }
  // As written, else as normalised: "/ci/build/../src/a.c" meets a rewrite of "/ci/src" too.
  if (rewritePath(full, rewrites)) return normalisedSourcePath(full, base);
  std::string normal = normalisedSourcePath(full, base);
  rewritePath(normal, rewrites);
  return normalisedSourcePath(normal, base);
}

void ImportedData::nameFunctions() {
  for (ImportedFile& f : files)
    if (f.namesDue) nameFileFunctions(f);
}

namespace {

void addImportedFile(ImportedFile& dst, const ImportedFile& src) {
  for (const ImportedFunction& f : src.functions) {
    ImportedFunction& g = dst.function(f.key);
    if (g.startLine == 0) g.startLine = f.startLine;
    if (g.endLine == 0) g.endLine = f.endLine;
    g.calls = addCounts(g.calls, f.calls);
  }
  for (const auto& [line, hits] : src.lines) dst.addLine(line, hits);
  for (const auto& [line, outcomes] : src.branches)
    for (const auto& [key, taken] : outcomes) dst.addBranch(line, key, taken);
  dst.settle();
  dst.runs = addCounts(dst.runs, src.runs);
  dst.fromGcov = dst.fromGcov || src.fromGcov;
}

}  // namespace

void addImportedData(ImportedData& into, const ImportedData& from) {
  for (const ImportedFile& src : from.files) addImportedFile(into.file(src.path), src);
  into.nameFunctions();
}

void addImportedData(ImportedData& into, ImportedData&& from) {
  for (ImportedFile& src : from.files) {
    // A file new to `into` is taken over whole: adding its parts to an empty file would
    // give the same.
    const size_t at = into.fileIndex.findOrAdd(src.path, into.files.size());
    if (at == into.files.size()) {
      src.settle();
      into.files.push_back(std::move(src));
    } else {
      addImportedFile(into.files[at], src);
    }
  }
  from = ImportedData();
  into.nameFunctions();
}

namespace {

// An absolute path that normalising leaves as it is: no empty, "." or ".." part.
bool alreadyNormal(std::string_view p) {
  if (p.empty() || p[0] != '/') return false;
  if (p.size() == 1) return true;
  for (size_t i = 1; i <= p.size();) {
    size_t slash = p.find('/', i);
    if (slash == std::string_view::npos) slash = p.size();
    size_t len = slash - i;
    if (len == 0 || (p[i] == '.' && (len == 1 || (len == 2 && p[i + 1] == '.')))) return false;
    i = slash + 1;
  }
  return true;
}

}  // namespace

std::string sourceBaseDirectory(const std::string& base) {
  std::string dir = base;
  if (dir.empty() || dir[0] != '/') {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) && cwd[0] == '/')
      dir = dir.empty() ? std::string(cwd) : std::string(cwd) + "/" + dir;
  }
  return dir;
}

std::string normalisedSourcePath(const std::string& path, const std::string& base) {
  // Most inputs name their sources this way already.
  if (alreadyNormal(path)) return path;
  std::string full = path;
  if (full.empty() || full[0] != '/') {
    std::string dir = sourceBaseDirectory(base);
    // Without a usable working directory a relative path stays relative.
    if (!dir.empty() && dir[0] == '/') full = dir + "/" + full;
  }
  const bool absolute = !full.empty() && full[0] == '/';
  std::vector<std::string_view> parts;
  std::string_view rest(full);
  while (!rest.empty()) {
    size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == ".." && !parts.empty() && parts.back() != "..") {
      parts.pop_back();
      continue;
    }
    if (part == ".." && absolute) continue;  // above the root is the root
    parts.push_back(part);
  }
  std::string out;
  for (std::string_view p : parts) {
    if (absolute || !out.empty()) out += '/';
    out += p;
  }
  if (out.empty()) return absolute ? "/" : ".";
  return out;
}

std::string ImportError::text() const {
  if (line == 0) return file + ": " + message;
  return file + ":" + std::to_string(line) + ": " + message;
}
