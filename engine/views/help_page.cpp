// The manual's page, the Help menus' topics and the browser command's line and failures.
#include "engine/views/help_page.h"

#include <sys/wait.h>

#include <cstring>

#include "engine/settings/resource_database.h"

// The list is built on the first call and kept for the program's life, so callers may hold the
// returned reference. Each entry gives a widget name, an English label and an anchor in the
// manual. The first entry's anchor is empty, so it opens the top of the page.
const std::vector<KG_HelpTopic>& kgMainWindowHelpTopics() {
  static const std::vector<KG_HelpTopic> topics = {
      {"kgHelpManual", "Manual", ""},
      {"kgHelpFirstSteps", "Getting coverage into the viewer", "getting-coverage-into-the-viewer"},
      {"kgHelpMainWindow", "The main window", "the-main-window"},
      {"kgHelpSourceWindow", "The annotated source window", "the-annotated-source-window"},
      {"kgHelpAdjustments", "Adjustments", "adjustments"},
      {"kgHelpScripts", "Scripts", "scripts"},
      {"kgHelpKeys", "Keys", "keys"},
      {"kgHelpResources", "Resources", "resources"},
      {"kgHelpCommandLine", "Command line", "command-line"},
  };
  return topics;
}

// This is a shorter list than the main window's. Its "Keys" entry points at the source window's
// own keys section rather than at "keys".
const std::vector<KG_HelpTopic>& kgSourceWindowHelpTopics() {
  static const std::vector<KG_HelpTopic> topics = {
      {"kgHelpManual", "Manual", ""},
      {"kgHelpSourceWindow", "The annotated source window", "the-annotated-source-window"},
      {"kgHelpAdjustments", "Adjustments", "adjustments"},
      {"kgHelpKeys", "Keys", "keys-of-the-annotated-source-window"},
  };
  return topics;
}

// These entries are searched in order by kgContextAnchor. A widget listed twice would only ever
// get the first entry's anchor.
const std::vector<KG_ContextTopic>& kgMainWindowContextTopics() {
  static const std::vector<KG_ContextTopic> topics = {
      {"kgFilePulldown", "main-file-menu"},
      {"kgViewPulldown", "main-view-menu"},
      {"kgActions", "main-actions-menu"},
      {"kgAdjustmentsPulldown", "main-adjustments-menu"},
      {"kgDebugPulldown", "main-debug-menu"},
      {"kgHelpPulldown", "main-help-menu"},
      {"toolbar", "the-toolbar"},
      {"kgOutline", "keys-of-the-main-window"},
  };
  return topics;
}

const std::vector<KG_ContextTopic>& kgSourceWindowContextTopics() {
  static const std::vector<KG_ContextTopic> topics = {
      {"kgFilePulldown", "source-file-menu"},
      {"kgViewPulldown", "source-view-menu"},
      {"kgHelpPulldown", "source-help-menu"},
      {"kgAdjustPane", "marking-lines-in-the-window"},
      {"kgDetailSearch", "keys-of-the-annotated-source-window"},
  };
  return topics;
}

std::string kgContextAnchor(const std::vector<KG_ContextTopic>& topics, const std::vector<std::string>& names,
                            const std::string& fallback) {
  // Names are the outer loop, so the earliest name in `names` that appears in the table wins,
  // whatever its position in the table. Example: the names {"kgDetailSearch", "kgFilePulldown"}
  // with the source window's topics give "keys-of-the-annotated-source-window". Empty `names`, or
  // no name in the table, gives `fallback`.
  for (const std::string& name : names)
    for (const KG_ContextTopic& t : topics)
      if (name == t.widget) return t.anchor;
  return fallback;
}

// The page's presence is not checked here.
std::string kgHelpPagePath(const std::string& installDir) { return installDir + "/help/manual.html"; }

std::string kgFileUrl(const std::string& path, const std::string& anchor) {
  static const char hex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (unsigned char c : path) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       strchr("-._~/", c) != nullptr;
    // strchr also matches the string's terminating NUL, so a zero byte would pass as plain. This
    // test sends it to the encoded branch as "%00" instead.
    if (plain && c != '\0') {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += hex[c >> 4];
      url += hex[c & 15];
    }
  }
  // The anchor is appended as it stands, without encoding.
  if (!anchor.empty()) url += "#" + anchor;
  return url;
}

std::vector<std::string> kgHelpCommandArgv(const std::string& command, const std::string& url) {
  // "$1" is the URL as one argument whatever it holds; "kestrel-help" is $0, the name the
  // shell gives in its own messages.
  return {"/bin/sh", "-c", command + " \"$1\"", "kestrel-help", url};
}

// The text is read once from left to right. Replacements are not scanned again, so a "%s" inside
// an argument stays as it is. A "%s" left over once the arguments run out is copied literally.
// Example: "a %s b %s c %s" with {"X", "Y"} gives "a X b Y c %s".
std::string kgFillIn(const std::string& text, const std::vector<std::string>& args) {
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 's' && next < args.size()) {
      out += args[next++];
      // This skips the 's' of the pair just replaced.
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string kgHelpFailureText(const std::string& command, const std::string& page, int status, int error) {
  // A status of -1 means the command never started. The errno in `error` is turned into its system
  // message.
  if (status == -1) {
    return kgFillIn(namedText("helpBrowserNotStarted",
                              "The help browser command could not be started:\n  %s\n(%s)\n"
                              "The manual is the page\n  %s"),
                    {command, strerror(error), page});
  }
  // An exit code of 0 is success and yields an empty text. Any other code is reported by number,
  // except the two shell codes handled just below.
  if (WIFEXITED(status)) {
    const int code = WEXITSTATUS(status);
    if (code == 0) return {};
    // The shell's own codes for a command it could not find or run.
    if (code == 127 || code == 126) {
      return kgFillIn(namedText("helpBrowserNotFound",
                                "The help browser command could not be started (not found or not executable):\n"
                                "  %s\nThe manual is the page\n  %s"),
                      {command, page});
    }
    return kgFillIn(namedText("helpBrowserFailed",
                              "The help browser command failed with exit status %s:\n  %s\n"
                              "The manual is the page\n  %s"),
                    {std::to_string(code), command, page});
  }
  // Any status that is neither an exit nor a signal is reported as signal 0.
  const int signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return kgFillIn(namedText("helpBrowserKilled",
                            "The help browser command was ended by signal %s:\n  %s\n"
                            "The manual is the page\n  %s"),
                  {std::to_string(signal), command, page});
}

std::string kgHelpPageMissingText(const std::string& page) {
  return kgFillIn(namedText("helpPageMissing", "The manual is not installed: there is no page\n  %s"), {page});
}
