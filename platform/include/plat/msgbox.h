// Message boxes and the user's actions, for programs without a screen.
//
// A box is written to the error stream and to the journal under the root
// (<root>/ui/journal.log, one JSON line per entry, read back by journal()),
// and takes its answer from the user's actions: the next action when it is
// "answer ok|cancel|yes|no". A box of one button needs none; a box with a
// choice that the actions leave unanswered (they end, or the next one is
// no answer it has) is a script fault, and the box answers 0.
//
// The user's actions are lines of text, taken in this order of sources: a
// script set in-process (setScript, tests), the file that KVT_UI_SCRIPT
// names (a host path), or standard input (a person at a terminal too).
// Dialogs (plat/dialog.h) take the other actions: "click <id>",
// "type <id> <text>", "cancel", "show".
//
// A script fault is a script out of step with what the program shows: a
// choice left unanswered, a control the dialog has not, a line that is no
// action, the actions ending while a dialog is open. The first one of the
// process is kept, naming the script line; from then on every box answers
// 0 at once and every dialog ends, and the program ends acting on nothing.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat::ui {

// Styles of a box (the Windows flags): buttons, icon and modality.
inline constexpr uint32_t kMbOk = 0x0;
inline constexpr uint32_t kMbOkCancel = 0x1;
inline constexpr uint32_t kMbYesNo = 0x4;
inline constexpr uint32_t kMbIconError = 0x10;
inline constexpr uint32_t kMbIconQuestion = 0x20;
inline constexpr uint32_t kMbIconWarning = 0x30;
inline constexpr uint32_t kMbIconInformation = 0x40;
inline constexpr uint32_t kMbTaskModal = 0x2000;
inline constexpr uint32_t kMbSetForeground = 0x10000;
// Answers.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

inline constexpr const char* kScriptEnv = "KVT_UI_SCRIPT";

// Show a box (UTF-8 texts) and return the answer. 'owner' is the caption of
// the owning window, empty for none.
int messageBox(std::string_view owner, std::string_view text, std::string_view title, uint32_t style);
int messageBox(std::u16string_view owner, std::u16string_view text, std::u16string_view title, uint32_t style);

// The user's actions of this process from now on (replaces any source).
void setScript(std::vector<std::string> lines);
// The next action without taking it, and taking it; nullopt when the
// actions have ended.
std::optional<std::string> peekAction();
std::optional<std::string> nextAction();

// A script fault said of the line of the last action taken, or of the end
// of the actions ("ended after line N <what>"); only the first one counts.
void reportScriptFault(std::string_view what);
void reportScriptEnded(std::string_view what);
// The fault as one line naming its source and line; nullopt while none.
std::optional<std::string> scriptFault();

// The journal of the root (every process's boxes and windows), in order.
struct JournalEntry {
  std::string kind;     // "messagebox", "shown", "closed"
  int pid = 0;
  std::string owner;    // messagebox: the owner's caption
  std::string title;    // messagebox: the title; a window: its caption
  std::string text;     // messagebox: the text; a window: its controls (Dialog::describe)
  uint32_t style = 0;   // messagebox
  int answer = 0;       // messagebox
};
std::vector<JournalEntry> journal();
void appendJournal(const JournalEntry& entry);

}  // namespace plat::ui
