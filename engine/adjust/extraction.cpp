// The extraction over all source files: scanning, the result sentence, the merge of the old
// and new adjustment lists, the adjustments file and the recomputed summary.
#include "engine/adjust/extraction.h"

#include <sys/stat.h>

#include <cstdio>
#include <new>

#include "engine/adjust/adjust_settings.h"
#include "engine/adjust/adjustments_file.h"
#include "engine/sources/code_set.h"
#include "engine/adjust/marker_scanner.h"
#include "engine/coverage/adjustment_list.h"
#include "engine/coverage/summary_build.h"
#include "engine/support/open_for_reading.h"
#include "engine/support/string_helpers.h"

// Only whole-number conversions are filled, from files then threshold, and at most two of them; a
// third stays as written. For example, "%lu files (warn at %u)" with 500 and 200 gives "500 files
// (warn at 200)".
std::string manyFilesMessage(const std::string& format, unsigned long files,
                             unsigned long threshold) {
  // Only whole-number conversions are filled in; anything else stays as written so that a
  // stray conversion in a user's resource can never read what is not there.
  std::string out;
  unsigned long args[2] = {files, threshold};
  int next = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%' || i + 1 >= format.size()) {
      out.push_back(format[i]);
      continue;
    }
    if (format[i + 1] == '%') {
      out.push_back('%');
      ++i;
      continue;
    }
    // Any run of 'l' length letters is skipped, so "%u", "%lu" and "%llu" all take the next
    // number.
    std::size_t j = i + 1;
    while (j < format.size() && format[j] == 'l') ++j;
    if (j < format.size() && (format[j] == 'u' || format[j] == 'd' || format[j] == 'i') &&
        next < 2) {
      out += std::to_string(args[next++]);
      // Setting i to the conversion letter lets the loop's increment step past it.
      i = j;
      continue;
    }
    // An unknown conversion such as "%s" or "%5u" keeps its percent sign, and the following
    // characters are then copied one by one, so it comes out unchanged.
    out.push_back('%');
  }
  return out;
}

namespace {

ExtractionOutcome extract(SumRoot& root, const std::string& skipPath, ExtractionQuestion& question,
                          MessageSink& messages) {
  ExtractionOutcome outcome;
  AdjustSettings settings = adjustSettings();
  unsigned long files = root.files;
  // A setting below 2 becomes 1, so the question is then asked whenever the summary has at least
  // one file.
  unsigned long threshold =
      settings.adjustmentExtractWarnThreshold < 2 ? 1 : settings.adjustmentExtractWarnThreshold;
  // Declining returns with performed false, before the list or the file is touched.
  if (files >= threshold &&
      !question.continueWith(manyFilesMessage(settings.manySourceFilesToProcess, files, threshold)))
    return outcome;
  outcome.performed = true;

  bool haveSkip = !skipPath.empty();
  // All entries built by this run share one load time.
  std::uint32_t now = adjustmentTimeNow();
  unsigned long processed = 0, missing = 0, binary = 0;
  std::vector<std::string> perFile;
  AdjustmentList fresh;
  for (const SumDir& d : root.dirRecords) {
    for (const SumFile& f : d.fileRecords) {
      // The path is the directory name and file name joined with no separator added; this joined
      // string is what is compared with skipPath.
      std::string path = std::string(d.name) + f.name;
      if (haveSkip && path == skipPath) continue;
      // processed counts every file that is tried, including missing and binary ones; only the
      // skipped file is left out.
      ++processed;
      // A FIFO named by the data would wait for a writer for ever; such files are refused.
      ErrorCode why;
      FILE* in = fopenRegularFile(path, &why);
      // A file that exists but is not a regular file is counted as binary. The stat call only
      // describes its kind, with a fixed text when stat itself fails.
      if (!in && why == readFileFail) {
        ++binary;
        struct stat st;
        const char* kind = stat(path.c_str(), &st) == 0 ? nonRegularKind(st.st_mode) : "not a regular file";
        perFile.push_back(stringPrintf(" *** %s: Not a source file (%s)", path.c_str(), kind));
        continue;
      }
      // Any other open failure is counted as missing.
      if (!in) {
        ++missing;
        perFile.push_back(stringPrintf(" *** %s: Cannot locate", path.c_str()));
        continue;
      }
      if (!isPlainText(fileno(in))) {
        ++binary;
        perFile.push_back(stringPrintf(" *** %s: Not a source file", path.c_str()));
        fclose(in);
        continue;
      }
      std::vector<std::string> warnings;
      CvgAdjustSetPtr set;
      // scanFile clears warnings and set first. When no marker is found the set stays unallocated,
      // yet the entry is still appended.
      markerScanner().scanFile(in, warnings, set);
      fclose(in);
      AdjustEntry entry(makeKgvFileRef(path, path), std::move(set));
      entry.setLoadTime(now);
      fresh.append(std::move(entry));
      // The per-file header goes out only when the scan produced warnings.
      if (!warnings.empty()) {
        perFile.push_back(stringPrintf(" *** %s:", path.c_str()));
        for (std::string& w : warnings) perFile.push_back(std::move(w));
      }
    }
  }

  // The skipped file is added back so the sentence counts every file in the data. For example, 10
  // records with one skipped gives processed 9 and total 10.
  unsigned long total = processed + (haveSkip ? 1 : 0);
  // With a skipped file the sentence ends in a comma and continues through the two skip lines, so
  // that the "and ... binary data." line completes it either way.
  outcome.lines.push_back(stringPrintf("Of %lu file%s in the Kestrelgauge data, %lu %s missing%s",
                                       total, total == 1 ? "" : "s", missing,
                                       missing == 1 ? "was" : "were", haveSkip ? "," : ""));
  if (haveSkip) {
    outcome.lines.push_back("the file in the annotated source window was skipped because");
    outcome.lines.push_back("the adjustments for it are already accurate,");
  }
  outcome.lines.push_back(stringPrintf("and %lu %s ignored because %s contained binary data.",
                                       binary, binary == 1 ? "was" : "were",
                                       binary == 1 ? "it" : "they"));
  outcome.lines.push_back(" ");
  for (std::string& line : perFile) outcome.lines.push_back(std::move(line));

  AdjustmentList& list = adjustmentList();
  // The old list is moved into the merge and the result assigned back, so the process-wide list
  // holds the merged entries.
  list = AdjustmentList::merge(std::move(list), std::move(fresh));
  // The write result is only recorded; the recompute runs even when the write failed.
  outcome.writeStatus = writeAdjustmentsFile();
  outcome.recomputeStatus = recomputeSummary(root, root.hitsPolicy, list, messages);
  return outcome;
}

}  // namespace

ExtractionOutcome extractAllAdjustments(SumRoot& root, const std::string& skipPath,
                                        ExtractionQuestion& question, MessageSink& messages) {
  try {
    return extract(root, skipPath, question, messages);
  } catch (const std::bad_alloc&) {
    ExtractionOutcome failed;
    failed.performed = true;
    failed.recomputeStatus = outOfMemory;
    return failed;
  }
}
