// Writing the annotated-source listing line by line through the source-file writer.
#include "engine/reports/annotated_listing.h"

#include <cstdio>
#include <new>

std::string annotatedListingLine(const AnnotatedLine& line, bool withBranches) {
  // Each text is cut to 40 characters, so the widest head, 40 + 1 + 40 + 3 characters, fits the
  // buffer. The widths are minimums: a count of "12" gives "  12 |\t".
  char head[112];
  if (withBranches)
    snprintf(head, sizeof head, "%4s %7s |\t", line.countText.substr(0, 40).c_str(),
             line.branchText.substr(0, 40).c_str());
  else
    snprintf(head, sizeof head, "%4s |\t", line.countText.substr(0, 40).c_str());
  return head + line.text;
}

ErrorCode writeAnnotatedListing(SrcFile& src, const std::vector<AnnotatedLine>& lines, bool withBranches,
                                const std::string& prompt, const std::string& path,
                                SourcePrompter& prompter) {
  // A failure to open, including a cancelled prompt, is returned as is.
  ErrorCode rc = src.openForWriting(path, prompt, !path.empty(), prompter);
  if (rc != allOK) return rc;
  try {
    for (const AnnotatedLine& line : lines) {
      rc = src.writeLine(annotatedListingLine(line, withBranches));
      if (rc != allOK) break;
    }
  } catch (const std::bad_alloc&) {
    // Running out of memory while building or writing a line ends the listing like any failed
    // line.
    rc = outOfMemory;
  }
  if (rc != allOK) {
    // Puts nothing in place: the target keeps its old contents.
    ErrorCode ignored = src.finishWriting();
    (void)ignored;
    return rc;
  }
  // The result of putting the file in place is the listing's result.
  return src.finishWriting();
}
