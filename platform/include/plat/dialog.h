// A headless dialog model: dialog templates and string tables are data in
// the program; a dialog's controls are kept by id with their text, check
// state, enabled and visible state and rectangle. Nothing is drawn: a
// dialog that is shown or closed writes its state to the journal of
// plat/msgbox.h, and the modal loop takes the user's actions from there:
//   click <id>         a push button, a check box (toggles) or a radio
//                      (checks it, clears the other radios of its group);
//                      a disabled or hidden control takes no click
//   type <id> <text>   replaces an enabled edit's text (cut to its limit)
//   cancel             the Esc key (command 2)
//   show               writes the dialog's state to standard output
// A click or typing on an id the dialog has not, a line that is no action
// and the actions ending while the dialog is open are script faults
// (plat/msgbox.h): the modal loop ends on one.
// Top-level windows of a class, seen by every process of the root, are
// registered for their process's life (IsXRunning tests of installers).
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace plat::ui {

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool operator==(const Rect&) const = default;
};

enum class Kind : uint8_t { Static, GroupBox, PushButton, CheckBox, Radio, Edit, Picture, Progress };

struct ControlTemplate {
  int id;  // -1: no id
  Kind kind;
  std::u16string_view text;
  Rect rect;  // dialog units
  bool hidden = false;
  bool groupStart = false;
};
struct DialogTemplate {
  int id;
  std::u16string_view caption;
  int width, height;  // dialog units
  std::span<const ControlTemplate> controls;
};
struct StringRow {
  uint32_t id;
  std::u16string_view text;
};
// The text of 'id'; empty when the table has none.
std::u16string loadString(std::span<const StringRow> table, uint32_t id);

// The screen of a host without one: 1920 x 1080 pixels at 96 dots per inch;
// dialog units of the 8-point dialog font are 6 / 4 pixels across and
// 13 / 8 down.
inline constexpr int kScreenWidth = 1920;
inline constexpr int kScreenHeight = 1080;
inline constexpr int kScreenDpi = 96;
Rect dialogUnitsToPixels(const Rect& units);

class Dialog {
 public:
  struct Control {
    int id = -1;
    Kind kind = Kind::Static;
    std::u16string text;
    Rect rect;  // pixels, in the dialog
    bool checked = false;
    bool enabled = true;
    bool visible = true;
    bool groupStart = false;
    size_t limit = 0;  // edit: at most this many characters (0: none)
  };
  using Command = std::function<void(int id)>;

  explicit Dialog(const DialogTemplate& dialogTemplate);

  Control* find(int id);
  const Control* find(int id) const;
  // Controls by id; an unknown id changes nothing and reads as empty.
  void setText(int id, std::u16string_view text);
  std::u16string text(int id) const;
  void setCheck(int id, bool checked);
  bool checked(int id) const;
  void enable(int id, bool enabled);
  bool enabled(int id) const;
  void show(int id, bool visible);
  bool visible(int id) const;
  void move(int id, const Rect& rect);
  Rect rect(int id) const;
  void limitText(int id, size_t characters);

  const std::u16string& caption() const { return caption_; }
  void setCaption(std::u16string_view caption) { caption_ = caption; }
  // The window, in screen pixels.
  const Rect& windowRect() const { return window_; }
  void moveWindow(const Rect& rect) { window_ = rect; }
  void centre();  // on the screen

  // Take the user's actions until endDialog; -1 when they end first or on
  // a script fault. Each action's own effect comes before onCommand(id).
  int runModal(const Command& onCommand);
  void endDialog(int result);
  bool ended() const { return ended_; }
  // One action; false when it is not one.
  bool apply(const std::string& action, const Command& onCommand);

  // One line per control: id, kind, text and its states.
  std::string describe() const;
  // Journal entries "shown" and "closed" with the caption and describe().
  void journalShown() const;
  void journalClosed() const;

 private:
  std::u16string caption_;
  Rect window_;
  std::vector<Control> controls_;
  bool ended_ = false;
  int result_ = -1;
};

// A top-level window of 'className' exists in this root while its process
// lives and has not unregistered it.
void registerTopLevelWindow(std::string_view className);
void unregisterTopLevelWindow(std::string_view className);
bool findTopLevelWindow(std::string_view className);

}  // namespace plat::ui
