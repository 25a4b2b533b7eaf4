// The source dialogs answered from a script, remembering what was asked: shared by the tests
// that open, save and list source files.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "engine/sources/source_prompter.h"

namespace kgtest {

class ScriptedPrompter : public SourcePrompter {
 public:
  std::deque<std::string> names;  // the names the user gives in turn; "" cancels
  std::deque<bool> continues;     // the answers to questions in turn; yes when none are left
  std::deque<ChangedFileAnswer> changedFileAnswers;  // in turn; cancel when none are left
  std::vector<std::string> asked, questions, errors;
  std::vector<std::string> changedFileQuestions;  // "removed: " in front when the file went

  bool askFileName(const std::string& prompt, std::string& name) override {
    asked.push_back(prompt);
    if (names.empty()) return false;
    name = names.front();
    names.pop_front();
    return !name.empty();
  }
  bool askContinue(const std::string& message) override {
    questions.push_back(message);
    if (continues.empty()) return true;
    bool answer = continues.front();
    continues.pop_front();
    return answer;
  }
  ChangedFileAnswer askChangedFile(const std::string& message, bool removed) override {
    changedFileQuestions.push_back((removed ? "removed: " : "") + message);
    if (changedFileAnswers.empty()) return ChangedFileAnswer::cancel;
    const ChangedFileAnswer answer = changedFileAnswers.front();
    changedFileAnswers.pop_front();
    return answer;
  }
  void showError(const std::string& context, ErrorCode) override { errors.push_back(context); }
};

}  // namespace kgtest
