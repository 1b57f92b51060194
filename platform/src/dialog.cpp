/*
 * Plays modal dialogs from text actions and keeps a folder of entries through which processes find
 * each other's top-level windows. A dialog copies its template into pixel-based controls; runModal
 * then feeds actions to apply, which changes the controls and calls the command callback until
 * that callback ends the dialog or the script stops. The journal receives the dialog's full
 * description when it opens and again when it closes. The window functions share no memory, only
 * files whose names tie a class to one run of one process.
 */
#include "plat/dialog.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

#include "plat/handles.h"
#include "plat/msgbox.h"
#include "plat/process.h"
#include "plat/regularfile.h"
#include "plat/root.h"
#include "plat/text.h"

namespace plat::ui {

namespace {

const char* kindName(Kind kind) {
  switch (kind) {
    case Kind::Static: return "static";
    case Kind::GroupBox: return "group";
    case Kind::PushButton: return "button";
    case Kind::CheckBox: return "check";
    case Kind::Radio: return "radio";
    case Kind::Edit: return "edit";
    case Kind::Picture: return "picture";
    case Kind::Progress: return "progress";
  }
  return "?";
}

// Takes the next word off the front of rest, skipping spaces before it but dropping just one after
// it. Further spaces stay in rest, so "type 12  ab" types " ab", with its leading space.
std::string trimmedWord(std::string_view& rest) {
  size_t b = rest.find_first_not_of(' ');
  if (b == std::string_view::npos) {
    rest = {};
    return {};
  }
  rest.remove_prefix(b);
  size_t e = rest.find(' ');
  std::string word(rest.substr(0, e));
  rest = e == std::string_view::npos ? std::string_view() : rest.substr(e + 1);
  return word;
}

// The whole word must be a number: "12x" is refused and id stays unchanged. A minus sign parses,
// but find never matches a negative id.
bool parseId(const std::string& word, int& id) {
  if (word.empty()) return false;
  char* end = nullptr;
  long v = std::strtol(word.c_str(), &end, 10);
  if (*end != '\0') return false;
  id = static_cast<int>(v);
  return true;
}

}  // namespace

std::u16string loadString(std::span<const StringRow> table, uint32_t id) {
  for (const StringRow& row : table)
    if (row.id == id) return std::u16string(row.text);
  return {};
}

// Multiplies before dividing, in whole numbers that drop the fraction: a size of 200 by 100 units
// becomes 300 by 162 pixels.
Rect dialogUnitsToPixels(const Rect& u) {
  return {u.left * 6 / 4, u.top * 13 / 8, u.right * 6 / 4, u.bottom * 13 / 8};
}

Dialog::Dialog(const DialogTemplate& t) : caption_(t.caption) {
  const Rect size = dialogUnitsToPixels({0, 0, t.width, t.height});
  window_ = size;
  for (const ControlTemplate& c : t.controls) {
    Control control;
    control.id = c.id;
    control.kind = c.kind;
    control.text = c.text;
    const Rect r = c.rect;  // left, top, width, height in the template
    // Converts the far edges rather than the sizes, so controls that touch in units still touch in
    // pixels. With left 1 and width 1 the edges fall at 1 and 3, two pixels wide, where converting
    // the width alone would give 1.
    control.rect = dialogUnitsToPixels({r.left, r.top, r.left + r.right, r.top + r.bottom});
    control.visible = !c.hidden;
    control.groupStart = c.groupStart;
    controls_.push_back(std::move(control));
  }
}

// Negative ids are never found, so controls that carry one can't be reached by id. If an id occurs
// twice, the first control wins. The setters ignore an unknown id, and the getters answer with an
// empty or false value.
Dialog::Control* Dialog::find(int id) {
  if (id < 0) return nullptr;
  for (Control& c : controls_)
    if (c.id == id) return &c;
  return nullptr;
}

const Dialog::Control* Dialog::find(int id) const { return const_cast<Dialog*>(this)->find(id); }

void Dialog::setText(int id, std::u16string_view text) {
  if (Control* c = find(id)) c->text = text;
}
std::u16string Dialog::text(int id) const {
  const Control* c = find(id);
  return c ? c->text : std::u16string();
}
void Dialog::setCheck(int id, bool checked) {
  if (Control* c = find(id)) c->checked = checked;
}
bool Dialog::checked(int id) const {
  const Control* c = find(id);
  return c && c->checked;
}
void Dialog::enable(int id, bool enabled) {
  if (Control* c = find(id)) c->enabled = enabled;
}
bool Dialog::enabled(int id) const {
  const Control* c = find(id);
  return c && c->enabled;
}
void Dialog::show(int id, bool visible) {
  if (Control* c = find(id)) c->visible = visible;
}
bool Dialog::visible(int id) const {
  const Control* c = find(id);
  return c && c->visible;
}
void Dialog::move(int id, const Rect& rect) {
  if (Control* c = find(id)) c->rect = rect;
}
Rect Dialog::rect(int id) const {
  const Control* c = find(id);
  return c ? c->rect : Rect{};
}
// The limit applies to typed text in apply; setText can still store more, and 0 means no limit.
void Dialog::limitText(int id, size_t characters) {
  if (Control* c = find(id)) c->limit = characters;
}

void Dialog::centre() {
  const int w = window_.width(), h = window_.height();
  window_.left = kScreenWidth / 2 - w / 2;
  window_.top = kScreenHeight / 2 - h / 2;
  window_.right = window_.left + w;
  window_.bottom = window_.top + h;
}

// Only records the result. The loop in runModal notices it once the current action has returned,
// and a second call before then replaces the first result.
void Dialog::endDialog(int result) {
  ended_ = true;
  result_ = result;
}

// Returns false only for an action it can't parse, which runModal then reports as a fault. A
// missing control is reported here and returns true, so it isn't reported twice.
bool Dialog::apply(const std::string& action, const Command& onCommand) {
  std::string_view rest = action;
  const std::string verb = toLowerAscii(trimmedWord(rest));
  if (verb == "show") {
    std::fputs(describe().c_str(), stdout);
    std::fflush(stdout);
    return true;
  }
  if (verb == "cancel") {
    // Cancel doesn't close the dialog by itself; the callback has to call endDialog.
    if (onCommand) onCommand(kIdCancel);
    return true;
  }
  int id = 0;
  if ((verb != "click" && verb != "type") || !parseId(trimmedWord(rest), id)) return false;
  Control* c = find(id);
  if (!c) {
    reportScriptFault(plat::format("no control %d in the dialog \"%s\"", id, toUtf8(caption_).c_str()));
    return true;
  }
  if (!c->enabled || !c->visible) return true;  // the click or the keys go nowhere
  if (verb == "type") {
    if (c->kind != Kind::Edit) return true;
    std::u16string text = toUtf16(rest);
    if (c->limit && text.size() > c->limit) text.resize(c->limit);
    c->text = std::move(text);
    // Typing changes the text without calling onCommand; only clicks and cancel do.
    return true;
  }
  if (c->kind == Kind::CheckBox) {
    c->checked = !c->checked;
  } else if (c->kind == Kind::Radio) {
    // The radios of its group: from the group's first control to the next group.
    size_t index = static_cast<size_t>(c - controls_.data());
    // Walks back to the nearest group start, or to the first control if there is none. With groups
    // starting at 0 and 3, a click on radio 2 gives first 0, and the loop below clears 0 and 1,
    // checks 2 and stops at 3.
    size_t first = index;
    while (first > 0 && !controls_[first].groupStart) --first;
    for (size_t i = first; i < controls_.size(); ++i) {
      // The first control usually carries the flag itself, so it must not end the loop.
      if (i > first && controls_[i].groupStart) break;
      if (controls_[i].kind == Kind::Radio) controls_[i].checked = (i == index);
    }
  } else if (c->kind != Kind::PushButton) {
    // A click on any other kind of control, such as a label or an edit field, is accepted but
    // sends no command.
    return true;
  }
  if (onCommand) onCommand(id);
  return true;
}

// Clears the outcome of an earlier run, so a dialog can be run again; its controls keep their
// state. Returns -1 if the script ends or a fault stops the loop before endDialog was called.
// Every way out of the loop passes journalClosed, so each shown record gets its closed one.
int Dialog::runModal(const Command& onCommand) {
  ended_ = false;
  result_ = -1;
  journalShown();
  // A script fault ends the dialog at once, as it ends the program.
  while (!ended_ && !scriptFault()) {
    std::optional<std::string> action = nextAction();
    if (!action) {
      reportScriptEnded(plat::format("with the dialog \"%s\" open", toUtf8(caption_).c_str()));
      break;
    }
    if (!apply(*action, onCommand)) reportScriptFault("not an action: \"" + *action + "\"");
  }
  journalClosed();
  return ended_ ? result_ : -1;
}

// Prints only departures from the usual state: checked, disabled and hidden appear, while enabled
// and visible are left unsaid. Both the show action and the journal use this text.
std::string Dialog::describe() const {
  std::string out = plat::format("dialog \"%s\" at %d,%d size %dx%d\n", toUtf8(caption_).c_str(), window_.left,
                                 window_.top, window_.width(), window_.height());
  for (const Control& c : controls_) {
    out += plat::format("%d %s \"%s\"%s%s%s at %d,%d size %dx%d\n", c.id, kindName(c.kind), toUtf8(c.text).c_str(),
                        c.checked ? " checked" : "", c.enabled ? "" : " disabled", c.visible ? "" : " hidden",
                        c.rect.left, c.rect.top, c.rect.width(), c.rect.height());
  }
  return out;
}

void Dialog::journalShown() const {
  appendJournal({"shown", static_cast<int>(currentProcessId()), "", toUtf8(caption_), describe(), 0, 0});
}

void Dialog::journalClosed() const {
  appendJournal({"closed", static_cast<int>(currentProcessId()), "", toUtf8(caption_), describe(), 0, 0});
}

// ---- Top-level windows -------------------------------------------------------

namespace {

std::filesystem::path windowsFolder() { return rootPath("ui") / "windows"; }

// Builds pid, start time and the lower-cased class in hex, so that no character of the class can
// upset the file name or its dashes. Class "Ab" in process 12 started at 345 gives "12-345-6162".
// Register and unregister must both use it to reach the same file.
std::string entryName(std::string_view className) {
  std::string hex;
  for (unsigned char ch : toLowerAscii(className)) hex += plat::format("%02x", ch);
  const int pid = static_cast<int>(::getpid());
  return plat::format("%d-%llu-%s", pid, static_cast<unsigned long long>(processStartTime(pid)), hex.c_str());
}

}  // namespace

// Registering a class twice in one process rewrites the same entry, so a single unregister removes
// it.
void registerTopLevelWindow(std::string_view className) {
  std::error_code ec;
  std::filesystem::create_directories(windowsFolder(), ec);
  writeRegularFile(windowsFolder() / entryName(className), std::string(className) + "\n");
}

void unregisterTopLevelWindow(std::string_view className) {
  std::error_code ec;
  std::filesystem::remove(windowsFolder() / entryName(className), ec);
}

bool findTopLevelWindow(std::string_view className) {
  std::error_code ec;
  // If the folder can't be opened, the error code leaves nothing to iterate and the answer is
  // false.
  for (const auto& entry : std::filesystem::directory_iterator(windowsFolder(), ec)) {
    const std::string name = entry.path().filename().string();
    int pid = 0;
    unsigned long long started = 0;
    char hex[512] = {};
    // Names of another shape are skipped. The hex part only proves the shape; the class compared
    // below comes from the file's first line.
    if (std::sscanf(name.c_str(), "%d-%llu-%511s", &pid, &started, hex) != 3) continue;
    // Only a regular file is an entry: a pipe planted in the folder is
    // passed by, never waited on.
    const std::optional<std::string> text = readRegularFile(entry.path());
    if (!text) continue;
    std::string cls;
    std::getline(std::istringstream(*text) >> std::ws, cls);
    // An entry of a process that ended (or whose pid now names another) is none.
    if (!plat::iequals(cls, className) || !processAlive(pid) || processStartTime(pid) != started) continue;
    return true;
  }
  return false;
}

}  // namespace plat::ui
