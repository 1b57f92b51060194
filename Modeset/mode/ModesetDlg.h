// The management-mode settings tool: its application object, its dialog
// and the two controls that keep their value while disabled.
//
// The dialog reads the mode values of the product key at start, shows them
// and, on OK, writes the values that changed (or, with "-regfile", all of
// them into a registry import file). It can be left only through OK with
// accepted input.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "plat/dialog.h"

namespace modeset {

class CModesetApp {
 public:
  // The words after the program name. Returns false: the program ends when
  // the dialog closes (or at once after a command-line error).
  bool InitInstance(const std::vector<std::string>& words);

  std::u16string appName;         // the product title
  const std::string* regFile = nullptr;  // the "-regfile" word's name; none by default
  bool tcpForm = false;

 private:
  std::vector<std::string> words_;
};

// A check box that keeps its check state while disabled.
class CModesetDlgButton {
 public:
  CModesetDlgButton(plat::ui::Dialog& dialog, int id) : dialog_(dialog), id_(id) {}
  void EnableWindow(bool enable);

 private:
  plat::ui::Dialog& dialog_;
  int id_;
  int stored_ = 0;
};

// An edit box that keeps its text while disabled.
class CModesetDlgEdit {
 public:
  CModesetDlgEdit(plat::ui::Dialog& dialog, int id) : dialog_(dialog), id_(id) {}
  void EnableWindow(bool enable);

 private:
  plat::ui::Dialog& dialog_;
  int id_;
  std::u16string stored_;
};

// The mode values of the product key.
struct ModeValues {
  uint32_t secureMgmt = 0;
  uint32_t localModeOnly = 1;
  uint32_t procRmReqs = 1;
  uint32_t umms = 1;
  uint32_t appro = 0;
  bool operator==(const ModeValues&) const = default;
};

class CModesetDlg {
 public:
  explicit CModesetDlg(const CModesetApp& app);

  // Runs the dialog: OnInitDialog, then the user's actions until OK
  // succeeds (or the actions end: -1).
  int DoModal();
  bool OnInitDialog();
  void OnCommand(int id);
  void OnOK();
  void OnCancel() {}

  void ReadModeSettings();
  bool WriteModeSettings();
  bool ValidateTcpSettings();
  void UpdateTcpControls();
  void UpdateReadOnlyControl();
  void CompactLayout();

  plat::ui::Dialog& dialog() { return dialog_; }
  const ModeValues& valuesRead() const { return read_; }
  bool writeAll() const { return writeAll_; }

 private:
  int ShowMessage(const std::u16string& text, uint32_t style);
  int ShowMessageById(uint32_t stringId, uint32_t style);
  ModeValues NewValues() const;
  uint32_t StoredPort() const;
  bool ParsePort();
  bool ValidateHost();

  const CModesetApp& app_;
  plat::ui::Dialog dialog_;
  CModesetDlgButton tcpEnable_, register_, exclude_;
  CModesetDlgEdit portEdit_, hostEdit_;

  ModeValues read_;
  uint32_t portRead_ = 23333;
  std::u16string hostRead_;
  uint32_t restrictRead_ = 0;
  uint32_t newPort_ = 0;
  std::u16string newHost_;
  bool writeAll_ = false;
  bool hostChanged_ = false;
  std::u16string labels_[4];  // 60032, 60029, 60030, 60031
};

// The program: the words after its name; the exit code carries no meaning.
int ModesetMain(const std::vector<std::string>& words);

}  // namespace modeset
