// The data-file maker: parses the text description and encodes the file in either order.
#include "engine/coverage/kgv_maker.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <vector>

#include "engine/support/atomic_write.h"

namespace {

// Byte reversal for writing the other order; __builtin_bswap32 is a GCC and Clang builtin, so
// 0x11223344 becomes 0x44332211.
std::uint32_t bswap32(std::uint32_t v) { return __builtin_bswap32(v); }
std::uint16_t bswap16(std::uint16_t v) { return __builtin_bswap16(v); }

// Appends the word's four bytes as they lie in memory, reversed first when swapped, so one call
// serves either byte order of the file.
void putWord(std::string& out, std::uint32_t v, bool swapped) {
  if (swapped) v = bswap32(v);
  out.append(reinterpret_cast<const char*>(&v), 4);
}

// A record being described: names get their offsets in order of first use.
struct RecordBuilder {
  ObjRecord rec;
  // Offset of each name already placed, so a repeated name points back to its first copy instead
  // of adding a second.
  std::unordered_map<std::string, std::uint32_t> offsets;
  // When set, these replace the values finish would compute, so a description can give a header or
  // index word that disagrees with the bytes that follow.
  std::optional<std::uint32_t> stringWords, mapCount, size;
  // Extra zero words appended after the counts; they are counted in the computed size.
  std::uint32_t padWords = 0;
  // When set, finish replaces the whole string area with these bytes; offsets already handed out
  // by name stay as they were.
  std::optional<std::string> rawStrings;

  // A new name's offset is the current end of the string area, after which its bytes and a NUL are
  // appended. Example: "a.c" then "f" give offsets 0 and 4, and "a.c" again gives 0.
  std::uint32_t name(const std::string& s) {
    auto it = offsets.find(s);
    if (it != offsets.end()) return it->second;
    auto off = static_cast<std::uint32_t>(rec.strings.size());
    rec.strings.insert(rec.strings.end(), s.begin(), s.end());
    rec.strings.push_back('\0');
    offsets.emplace(s, off);
    return off;
  }
  // Map and counts grow together, so map entry i always has count i.
  void entry(std::uint32_t tag, std::uint32_t value, std::uint16_t count) {
    rec.map.push_back(makeMapEntry(tag, value));
    rec.counts.push_back(count);
  }
  // Pads the string area, sets the header words and the tail; returns the index entry.
  std::uint32_t finish() {
    if (rawStrings) rec.strings.assign(rawStrings->begin(), rawStrings->end());
    while (rec.strings.size() % 4) rec.strings.push_back('\0');
    // The strings were just padded with NULs to a multiple of four, so this word count is exact.
    rec.objHeader.stringWords =
        stringWords ? *stringWords : static_cast<std::uint32_t>(rec.strings.size() / 4);
    rec.objHeader.mapCount = mapCount ? *mapCount : static_cast<std::uint32_t>(rec.map.size());
    // Each entry takes six bytes, a four-byte map word and a two-byte count, so an odd number of
    // entries ends two bytes short of a word boundary; two zero bytes fill it.
    rec.tail.assign((rec.map.size() % 2 ? 2 : 0) + 4 * size_t(padWords), 0);
    // Example: "a.c" padded to 4 bytes, three entries (18 bytes) and the 2-byte tail give (64 + 4
    // + 18 + 2) / 4 = 22 words.
    std::uint32_t words = static_cast<std::uint32_t>(
        (64 + rec.strings.size() + 6 * rec.map.size() + rec.tail.size()) / 4);
    // An explicit size is returned unchanged, whatever the bytes add up to.
    return size ? *size : words;
  }
};

// The parsed description: the data to encode plus the settings that act on the encoded bytes
// rather than on the data.
struct Description {
  KgvData data;
  bool swapped = false;
  // Replaces the header's record count when given, even where it differs from the number of
  // records.
  std::optional<std::uint32_t> recordCount;
  // Bytes laid over the start of the image after it is encoded.
  std::string headerText;
  bool headerTextGiven = false;
};

bool tokenize(const std::string& line, std::vector<std::string>& words, std::string& error) {
  words.clear();
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    if (c == '#') break;
    std::string w;
    if (c == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char d = line[i++];
        if (d == '"') {
          closed = true;
          break;
        }
        if (d == '\\' && i < line.size()) d = line[i++];
        w.push_back(d);
      }
      // A line ending inside quotes is an error rather than a word running to its end.
      if (!closed) {
        error = "unterminated quoted word";
        return false;
      }
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') w.push_back(line[i++]);
    }
    words.push_back(w);
  }
  return true;
}

// Accepts decimal, 0x hexadecimal and leading-0 octal as strtoull with base 0 does: "0x10" and
// "020" are both 16. A sign is refused first, since strtoull would turn "-1" into a huge value;
// overflow, trailing characters and values above limit fail.
bool number(const std::string& s, std::uint64_t limit, std::uint64_t& out) {
  if (s.empty() || s[0] == '-' || s[0] == '+') return false;
  errno = 0;
  char* end = nullptr;
  unsigned long long v = strtoull(s.c_str(), &end, 0);
  if (errno || *end != '\0' || v > limit) return false;
  out = v;
  return true;
}

// Splits "key=value" words after the fixed ones.
class Options {
 public:
  // Each word from `from` on is split at its first '='; the first word without one stops the split
  // and is kept for finish to report.
  Options(const std::vector<std::string>& words, size_t from) {
    for (size_t i = from; i < words.size(); ++i) {
      size_t eq = words[i].find('=');
      if (eq == std::string::npos) {
        bad_ = words[i];
        return;
      }
      values_.emplace_back(words[i].substr(0, eq), words[i].substr(eq + 1));
    }
  }
  // Takes a known key; false (with error) when its value is not a number within limit.
  bool take(const char* key, std::uint64_t limit, std::uint64_t& out, std::string& error) {
    // Only the first setting with the key is taken and removed; a duplicate stays behind and
    // finish reports it as unknown. An absent key leaves out at its default and succeeds.
    for (auto it = values_.begin(); it != values_.end(); ++it) {
      if (it->first != key) continue;
      if (!number(it->second, limit, out)) {
        error = std::string("bad number for ") + key + ": " + it->second;
        return false;
      }
      values_.erase(it);
      return true;
    }
    return true;
  }
  // Anything left over was not understood.
  bool finish(std::string& error) const {
    if (!bad_.empty()) {
      error = "expected key=value, got " + bad_;
      return false;
    }
    if (!values_.empty()) {
      error = "unknown setting " + values_.front().first;
      return false;
    }
    return true;
  }

 private:
  std::vector<std::pair<std::string, std::string>> values_;
  std::string bad_;
};

// The SplitMix64 mixing step: a fixed scramble, so one seed always yields the same generated
// records.
std::uint64_t mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// Appends count records numbered first to first + count - 1, with a hundred paths per directory,
// signature 0x10000 + k and the given numbers of functions and blocks; their index words go into
// d.data.recordSizes here, while the caller moves the records themselves.
void generate(Description& d, std::vector<RecordBuilder>& records, std::uint64_t count,
              std::uint64_t first, std::uint64_t functions, std::uint64_t blocks, std::uint64_t seed,
              std::uint64_t build, bool flags, bool branches) {
  for (std::uint64_t k = first; k < first + count; ++k) {
    RecordBuilder& b = records.emplace_back();
    char path[96];
    snprintf(path, sizeof path, "gen/dir%llu/file%llu.c", static_cast<unsigned long long>(k / 100),
             static_cast<unsigned long long>(k));
    ObjHeader& h = b.rec.objHeader;
    h.signature = static_cast<std::uint32_t>(0x10000 + k);
    h.buildTime = static_cast<std::uint32_t>(build);
    // First times spread over 1000 consecutive values by seed and k; every last time is 100 after
    // its first.
    h.firstTime = static_cast<std::uint32_t>(1700000000 + mix(seed * 7 + k) % 1000);
    h.lastTime = h.firstTime + 100;
    setBranchOutcomes(h, branches);
    b.entry(TagFile, b.name(path), 1);
    std::uint32_t line = 10;
    for (std::uint64_t f = 0; f < functions; ++f) {
      char fn[64];
      snprintf(fn, sizeof fn, "function_%llu_%llu", static_cast<unsigned long long>(k),
               static_cast<unsigned long long>(f));
      std::uint64_t r = mix(seed * 1000003 + k * 7919 + f);
      // Zero when v is divisible by 4, else v modulo 50, which can itself be zero; with flags only
      // 0 or 1. Example: v = 103 gives 3, v = 100 gives 0.
      auto counted = [&](std::uint64_t v) {
        std::uint16_t c = static_cast<std::uint16_t>(v % 4 == 0 ? 0 : v % 50);
        return flags ? static_cast<std::uint16_t>(c != 0) : c;
      };
      b.entry(TagFunction, b.name(fn), counted(r));
      b.entry(TagFuncLine, line, 0);
      for (std::uint64_t j = 0; j < blocks; ++j) {
        // Every fourth block (j = 3, 7, ...) becomes a block-line entry with count 0.
        if (j % 4 == 3)
          b.entry(TagBlockLine, line + 1 + static_cast<std::uint32_t>(j), 0);
        else
          b.entry(TagBlock, line + 1 + static_cast<std::uint32_t>(j), counted(mix(r + j)));
        // Two outcomes on every fourth line of code, taken as their line allows.
        if (branches && j % 4 == 1)
          for (std::uint64_t o = 0; o < 2; ++o)
            b.entry(TagBlock, line + 1 + static_cast<std::uint32_t>(j),
                    std::min(counted(mix(r + j)), counted(mix(r + j + 100 * (o + 1)))));
      }
      line += static_cast<std::uint32_t>(blocks) + 5;
    }
    d.data.recordSizes.push_back(b.finish());
  }
}

// Header directives set fields at once; record-level directives act on the newest builder, and
// builders are finished into d.data only at a generate directive or at the end. Errors name the
// 1-based line.
bool parse(const std::string& text, Description& d, std::string& error) {
  std::vector<RecordBuilder> records;
  std::vector<std::string> w;
  size_t lineNo = 0, pos = 0;
  KgvHeader& h = d.data.header;
  auto fail = [&](const std::string& what) {
    error = "line " + std::to_string(lineNo) + ": " + what;
    return false;
  };
  // The <= test lets a last line without a newline be read; a text ending in a newline yields one
  // more empty line, which is skipped.
  while (pos <= text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    std::string line = text.substr(pos, nl - pos);
    pos = nl + 1;
    ++lineNo;
    std::string err;
    if (!tokenize(line, w, err)) return fail(err);
    if (w.empty()) continue;
    const std::string& op = w[0];
    std::uint64_t v = 0;
    auto arg = [&](size_t i, std::uint64_t limit) {
      if (i >= w.size()) {
        err = "missing value";
        return false;
      }
      if (!number(w[i], limit, v)) {
        err = "bad number " + w[i];
        return false;
      }
      return true;
    };
    // The record that record-level directives act on; after generate there is none until a new
    // record directive.
    RecordBuilder* cur = records.empty() ? nullptr : &records.back();
    auto needRecord = [&]() {
      if (!cur) err = op + " before the first record";
      return cur != nullptr;
    };
    struct HeaderWord {
      const char* name;
      std::uint32_t* field;
    } headerWords[] = {{"magic", &h.magic},         {"magic2", &h.magic2},
                       {"kind", &h.fileKind},       {"version", &h.formatVersion},
                       {"oldest", &h.oldestReader}, {"saveTime", &h.saveTime},
                       {"clockTime", &h.clockTime}, {"cpuTime", &h.cpuTime},
                       {"java", &h.isJava},         {"hitFlags", &h.hitFlagsOnly}};
    bool done = false;
    // Any 32-bit value is accepted for a header word, with no check of what it means.
    for (auto& hw : headerWords) {
      if (op != hw.name) continue;
      if (!arg(1, 0xFFFFFFFF)) return fail(err);
      *hw.field = static_cast<std::uint32_t>(v);
      done = true;
    }
    if (done) continue;
    if (op == "order") {
      if (w.size() < 2 || (w[1] != "native" && w[1] != "swapped"))
        return fail("order must be native or swapped");
      d.swapped = w[1] == "swapped";
    } else if (op == "recordCount") {
      if (!arg(1, 0xFFFFFFFF)) return fail(err);
      d.recordCount = static_cast<std::uint32_t>(v);
    } else if (op == "text") {
      // The text may be at most sizeof(KgvHeader) bytes long.
      if (w.size() < 2 || w[1].size() > sizeof(KgvHeader)) return fail("text needs up to 88 bytes");
      d.headerText = w[1];
      d.headerTextGiven = true;
    } else if (op == "record") {
      if (w.size() < 2) return fail("record needs a path");
      RecordBuilder& b = records.emplace_back();
      Options o(w, 2);
      // Defaults: signature 1 and one session; nofile and branches take only 0 or 1.
      std::uint64_t sig = 1, build = 0, first = 0, last = 0, sessions = 1, nofile = 0, branches = 0;
      if (!o.take("signature", 0xFFFFFFFF, sig, err) || !o.take("nofile", 1, nofile, err) || !o.take("build", 0xFFFFFFFF, build, err) ||
          !o.take("branches", 1, branches, err) ||
          !o.take("first", 0xFFFFFFFF, first, err) || !o.take("last", 0xFFFFFFFF, last, err) ||
          !o.take("sessions", 0xFFFF, sessions, err) || !o.finish(err))
        return fail(err);
      b.rec.objHeader.signature = static_cast<std::uint32_t>(sig);
      b.rec.objHeader.buildTime = static_cast<std::uint32_t>(build);
      b.rec.objHeader.firstTime = static_cast<std::uint32_t>(first);
      b.rec.objHeader.lastTime = static_cast<std::uint32_t>(last);
      setBranchOutcomes(b.rec.objHeader, branches != 0);
      // The path is placed in the strings even with nofile=1, so it still takes offset 0.
      std::uint32_t at = b.name(w[1]);
      if (!nofile) b.entry(TagFile, at, static_cast<std::uint16_t>(sessions));
    } else if (op == "function") {
      if (!needRecord()) return fail(err);
      if (w.size() < 2) return fail("function needs a name");
      Options o(w, 2);
      std::uint64_t line = 0, calls = 0;
      bool hasLine = false;
      // take leaves line at 0 when the key is absent, so the words are searched for "line=" to
      // tell an absent line from line=0; the function-line entry is added only when a line is
      // given.
      for (size_t i = 2; i < w.size(); ++i) hasLine |= w[i].rfind("line=", 0) == 0;
      if (!o.take("line", kMapValueMask, line, err) || !o.take("calls", 0xFFFF, calls, err) ||
          !o.finish(err))
        return fail(err);
      cur->entry(TagFunction, cur->name(w[1]), static_cast<std::uint16_t>(calls));
      if (hasLine) cur->entry(TagFuncLine, static_cast<std::uint32_t>(line), 0);
    } else if (op == "block" || op == "blockline") {
      if (!needRecord()) return fail(err);
      if (!arg(1, kMapValueMask)) return fail(err);
      std::uint32_t line = static_cast<std::uint32_t>(v);
      Options o(w, 2);
      std::uint64_t count = 0;
      // A block's count key is hits, a block line's is count.
      if (!o.take(op == "block" ? "hits" : "count", 0xFFFF, count, err) || !o.finish(err))
        return fail(err);
      cur->entry(op == "block" ? TagBlock : TagBlockLine, line, static_cast<std::uint16_t>(count));
    } else if (op == "empty") {
      if (!needRecord()) return fail(err);
      cur->entry(TagEmpty, 0, 0);
    } else if (op == "entry") {
      if (!needRecord()) return fail(err);
      std::uint64_t tag = 0, value = 0, count = 0;
      // Tags up to 15 and values up to kMapValueMask, so entries of tags no other directive makes
      // can be written; the count is optional and 0 when left out.
      if (!arg(1, 15)) return fail(err);
      tag = v;
      if (!arg(2, kMapValueMask)) return fail(err);
      value = v;
      if (w.size() > 3) {
        if (!arg(3, 0xFFFF)) return fail(err);
        count = v;
      }
      cur->entry(static_cast<std::uint32_t>(tag), static_cast<std::uint32_t>(value),
                 static_cast<std::uint16_t>(count));
    } else if (op == "strings") {
      if (!needRecord()) return fail(err);
      if (w.size() < 2) return fail("strings needs a string");
      cur->rawStrings = w[1];
    } else if (op == "name") {
      if (!needRecord()) return fail(err);
      if (w.size() < 2) return fail("name needs a string");
      cur->name(w[1]);
    } else if (op == "pad" || op == "stringWords" || op == "mapCount" || op == "size") {
      if (!needRecord()) return fail(err);
      if (!arg(1, 0xFFFFFFFF)) return fail(err);
      auto n = static_cast<std::uint32_t>(v);
      if (op == "pad") {
        // Bounds the zero tail at 4 MiB per record.
        if (v > (1u << 20)) return fail("pad is limited to 1048576 words");
        cur->padWords = n;
      } else if (op == "stringWords") {
        cur->stringWords = n;
      } else if (op == "mapCount") {
        cur->mapCount = n;
      } else {
        cur->size = n;
      }
    } else if (op == "generate") {
      Options o(w, 1);
      std::uint64_t count = 0, first = 0, functions = 10, blocks = 10, seed = 1, build = 1000,
                    flags = 0, branches = 0;
      if (!o.take("records", 10000000, count, err) || !o.take("first", 100000000, first, err) ||
          !o.take("functions", 100000, functions, err) || !o.take("blocks", 100000, blocks, err) ||
          !o.take("seed", 0xFFFFFFFF, seed, err) || !o.take("build", 0xFFFFFFFF, build, err) ||
          !o.take("hits", 1, flags, err) || !o.take("branches", 1, branches, err) || !o.finish(err))
        return fail(err);
      // Generated records are complete at once; records described before stay first.
      for (auto& r : records) d.data.recordSizes.push_back(r.finish());
      for (auto& r : records) d.data.records.push_back(std::make_unique<ObjRecord>(std::move(r.rec)));
      // Emptied so that the end of parse does not finish these again.
      records.clear();
      std::vector<RecordBuilder> made;
      generate(d, made, count, first, functions, blocks, seed, build, flags != 0, branches != 0);
      for (auto& r : made) d.data.records.push_back(std::make_unique<ObjRecord>(std::move(r.rec)));
    } else {
      return fail("unknown directive " + op);
    }
  }
  for (auto& r : records) d.data.recordSizes.push_back(r.finish());
  for (auto& r : records) d.data.records.push_back(std::make_unique<ObjRecord>(std::move(r.rec)));
  // Example: two described records followed by generate records=3 give 5 unless recordCount was
  // set.
  h.recordCount = d.recordCount ? *d.recordCount : static_cast<std::uint32_t>(d.data.records.size());
  return true;
}

}  // namespace

// Writes the header words, one index word per record, then each record's header words, reserved
// bytes, strings, map words, 16-bit counts and tail. Only words and counts are reversed when
// swapped; reserved and string bytes go as stored.
std::string encodeKgvData(const KgvData& data, bool swapped) {
  std::string out;
  const KgvHeader& h = data.header;
  // The file's header order: magic2 comes after oldestReader, and recordCount after saveTime.
  for (std::uint32_t word : {h.magic, h.fileKind, h.formatVersion, h.oldestReader, h.magic2,
                             h.saveTime, h.recordCount, h.clockTime, h.cpuTime, h.isJava,
                             h.hitFlagsOnly})
    putWord(out, word, swapped);
  out.append(reinterpret_cast<const char*>(h.reserved), sizeof h.reserved);
  // A record's index word comes from recordSizes when there is one, so a stated size is written
  // even where it disagrees with the record's bytes; otherwise recordWords gives it.
  for (size_t i = 0; i < data.records.size(); ++i)
    putWord(out, i < data.recordSizes.size() ? data.recordSizes[i] : recordWords(*data.records[i]),
            swapped);
  for (const auto& rp : data.records) {
    const ObjRecord& r = *rp;
    const ObjHeader& o = r.objHeader;
    for (std::uint32_t word :
         {o.signature, o.buildTime, o.firstTime, o.lastTime, o.stringWords, o.mapCount})
      putWord(out, word, swapped);
    out.append(reinterpret_cast<const char*>(o.reserved), sizeof o.reserved);
    out.append(r.strings.data(), r.strings.size());
    for (std::uint32_t e : r.map) putWord(out, e, swapped);
    for (std::uint16_t c : r.counts) {
      if (swapped) c = bswap16(c);
      out.append(reinterpret_cast<const char*>(&c), 2);
    }
    out.append(reinterpret_cast<const char*>(r.tail.data()), r.tail.size());
  }
  return out;
}

// On a parse failure bytes is left untouched and error holds the line and reason. The header text
// is laid over the encoded bytes, so it replaces header words in either order.
bool makeKgvImage(const std::string& description, std::string& bytes, std::string& error) {
  Description d;
  error.clear();
  if (!parse(description, d, error)) return false;
  bytes = encodeKgvData(d.data, d.swapped);
  if (d.headerTextGiven) bytes.replace(0, d.headerText.size(), d.headerText);
  return true;
}

bool makeKgvFile(const std::string& description, const std::string& path, std::string& error) {
  std::string bytes;
  if (!makeKgvImage(description, bytes, error)) return false;
  AtomicFileWriter w;
  // A failure of open, of the write or of commit gives the same message, without the system's
  // reason.
  if (w.open(path) != allOK || fwrite(bytes.data(), 1, bytes.size(), w.stream()) != bytes.size() ||
      w.commit() != allOK) {
    error = "cannot write " + path + ": " + errorMessage(fileWriteFailed);
    return false;
  }
  return true;
}
