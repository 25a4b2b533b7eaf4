// kestrel-report: the coverage of data files as a text table, JSON or an lcov tracefile,
// with thresholds that set the exit status.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/reports/cobertura_report.h"
#include "engine/reports/dubious_adjustments.h"
#include "engine/reports/html_report.h"
#include "engine/reports/html_report_folder.h"
#include "engine/reports/markdown_report.h"
#include "engine/reports/report_build.h"
#include "engine/reports/sonarqube_report.h"
#include "engine/reports/report_writers.h"
#include "engine/sources/source_changes.h"
#include "engine/sources/source_search_path.h"
#include "engine/sources/working_tree_changes.h"
#include "engine/startup/console_report.h"
#include "engine/startup/settings_wiring.h"
#include "engine/startup/startup.h"
#include "engine/support/atomic_write.h"
#include "engine/support/diagnostic.h"
#include "engine/support/gnu_options.h"
#include "engine/support/message_sink.h"
#include "engine/support/open_for_reading.h"
#include "engine/support/signal_report.h"
#include "import/coverage_import.h"
#include "import/path_rewrite.h"
#include "import/source_filter.h"

namespace {

// The exit statuses listed here match the Threshold entries in runReport, plus 1 from fail and 6
// for dubious adjustments.
const char kUsage[] =
    "usage: kestrel-report [OPTIONS] FILE.kgv...\n"
    "Reports the coverage of the data files, merged as kestrel -view merges them, with\n"
    "the adjustments of the user's adjustments file.\n"
    "Options:\n"
    "      --format F[:PATH]      text (the default), markdown, json, lcov, cobertura,\n"
    "                             sonarqube or html; repeatable, one output\n"
    "                             each; PATH, or the -o after it, names the output\n"
    "                             (default: standard output; html wants a folder)\n"
    "  -o, --output PATH          the output of the --format before it (or of text)\n"
    "      --adjusted             percentages, lines and the thresholds use the adjusted\n"
    "                             figures (lcov always carries the actual ones)\n"
    "      --adjustments FILE     the adjustments file (default: kestrel's own)\n"
    "      --userpath DIRS        where sources are looked for (directories separated by ':')\n"
    "      --force-merge          merge data of different versions of a source (as\n"
    "                             kestrel -force-merge)\n"
    "      --root DIR             report only sources under DIR (default: every file)\n"
    "      --include REGEX        report only sources whose path matches (repeatable)\n"
    "      --exclude REGEX        leave out sources whose path matches (repeatable)\n"
    "      --fail-under-lines P   exit status 2 when lines covered are below P percent\n"
    "      --fail-under-functions P  exit status 3 when functions called are below P percent\n"
    "      --fail-under-branches P   exit status 4 when branches taken are below P percent\n"
    "      --diff REV             count the lines changed in the sources' working tree\n"
    "                             against git revision REV\n"
    "      --diff-file PATCH      count the lines a unified diff adds ('-': standard input)\n"
    "      --substitute FROM=TO   changed files' paths beginning with FROM begin with TO in\n"
    "                             the data (as kestrel-import --substitute)\n"
    "      --fail-under-diff P    exit status 5 when changed lines covered are below P percent\n"
    "      --dubious              list the adjustments that no longer fit the data on\n"
    "                             standard error (marks on lines that ran or without code,\n"
    "                             ranges past the data's last line)\n"
    "      --fail-on-dubious      as --dubious, and exit status 6 when there are any\n"
    "  -q, --quiet                no notes on standard error\n"
    "  -h, --help                 this text\n"
    "Exit status: 0 when every threshold is met; 1 for bad usage, data files that cannot be\n"
    "read, a change that cannot be found or an output that cannot be written; 2, 3, 4, 5\n"
    "when lines, functions, branches or changed lines are below their threshold, 6 for\n"
    "dubious adjustments with --fail-on-dubious (the first of these when several apply;\n"
    "each is named on standard error).\n";

// Help asked for goes to standard output with 0; usage after an error goes to standard error.
int usage(int status) {
  fputs(kUsage, status == 0 ? stdout : stderr);
  return status;
}

// Standard output is flushed first, so report text already printed comes before the message on a
// shared terminal. The status is 1.
int fail(const std::string& message) {
  fflush(stdout);
  fprintf(stderr, "kestrel-report: %s\n", message.c_str());
  return 1;
}

// There is one Output per --format. It writes through `file` when it has a path, through `folder`
// and `index` for html, or to standard output when the path is empty.
struct Output {
  std::string format;
  std::string path;  // empty: standard output
  std::unique_ptr<ReportWriter> writer;
  AtomicFileWriter file;
  HtmlReportFolder folder;  // html: the folder being made, its index.html open
  FILE* index = nullptr;
  // The index is closed before the folder is abandoned. Resetting it to null makes a second call
  // harmless.
  void abandon() {
    file.abandon();
    if (index) fclose(index);
    index = nullptr;
    folder.abandon();
  }
};

// nullptr for an unknown name, which the option parser reports. The html writer made here is
// replaced once its folder is open.
std::unique_ptr<ReportWriter> writerFor(const std::string& format) {
  if (format == "text") return makeTextReportWriter();
  if (format == "json") return makeJsonReportWriter();
  if (format == "lcov") return makeLcovReportWriter();
  if (format == "markdown") return makeMarkdownWriter();
  if (format == "cobertura") return makeCoberturaWriter();
  if (format == "sonarqube") return makeSonarQubeWriter();
  if (format == "html") return makeHtmlWriter("");  // told its folder once it is made
  return nullptr;
}

// A threshold: a percentage from 0 to 100.
bool parsePercent(const std::string& text, double& to) {
  // The whole text must be a number from 0 to 100. "80" passes, and "80%" fails because `end`
  // stops at '%'. The empty check is needed because strtod gives 0 with `end` already at the
  // terminator.
  char* end = nullptr;
  to = strtod(text.c_str(), &end);
  return !text.empty() && *end == '\0' && to >= 0 && to <= 100;
}

// `status` is the exit status when coverage falls below `percent`. `given` is set only when the
// option appears.
struct Threshold {
  const char* option;
  const char* what;
  int status;
  bool given = false;
  double percent = 0;
};

// A patch made elsewhere names its files from its own top folder: a name under `base` the
// data do not have is taken for the one data file whose path ends in it.
void takePatchUnderDataNames(const SourceChanges& found, const std::string& base, const SumRoot& summary,
                             ChangedLines& into) {
  // bySuffix is built only when a patch path is not a data path. It keys every "/..."-tail of each
  // data path. When two paths share a tail, as "/w/a/src/x.c" and "/w/b/src/x.c" share "/src/x.c",
  // the entry is cleared so an ambiguous tail is never used.
  std::unordered_map<std::string, std::string> bySuffix;  // "/name" -> path, "" when several
  std::unordered_set<std::string> paths;
  for (const SumDir* d : summary.dirOrder)
    for (const SumFile* f : d->fileOrder) paths.insert(reportPathOf(*d, *f));
  for (const auto& [path, file] : found.files()) {
    std::string name = path;
    // Only names under `base` that the data lack are looked up. The tail keeps its leading '/':
    // base "/home/u/p" and "/home/u/p/src/x.c" give "/src/x.c". With base "/", the tail is the
    // whole name.
    if (paths.count(name) == 0 && name.size() > base.size() && name.compare(0, base.size(), base) == 0 &&
        (base == "/" || name[base.size()] == '/')) {
      const std::string tail = name.substr(base == "/" ? 0 : base.size());
      if (bySuffix.empty())
        for (const std::string& p : paths)
          for (std::size_t at = p.find('/'); at != std::string::npos; at = p.find('/', at + 1)) {
            auto [it, fresh] = bySuffix.emplace(p.substr(at), p);
            if (!fresh && it->second != p) it->second.clear();
          }
      auto it = bySuffix.find(tail);
      // With no tail match, or an ambiguous one, the name stays as the patch gives it.
      if (it != bySuffix.end() && !it->second.empty()) name = it->second;
    }
    into.add(name, file.lines);
  }
}

// The change's lines, from git or a patch, under the data's names. An empty text when found,
// else what went wrong.
std::string findChanges(const std::string& revision, const std::string& patch, const std::vector<PathRewrite>& rewrites,
                        bool quiet, const SumRoot& summary, ChangedLines& into) {
  // The data name the sources after the rewrites; git and the patch name them on disk.
  PathMapper toData;
  // With no rewrites, toData is left unset.
  if (!rewrites.empty()) toData = [&rewrites](const std::string& path) {
    std::string p = path;
    rewritePath(p, rewrites);
    return p;
  };
  SourceChanges found;
  ErrorCode rc = allOK;
  if (!revision.empty()) {
    std::vector<PathRewrite> back;
    // Reversing each rewrite turns data names back into paths on disk for git: FROM=TO becomes
    // TO=FROM.
    for (const PathRewrite& r : rewrites) back.push_back({r.to, r.from});
    // sources and names are parallel: the disk path for git, and the data name the changes are
    // matched to.
    std::vector<std::string> sources, names;
    for (const SumDir* d : summary.dirOrder)
      for (const SumFile* f : d->fileOrder) {
        std::string path = reportPathOf(*d, *f);
        names.push_back(path);
        rewritePath(path, back);
        sources.push_back(std::move(path));
      }
    rc = gitChanges(revision, sources, toData, found);
    if (rc == allOK) {
      // As the viewer takes them: a data name meets a changed file also through a link.
      into = changedLinesOfData(found, names);
      into.label = revision;
      return "";
    }
  } else {
    std::string text;
    // "-" reads the patch from standard input.
    FILE* in = stdin;
    if (patch != "-") {
      in = fopenRegularFile(patch, &rc);
      if (!in) return "cannot read the patch " + patch + ":\n" + errorMessage(rc);
    }
    char buffer[65536];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, in)) > 0;) text.append(buffer, n);
    const bool failed = ferror(in);
    // errno is taken before fclose can change it.
    const int error = errno;
    if (in != stdin) fclose(in);
    if (failed) return "cannot read the patch " + patch + ": " + strerror(error);
    char cwd[4096];
    // Patch paths are taken relative to the current directory, or to "/" when getcwd fails.
    const std::string base = getcwd(cwd, sizeof cwd) ? cwd : "/";
    rc = parseUnifiedDiff(text, base, toData, found);
    into.label = patch == "-" ? "the patch on standard input" : patch;
    // A patch with no added lines is no error, only a note.
    if (rc == allOK && found.fileCount() == 0 && !quiet)
      fprintf(stderr, "kestrel-report: the patch %s names no file with added lines\n", patch.c_str());
    if (rc == allOK) {
      takePatchUnderDataNames(found, base, summary, into);
      return "";
    }
  }
  // A failure from either branch ends here, and the prefix names the option that led to it.
  return (revision.empty() ? "the patch " + patch : "--diff " + revision) + ": " + errorMessage(rc);
}

// The summary of the data, made once and never freed: the process ends with the report, and
// freeing large data piece by piece would cost a tenth of a second for nothing (the window's
// -export keeps its own to the end the same way).
StartupSummary* gSummary = nullptr;

int runReport(int argc, char** argv) {
  kgInstallSignalHandlers();
  diag::setIdentity("kestrel-report", "Kestrelgauge", "kestrel-report");
  std::vector<std::unique_ptr<Output>> outputs;
  std::vector<std::string> files, includes, excludes;
  std::string root, adjustments, userpath;
  bool adjusted = false, forceMerge = false, quiet = false, filesOnly = false, adjustmentsGiven = false,
       userpathGiven = false, dubious = false, failOnDubious = false;
  // The order is fixed. Index 3 is the changed-lines threshold, tested on its own below, and the
  // used and all arrays after the report follow the same order.
  Threshold thresholds[] = {{"--fail-under-lines", "lines", 2},
                            {"--fail-under-functions", "functions", 3},
                            {"--fail-under-branches", "branches", 4},
                            {"--fail-under-diff", "changed lines", 5}};
  std::string diffRevision, diffFile;
  std::vector<PathRewrite> rewrites;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    bool missing = false;
    // `missing` is shared with the checks at the end of the loop.
    auto value = [&](const char* shortName, const char* longName, std::string& to) {
      return gnuOptionValue(argc, argv, i, shortName, longName, to, missing);
    };
    std::string v;
    if (filesOnly || a.empty() || a[0] != '-' || a == "-") {
      files.push_back(a);
    } else if (a == "--") {
      filesOnly = true;
    } else if (a == "-h" || a == "--help") {
      return usage(0);
    } else if (a == "--adjusted") {
      adjusted = true;
    } else if (a == "--dubious") {
      dubious = true;
    } else if (a == "--fail-on-dubious") {
      // --fail-on-dubious implies --dubious.
      dubious = failOnDubious = true;
    } else if (a == "--force-merge") {
      forceMerge = true;
    } else if (a == "-q" || a == "--quiet") {
      quiet = true;
    } else if (value(nullptr, "--format", v)) {
      std::string path;
      const std::size_t colon = v.find(':');
      if (colon != std::string::npos) {
        path = v.substr(colon + 1);
        v.resize(colon);
        if (path.empty()) return fail("--format " + v + ": wants a PATH after the ':'");
      }
      auto out = std::make_unique<Output>();
      out->writer = writerFor(v);
      if (!out->writer) {
        fprintf(stderr, "kestrel-report: unknown format '%s' (text, markdown, json, lcov, cobertura, sonarqube or html)\n", v.c_str());
        return usage(1);
      }
      out->format = v;
      out->path = path;
      outputs.push_back(std::move(out));
    } else if (value("-o", "--output", v)) {
      // An -o before any --format makes a text output to receive it.
      if (outputs.empty()) {
        outputs.push_back(std::make_unique<Output>());
        outputs.back()->format = "text";
        outputs.back()->writer = makeTextReportWriter();
      }
      // Each output takes one path. A second -o needs a --format before it.
      if (!outputs.back()->path.empty())
        return fail("--format " + outputs.back()->format + " has its output already: give another --format first");
      if (v.empty()) return fail("-o wants a file name");
      outputs.back()->path = v;
    } else if (value(nullptr, "--adjustments", adjustments)) {
      adjustmentsGiven = true;
    } else if (value(nullptr, "--userpath", userpath)) {
      userpathGiven = true;
    } else if (value(nullptr, "--diff", diffRevision)) {
      if (diffRevision.empty()) return fail("--diff wants a git revision");
    } else if (value(nullptr, "--diff-file", diffFile)) {
      if (diffFile.empty()) return fail("--diff-file wants a file name, or '-'");
    } else if (value(nullptr, "--substitute", v)) {
      PathRewrite r;
      if (!parsePathRewrite(v, r))
        return fail("--substitute wants FROM=TO (a path prefix and what replaces it), not '" + v + "'");
      rewrites.push_back(r);
    } else if (value(nullptr, "--root", root)) {
      continue;
    } else if (value(nullptr, "--include", v)) {
      includes.push_back(v);
    } else if (value(nullptr, "--exclude", v)) {
      excludes.push_back(v);
    } else {
      // The thresholds are tried only after every other option, each in turn.
      bool known = false;
      for (Threshold& t : thresholds) {
        if (!value(nullptr, t.option, v)) continue;
        if (!parsePercent(v, t.percent))
          return fail(std::string(t.option) + " wants a percentage from 0 to 100, not '" + v + "'");
        t.given = known = true;
        break;
      }
      if (known) continue;
      if (missing) {
        fprintf(stderr, "kestrel-report: %s wants a value\n", a.c_str());
      } else {
        fprintf(stderr, "kestrel-report: unknown option '%s'\n", a.c_str());
      }
      return usage(1);
    }
    // This also catches options matched above whose value was missing.
    if (missing) {
      fprintf(stderr, "kestrel-report: %s wants a value\n", a.c_str());
      return usage(1);
    }
  }
  if (files.empty()) {
    fputs("kestrel-report: no data files given\n", stderr);
    return usage(1);
  }
  if (!diffRevision.empty() && !diffFile.empty()) return fail("give --diff or --diff-file, not both");
  const bool measureChange = !diffRevision.empty() || !diffFile.empty();
  // The changed-lines threshold has nothing to measure without a change.
  if (thresholds[3].given && !measureChange) return fail("--fail-under-diff wants --diff or --diff-file");
  // With no --format, there is one text report to standard output.
  if (outputs.empty()) {
    outputs.push_back(std::make_unique<Output>());
    outputs.back()->format = "text";
    outputs.back()->writer = makeTextReportWriter();
  }
  // Html always needs a folder, and at most one output may share standard output.
  int toStdout = 0;
  for (const auto& o : outputs) {
    if (o->format == "html" && o->path.empty()) return fail("--format html wants a folder: -o DIR or html:DIR");
    toStdout += o->path.empty();
  }
  if (toStdout > 1) return fail("only one format can go to standard output: give the others -o PATH or F:PATH");

  // The filter of kestrel-import, over the data's full paths.
  SourceFilter filter(root.empty() ? std::string("/") : normalisedSourcePath(root, ""));
  std::string patternError;
  for (const auto& p : includes)
    if (!filter.include(p, patternError)) return fail("--include " + patternError);
  for (const auto& p : excludes)
    if (!filter.exclude(p, patternError)) return fail("--exclude " + patternError);

  // Loading, merging, the adjustments file and the summary as kestrel -export has them.
  wireSettingsIntoEngine();
  // The source search path is set only when --userpath is given.
  if (userpathGiven) initSourceSearchPath(&userpath);
  StartupState s;
  s.mode = RunMode::exportReport;
  s.programName = "kestrel-report";
  s.options = makeViewerOptionTable();
  // A given adjustments file takes the place of the option's value, as if given on the viewer's
  // command line.
  for (ViewerOption& o : s.options) {
    if (o.name == "adjustmentfilename" && adjustmentsGiven) {
      o.state = optGiven;
      o.value = adjustments;
    }
  }
  s.mergeMode = forceMerge ? 2 : 1;
  s.functionsSorted = false;  // every format lists them in line order
  s.fileArgs = files;
  s.loadedFiles = buildFileList(files);
  if (!gSummary) gSummary = new StartupSummary;
  StartupSummary& prepared = *gSummary;
  ErrorCode rc = prepareStartupSummary(s, prepared);
  // mergeIgnored, with some data set aside as out of date, still reports. Any other failure ends
  // with status 1.
  if (rc != allOK && rc != mergeIgnored) return 1;
  if (!quiet) {
    if (prepared.loadStatus == mergeIgnored) reportOutOfDate(prepared.ignored);
    reportAdjustmentProblems(prepared.adjustmentProblems);
  }

  ReportRun run;
  run.adjusted = adjusted;
  // run.keep is set only when filtering was asked. Without it every file is reported, and later
  // code tests `!run.keep`.
  if (!root.empty() || !includes.empty() || !excludes.empty())
    run.keep = [&filter](const std::string& path) { return filter.judge(path) == SourceFilter::Verdict::kept; };
  for (const KgvFileRef& f : s.loadedFiles) run.dataFiles.push_back(f.givenName);
  run.generated = static_cast<std::int64_t>(time(nullptr));

  // Cobertura names its files from the sources' common folder, which it writes first.
  std::vector<std::string> kept;
  for (auto& o : outputs) {
    if (o->format != "cobertura") continue;
    // `kept` is filled once, for the first cobertura output, and reused by the others. It holds
    // each kept file's folder with a trailing slash: "/p/src/x.c" gives "/p/src/".
    if (kept.empty())
      for (const SumDir* d : prepared.summary->dirOrder)
        for (const SumFile* f : d->fileOrder) {
          const std::string path = reportPathOf(*d, *f);
          if (!run.keep || run.keep(path)) kept.push_back(path.substr(0, path.rfind('/') + 1));
        }
    o->writer = makeCoberturaWriter(reportCommonRoot(kept));
  }

  ChangedLines changes;
  // Changes are found after the summary because their names are matched against its paths.
  // run.changes points at the local, which outlives the writing.
  if (measureChange) {
    std::string problem = findChanges(diffRevision, diffFile, rewrites, quiet, *prepared.summary, changes);
    if (!problem.empty()) return fail(problem);
    run.changes = &changes;
  }

  // Each file output is written beside its target and put in place only when whole.
  std::vector<ReportTarget> targets;
  // Every output is opened before anything is written. A failure to open any of them abandons all.
  for (auto& o : outputs) {
    FILE* stream = stdout;
    if (o->format == "html") {
      ErrorCode opened = o->folder.open(o->path);
      if (opened == allOK) {
        const std::string index = o->folder.path() + "/index.html";
        o->index = fopen(index.c_str(), "w");
        if (!o->index) opened = systemError(fileWriteFailed, errno, "cannot write %s", index.c_str());
      }
      if (opened != allOK) {
        for (auto& other : outputs) other->abandon();
        return fail("cannot write the HTML report " + o->path + ":\n" + errorMessage(opened));
      }
      // Now that the folder exists, the html writer is made again with its path.
      o->writer = makeHtmlWriter(o->folder.path());
      stream = o->index;
    } else if (!o->path.empty()) {
      ErrorCode opened = o->file.open(o->path);
      if (opened != allOK) {
        for (auto& other : outputs) other->abandon();
        const std::string& detail = opened.detail();
        return fail("cannot write " + o->path + (detail.empty() ? "" : ": " + detail));
      }
      stream = o->file.stream();
    }
    targets.push_back({o->writer.get(), stream});
  }
  ConsoleMessages console(true);  // standard output may be the report
  ReportFigures total;
  // `total` sums the figures of the files reported, and the thresholds below use it.
  rc = writeCoverageReports(*prepared.summary, run, targets, console, &total);
  if (rc != allOK) {
    // A failed write abandons every file and folder output, so none is left half written.
    for (auto& o : outputs) o->abandon();
    return fail("the report could not be written:\n" + errorMessage(rc));
  }
  for (auto& o : outputs) {
    // Standard output has nothing to commit.
    if (o->path.empty()) continue;
    if (o->format == "html") {
      // Failing to close the index counts as a write failure, and errno is kept before it can
      // change.
      const bool closed = fclose(o->index) == 0;
      const int error = errno;
      o->index = nullptr;
      rc = closed ? o->folder.commit() : systemError(fileWriteFailed, error, "cannot write index.html");
      if (rc != allOK) {
        for (auto& other : outputs) other->abandon();
        return fail("cannot write the HTML report " + o->path + ":\n" + errorMessage(rc));
      }
      continue;
    }
    rc = o->file.commit();
    if (rc != allOK) return fail("cannot write " + o->path + ":\n" + errorMessage(rc));
  }

  // The thresholds, over the files reported.
  const std::uint32_t used[] = {total.usedLines(adjusted), reportUsedFuncs(total, adjusted), total.branchesTaken,
                                total.changed.coveredLines(adjusted)};
  const std::uint32_t all[] = {total.lineTotal(adjusted), reportFuncTotal(total, adjusted), total.branches,
                               total.changed.total(adjusted)};
  int status = 0;
  // With no code lines in the change, the diff threshold is met at 100 percent, and this note says
  // so.
  if (thresholds[3].given && all[3] == 0 && !quiet) {
    fflush(stdout);
    fprintf(stderr, "kestrel-report: the change against %s holds no line with code: --fail-under-diff is met\n",
            changes.label.c_str());
  }
  for (int k = 0; k < 4; ++k) {
    const Threshold& t = thresholds[k];
    if (!t.given) continue;
    // Nothing to cover meets any threshold.
    const double percent = all[k] == 0 ? 100.0 : 100.0 * used[k] / all[k];
    if (percent >= t.percent) continue;
    fflush(stdout);
    fprintf(stderr, "kestrel-report: %s coverage %s%% (%u of %u, %s) is below %s %g\n", t.what,
            reportPercent(used[k], all[k]).c_str(), used[k], all[k], adjusted ? "adjusted" : "actual", t.option,
            t.percent);
    // The first threshold missed, in the order lines, functions, branches, changed lines, sets the
    // status. Later misses are only named.
    if (status == 0) status = t.status;
  }

  // Asked for, the list is shown even with -q.
  if (dubious) {
    std::vector<DubiousFile> found;
    // run.keep limits the check to the files reported.
    rc = findDubiousAdjustments(*prepared.summary, run.keep, console, found);
    if (rc != allOK) return fail("the adjustments could not be checked:\n" + errorMessage(rc));
    std::size_t marks = 0;
    for (const DubiousFile& f : found) marks += f.warnings.size();
    fflush(stdout);
    if (marks == 0) {
      if (!quiet) fputs("kestrel-report: no dubious adjustments\n", stderr);
    } else {
      fprintf(stderr, "kestrel-report: %zu dubious adjustment%s in %zu file%s:\n%s", marks, marks == 1 ? "" : "s",
              found.size(), found.size() == 1 ? "" : "s", dubiousAdjustmentsText(found).c_str());
      // Status 6 applies only when no threshold was missed.
      if (failOnDubious && status == 0) status = 6;
    }
  }
  return status;
}

// Loading large data is mostly the kernel handing out the heap's fresh pages one at a time.
// Huge pages for the heap, and a heap that keeps what it frees, make that several times
// cheaper. glibc takes these settings only as a program starts, so the report starts itself
// once more with them, as kestrel starts the window; programs it runs (git) get the user's
// own settings back.
const char* const kSavedTunables = "KESTREL_USER_GLIBC_TUNABLES";

// The marker variable shows a second start. Then the user's value is restored ("=VALUE" gives
// VALUE, empty unsets it) and the marker removed, so the programs this one runs see the user's
// settings.
void restartWithTunedHeap(char** argv) {
  if (const char* saved = getenv(kSavedTunables)) {
    if (*saved == '=') setenv("GLIBC_TUNABLES", saved + 1, 1);
    else unsetenv("GLIBC_TUNABLES");
    unsetenv(kSavedTunables);
    return;
  }
  const char* given = getenv("GLIBC_TUNABLES");
  const bool had = given != nullptr;
  const std::string user = had ? given : "";  // kept apart from the environment it changes
  std::string tunables =
      "glibc.malloc.hugetlb=1:glibc.malloc.mmap_threshold=268435456:"
      "glibc.malloc.trim_threshold=536870912:glibc.malloc.top_pad=67108864";
  // The user's own settings come last, so that theirs win.
  if (!user.empty()) tunables += ":" + user;
  // The "=" tells an empty user setting from none: "" gives "=", and no setting gives "".
  const std::string saved = had ? "=" + user : std::string();
  // Exec runs only when both variables are set. It returns only when it fails, and then the
  // environment is put back as the user had it.
  if (setenv(kSavedTunables, saved.c_str(), 1) == 0 && setenv("GLIBC_TUNABLES", tunables.c_str(), 1) == 0)
    execv("/proc/self/exe", argv);
  // Not restarted: on as it is, with the user's settings.
  if (had) setenv("GLIBC_TUNABLES", user.c_str(), 1);
  else unsetenv("GLIBC_TUNABLES");
  unsetenv(kSavedTunables);
}

}  // namespace

int main(int argc, char** argv) {
  // The restart comes before anything else and passes the same arguments.
  restartWithTunedHeap(argv);
  try {
    return runReport(argc, argv);
  } catch (const std::bad_alloc&) {
    // Failures thrown while reporting end with status 1, as fail gives.
    return fail("out of memory");
  } catch (const std::exception& e) {
    return fail(std::string("stopped: ") + e.what());
  }
}
