// Shared by the tests that build summaries: a tree from a data description, adjustments
// written as ranges, and the export report of a tree as text.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/coverage/adjustment_list.h"
#include "engine/coverage/count_options.h"
#include "engine/coverage/summary_build.h"
#include "engine/reports/export_report.h"
#include "engine/support/message_sink.h"
#include "tests/common/kgv_test_util.h"

namespace kgtest {

// Where the engine's notices go; the tests that read them keep a list of their own.
inline MessageList gMessages;

struct Built {
  TempDir dir;
  std::unique_ptr<KgvData> data;
  std::unique_ptr<SumRoot> root;
  ErrorCode rc = allOK;
  SumFile& onlyFile() const { return root->dirRecords.at(0).fileRecords.at(0); }
};

// The data described by `text`, written to a file, read back and summarised.
inline std::unique_ptr<Built> build(const std::string& text, const AdjustmentList& adj = {},
                                    std::uint32_t order = 1, std::uint32_t policy = hitsMax,
                                    bool withLineStates = true) {
  auto b = std::make_unique<Built>();
  b->data = readOk(makeKgv(b->dir, "t.kgv", text));
  if (b->data) b->rc = buildSummary(*b->data, order, policy, adj, gMessages, b->root, withLineStates);
  return b;
}

struct Mark {
  CvgAdjust kind;
  std::uint32_t first, last;
};

// The adjustments of one file as the summary looks them up.
inline AdjustmentList adjustments(const std::string& path, std::initializer_list<Mark> marks) {
  auto set = std::make_unique<CvgAdjustSet>();
  for (const Mark& m : marks) set->addRange(m.kind, m.first, m.last);
  AdjustmentList list;
  list.append(AdjustEntry(makeKgvFileRef(path, path), std::move(set)));
  return list;
}

// The export report of a tree, as of 14-Nov-2023 22:13:20 UTC.
inline std::string exportText(const SumRoot& root) {
  char* text = nullptr;
  std::size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  EXPECT_EQ(writeExport(out, root, 1700000000, gMessages), allOK);
  fclose(out);
  std::string s(text, size);
  free(text);
  return s;
}

}  // namespace kgtest
