// The main window's Debug menu: the resource dumps and the data-collection interface calls,
// which in the viewer (not itself a program under collection) do nothing and return 0.
#include <cstdio>
#include <string>

#include "engine/settings/settings_writer.h"
#include "gui/dialogs/message_dialogs.h"
#include "gui/main_window/sum_frame.h"
#include "engine/support/diagnostic.h"
#include "gui/toolkit/oi_application.h"
#include "gui/toolkit/oi_dialogs.h"
#include "gui/toolkit/oi_menu.h"

namespace {

// The calls of the collection interface as a program under collection would make them.
int kestrel_is_running() { return 0; }
int kestrel_save_data() { return 0; }
int kestrel_clear_data() { return 0; }
int kestrel_set_filename(const char* /*name, absent when the user cancelled*/) { return 0; }
int kestrel_disable_save() { return 0; }
int kestrel_enable_save() { return 0; }

// Shows the call's text with its value in decimal and hex, e.g. 0 gives "returned 0 (0x0)";
// snprintf cuts the text at 255 characters.
void showApiResult(const char* call, int value) {
  char text[256];
  // The cast gives %x the unsigned argument it expects, so -1 prints as 0xffffffff with a 32-bit
  // int.
  snprintf(text, sizeof text, "The api call\n    %s\nreturned %d (0x%x)", call, value, static_cast<unsigned>(value));
  show_message(OI_Severity::information, text);
}

// One call under the busy indicator, then its result.
template <class Call>
void callApi(KG_SumFrame& frame, const char* text, Call call) {
  // The busy box and busy pointer are taken down in reverse order before the result dialog opens,
  // so the outline is back while the user reads it.
  frame.begin_busy(nullptr);
  OI_Application::instance()->beginBusyPointer();
  const int value = call();
  OI_Application::instance()->endBusyPointer();
  frame.end_busy();
  showApiResult(text, value);
}

// Asks for a file to dump into; a cancelled dialog or an empty name does nothing.
void dump(bool includeAll) {
  std::string path;
  const char* prompt = includeAll ? kDumpAllResourcesPrompt : kDumpEditableResourcesPrompt;
  if (!oiAskFileName(kgDialogHome(), "kgFileDialog", "Kestrelgauge", prompt, "", path) || path.empty()) return;
  SettingsOutcome o = dumpResources(path, includeAll);
  // Warnings go to the console even when the dump succeeds; only a failing code brings up the
  // error dialog with its context.
  for (const std::string& w : o.consoleWarnings) kgWarning("%s", w.c_str());
  if (o.code != allOK) show_error(o.code, o.context);
}

}  // namespace

// The API cells all go through callApi with the call's own text, so each result dialog names the
// call that was made.
void KG_SumFrame::buildDebugMenu(OI_Menu* debug) {
  OI_Menu* dumps = debug->addSubmenu("kgDumpResources", "Dump resources", "kgDumpResourcesMenu");
  dumps->addCell("kgDumpAllResources", "Dump all resources as...", [] { dump(true); });
  dumps->addCell("kgDumpGuiResources", "Dump GUI-editable resources as...", [] { dump(false); });

  OI_Menu* api = debug->addSubmenu("kgAPI", "API", "kgAPIMenu");
  api->addCell("kgAPIIsRunning", "kestrel_is_running()",
               [this] { callApi(*this, "kestrel_is_running()", kestrel_is_running); });
  api->addCell("kgAPISaveData", "kestrel_save_data()",
               [this] { callApi(*this, "kestrel_save_data()", kestrel_save_data); });
  api->addCell("kgAPIClearData", "kestrel_clear_data()",
               [this] { callApi(*this, "kestrel_clear_data()", kestrel_clear_data); });
  api->addSeparator();
  api->addCell("kgAPISetFilename", "kestrel_set_filename()...", [this] {
    std::string name;
    // The name is asked before the busy state starts; a cancel passes null instead of the name.
    const bool given = oiAskFileName(kgDialogHome(), "kgFileDialog", "Kestrelgauge", "Name of .kgv file?", "", name);
    // Capturing by reference is fine here because callApi runs the call at once, while name and
    // given still exist.
    callApi(*this, "kestrel_set_filename()", [&] { return kestrel_set_filename(given ? name.c_str() : nullptr); });
  });
  api->addCell("kgAPIDisableSave", "kestrel_disable_save()",
               [this] { callApi(*this, "kestrel_disable_save()", kestrel_disable_save); });
  api->addCell("kgAPIEnableSave", "kestrel_enable_save()",
               [this] { callApi(*this, "kestrel_enable_save()", kestrel_enable_save); });
}
