// Error codes of the engine and file operations, the text a failure carries, their texts and
// message forms.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

// Codes with an identifier carry it as their name; the identifier is also the resource
// name by which a user may replace the text shown in the GUI.
enum : std::uint32_t {
  fatalInternalError = 0,
  allOK = 1,
  oprAborted = 2,
  errorOccured = 3,
  notImplemented = 5,
  argError = 6,
  displayNotOpened = 8,  // no identifier
  noFileName = 9,
  duplicateFile = 10,
  driverError = 11,
  outOfMemory = 12,
  unabelToLock = 13,
  unableToUnlock = 14,
  fileNotExist = 15,
  readAccessDenied = 16,
  writeAccessDenied = 17,
  openError = 18,
  writeError = 19,
  readFileFail = 20,
  fileWriteFailed = 21,
  fileTooShort = 22,
  dirNotRead = 23,
  dirEmpty = 24,
  notOurFile = 25,
  notRightFile = 26,
  incompatibleVersion = 27,  // no identifier
  corruptKgvFile = 28,
  notTextFile = 29,
  seekFail = 30,
  noSubshell = 31,
  cmdErrStatus = 33,
  filenameNotFirst = 34,
  filenameEmpty = 35,
  mergeIgnored = 36,
  blockInvalid = 37,
  blockFroze = 38,
  blockMelted = 39,  // no identifier
  blockEmpty = 40,
  stringNotInBlk = 41,
  invalidSortingOrder = 42,
  invalidMap = 43,
  errorLock = 44,
  lockAborted = 45,
  noLockFilename = 46,
  filenameTooLong = 47,
  lockDirNotRemove = 48,
  lockDirNotCreated = 49,
  lockBusy = 50,
  lockWaitLong = 51,
  lockContention = 52,
  cfyFile = 53,
};

// The result of an engine or file operation: its code (1, allOK, is success) and, for a
// failure, what was being done and what the system said, so that every message of the
// failure tells them wherever and however often it is reported. Copies share the text.
class ErrorCode {
 public:
  ErrorCode(std::uint32_t code = allOK) : code_(code) {}  // NOLINT: codes are numbers
  operator std::uint32_t() const { return code_; }        // NOLINT
  // The context (if any) and "System error code: N (description)"; empty for most codes.
  const std::string& detail() const;
  // The same failure reported under another code (its text stays).
  ErrorCode as(std::uint32_t code) const {
    ErrorCode out(*this);
    out.code_ = code;
    return out;
  }

 private:
  friend ErrorCode systemError(std::uint32_t, int, const char*, ...);
  friend ErrorCode withContext(const ErrorCode&, const std::string&);
  std::uint32_t code_;
  std::shared_ptr<const std::string> detail_;
};

// `code` carrying the formatted context (if any), then "System error code: N (description)"
// when err != 0.
ErrorCode systemError(std::uint32_t code, int err, const char* fmt = nullptr, ...)
    __attribute__((format(printf, 3, 4)));
// The same failure told in another context: the context replaces the one it had, its system
// error line (if any) stays.
ErrorCode withContext(const ErrorCode& failure, const std::string& context);

// The identifier of a code ("corruptKgvFile"), or nullptr for codes without one.
const char* errorIdentifier(std::uint32_t code);
// The table's text of a code; empty for codes outside the table.
const char* errorText(std::uint32_t code);
// The short-line form used on the console and inside other messages.
const char* errorShortText(std::uint32_t code);

// Short-line text of the code, then its detail on the next line when it has one.
std::string errorMessage(const ErrorCode& code);

// As errorMessage, but the text comes from the user's resource named by the code's
// identifier when one is set. The lookup is installed by the settings layer.
using ErrorTextLookup = bool (*)(const char* identifier, std::string& text);
void setErrorTextLookup(ErrorTextLookup lookup);
std::string errorMessageWithName(const ErrorCode& code);

// Breaks a message for the error dialog: at most 60 characters between inserted breaks.
std::string wrapDialogText(const std::string& text);
// "%s:\n %s": the context, then the wrapped resource form of the code's message.
std::string errorDialogText(const std::string& context, const ErrorCode& code);
