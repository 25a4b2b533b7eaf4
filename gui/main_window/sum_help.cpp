// The main window's Help menu: the manual's topics in the user's browser, and the version.
#include "gui/dialogs/help_browser.h"
#include "gui/dialogs/message_dialogs.h"
#include "gui/main_window/sum_frame.h"
#include "gui/toolkit/oi_menu.h"
#include "gui/toolkit/oi_window.h"

void KG_SumFrame::buildHelpMenu() {
  // The install directory is handed to the help code before any topic is added.
  kgSetHelpInstallDir(input_.installDir);
  OI_MenuBar* bar = window_->menuBar("kgTopMenu");
  OI_Menu* help = bar->addPulldown("kgHelpPulldown", "Help", "kgHelp");
  // The lambdas fetch the shell when help is asked for, not when the menu is built.
  kgAddContextHelp(help, kgMainWindowContextTopics(), "the-main-window", [this] { return shell(); });
  kgAddHelpTopics(help, kgMainWindowHelpTopics(), [this] { return shell(); });
  help->addSeparator();
  help->addCell("kgProductInfo", "Product information", [this] { showVersion(); });
  // The pulldown is marked as the bar's help menu only after its cells are in place.
  bar->setHelpPulldown(help);
}

void KG_SumFrame::showVersion() { show_message(OI_Severity::information, input_.versionText); }
