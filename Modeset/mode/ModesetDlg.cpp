#include "mode/ModesetDlg.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "base/Settings.h"
#include "mode/HostChecks.h"
#include "mode/Resources.h"
#include "plat/filelock.h"
#include "plat/host.h"
#include "plat/msgbox.h"
#include "plat/paths.h"
#include "plat/regularfile.h"
#include "plat/registry.h"
#include "plat/text.h"

namespace modeset {

namespace {

namespace reg = plat::reg;
namespace ui = plat::ui;
using plat::toUtf16;
using plat::toUtf8;

constexpr uint32_t kWarning = ui::kMbIconWarning;
constexpr size_t kMaxRegFileName = 500;
constexpr size_t kHostCapacity = 256;  // characters, with the NUL
constexpr size_t kHostEditLimit = 64;
constexpr size_t kPortEditLimit = 5;
constexpr size_t kPortReadLimit = 15;
constexpr uint32_t kIanaReservedBelow = 49151;
constexpr uint32_t kLowestPort = 1024;
constexpr uint32_t kHighestPort = 65535;

// "%s" of a string-table text filled with 'value'.
std::u16string Fill(std::u16string text, const std::u16string& value) {
  if (size_t at = text.find(u"%s"); at != std::u16string::npos) text.replace(at, 2, value);
  return text;
}

std::u16string String(uint32_t stringId) { return ui::loadString(ModeStrings(), stringId); }

// Boxes of Windows 6.0 and later reflow their text: a single line break
// joins its lines with a blank, a double one stays, a final one goes.
std::u16string Reflow(const std::u16string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'\n') {
      out += text[i];
      continue;
    }
    if (i + 1 == text.size()) break;
    if (text[i + 1] == u'\n') {
      out += u"\n\n";
      ++i;
    } else if (text[i + 1] != u' ') {
      out += u' ';
    }
  }
  return out;
}

// The characters a host name or address text may hold.
bool HostCharactersValid(std::u16string_view host) {
  for (char16_t c : host) {
    const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.' ||
                    c == u'-' || c == u':' || c == u'%' || c == u'_';
    if (!ok) return false;
  }
  return true;
}

// A flag or number of the product key through the catalogue: the Part's
// default, and the write-all flag, when it has no usable value.
uint32_t ReadMode(core::Setting setting, uint32_t fallback, bool& writeAll) {
  const core::SettingValue<uint32_t> v = core::ReadDword(setting);
  if (!v.present() || v.unreadable) {
    writeAll = true;
    return fallback;
  }
  return v.value;
}

// The registry import file: the lines of "-regfile", written beside the
// name and put in its place once whole (a link at the name is replaced,
// never written through; a folder on the way is never reached through a
// link).
class RegFile {
 public:
  bool Open(const std::string& name) {
    std::string path = name;
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".reg") != 0) path += ".reg";
    const std::filesystem::path host = plat::hostPath(path);
    const int folder = plat::openFolderNoLinks(host.parent_path());
    if (folder < 0) return false;
    out_.emplace(folder, host.filename().string(), 0644);
    ::close(folder);
    return out_->opened();
  }
  void Line(const std::string& text) {
    const std::string line = text.substr(0, 255) + "\r\n";
    if (written_ && !plat::writeAllToFd(out_->fd(), line)) written_ = false;
  }
  void Dword(const char* name, uint32_t value) { Line(plat::format("\"%s\"=dword:%08x", name, value)); }
  void Text(const char* name, const std::u16string& value) {
    std::string escaped;
    for (char c : toUtf8(value)) {
      if (c == '\\' || c == '"') escaped += '\\';
      escaped += c;
    }
    Line(plat::format("\"%s\"=\"%s\"", name, escaped.c_str()));
  }
  // The file under its name; false when it could not be written whole.
  bool Close() { return written_ && out_->commit(); }

 private:
  std::optional<plat::FileReplacement> out_;
  bool written_ = true;
};

uint32_t StrictU32(bool on) { return on ? 1u : 0u; }

}  // namespace

// ---- The application ---------------------------------------------------------

bool CModesetApp::InitInstance(const std::vector<std::string>& words) {
  words_ = words;
  static constexpr struct {
    const char* word;
    uint32_t title;
  } kProducts[] = {{"-zelvaport", str::kTitleZelvaport}, {"-qnmanager", str::kTitleQuenta}, {"-frmmanager", str::kTitleFerrow}};
  if (words_.empty()) return false;
  std::optional<uint32_t> title;
  for (const auto& product : kProducts)
    if (plat::iequals(words_[0], product.word)) title = product.title;
  if (!title) return false;
  auto fail = [](const char* text) {
    ui::messageBox(std::string_view(), text, "MODESET", ui::kMbOk | ui::kMbIconError);
    return false;
  };
  for (size_t i = 1; i < words_.size(); ++i) {
    if (plat::iequals(words_[i], "-tcpmm")) {
      tcpForm = true;
    } else if (plat::iequals(words_[i], "-regfile")) {
      if (i + 1 == words_.size() || plat::iequals(words_[i + 1], "-tcpmm"))
        return fail("ERROR: Reg filename not specified!!!");
      if (toUtf16(words_[i + 1]).size() > kMaxRegFileName) return fail("ERROR: Reg filename too long!!!");
      regFile = &words_[++i];
    } else {
      return fail("ERROR: Bad arg!!!");
    }
  }
  appName = String(*title);
  CModesetDlg dialog(*this);
  dialog.DoModal();
  return false;
}

// ---- The keeping controls ----------------------------------------------------

void CModesetDlgButton::EnableWindow(bool enable) {
  const bool enabled = dialog_.enabled(id_);
  if (!enable && enabled) {
    stored_ = dialog_.checked(id_);
    dialog_.setCheck(id_, false);
  } else if (enable && !enabled) {
    dialog_.setCheck(id_, stored_ != 0);
  }
  dialog_.enable(id_, enable);
}

void CModesetDlgEdit::EnableWindow(bool enable) {
  const bool enabled = dialog_.enabled(id_);
  if (!enable && enabled) {
    stored_ = dialog_.text(id_);
    dialog_.setText(id_, u"");
  } else if (enable && !enabled) {
    dialog_.setText(id_, stored_);
  }
  dialog_.enable(id_, enable);
}

// ---- The dialog --------------------------------------------------------------

CModesetDlg::CModesetDlg(const CModesetApp& app)
    : app_(app),
      dialog_(ModeDialogTemplate()),
      tcpEnable_(dialog_, id::kTcpEnable),
      register_(dialog_, id::kRegister),
      exclude_(dialog_, id::kExclude),
      portEdit_(dialog_, id::kPortEdit),
      hostEdit_(dialog_, id::kHostEdit) {}

int CModesetDlg::DoModal() {
  OnInitDialog();
  return dialog_.runModal([this](int id) { OnCommand(id); });
}

int CModesetDlg::ShowMessage(const std::u16string& text, uint32_t style) {
  const std::u16string shown = plat::osVersion().major >= 6 && !text.empty() ? Reflow(text) : text;
  return ui::messageBox(dialog_.caption(), shown, app_.appName, style);
}

int CModesetDlg::ShowMessageById(uint32_t stringId, uint32_t style) { return ShowMessage(String(stringId), style); }

bool CModesetDlg::OnInitDialog() {
  dialog_.centre();
  dialog_.setCaption(Fill(String(str::kCaption), app_.appName));
  dialog_.setText(id::kSelectMode, Fill(String(str::kSelectMode), app_.appName));
  dialog_.setText(id::kUserModeChange, dialog_.text(id::kUserModeChange) + app_.appName);
  if (app_.tcpForm) {
    labels_[0] = String(str::kLabelPlain);
    labels_[1] = String(str::kLabelBoth);
    labels_[2] = String(str::kLabelOfRemote);
    labels_[3] = String(str::kLabelFromRemote);
    dialog_.limitText(id::kHostEdit, kHostEditLimit);
    dialog_.limitText(id::kPortEdit, kPortEditLimit);
  } else {
    CompactLayout();
  }
  ReadModeSettings();
  const ModeValues& v = read_;
  dialog_.setCheck(id::kSecure, v.secureMgmt != 0);
  dialog_.setCheck(id::kStrictlyLocal, v.localModeOnly && v.procRmReqs == 0);
  dialog_.setCheck(id::kLocalPlus, v.localModeOnly && v.procRmReqs == 1);
  dialog_.setCheck(id::kFullManagement, !v.localModeOnly && v.procRmReqs == 1);
  dialog_.setCheck(id::kManagementHost, !v.localModeOnly && v.procRmReqs == 2);
  dialog_.show(id::kUserModeChange, true);
  dialog_.enable(id::kUserModeChange, true);
  dialog_.setCheck(id::kUserModeChange, v.umms != 0);
  if (app_.tcpForm) {
    if (portRead_ != 0) {
      dialog_.setText(id::kPortEdit, toUtf16(std::to_string(portRead_)));
      dialog_.setCheck(id::kTcpEnable, true);
    }
    if (!hostRead_.empty()) {
      dialog_.setCheck(id::kRegister, true);
      dialog_.setText(id::kHostEdit, hostRead_);
      dialog_.setCheck(id::kExclude, restrictRead_ != 0);
    }
  }
  dialog_.setCheck(id::kReadOnly, v.appro && !(v.localModeOnly && v.procRmReqs == 0));
  UpdateReadOnlyControl();
  UpdateTcpControls();
  return true;
}

void CModesetDlg::OnCommand(int id) {
  switch (id) {
    case id::kSecure:
    case id::kStrictlyLocal:
    case id::kLocalPlus:
    case id::kFullManagement:
    case id::kManagementHost:
      UpdateReadOnlyControl();
      UpdateTcpControls();
      break;
    case id::kReadOnly:
    case id::kRegister:
    case id::kExclude:
    case id::kTcpEnable:
      UpdateTcpControls();
      break;
    case id::kOk:
      OnOK();
      break;
    case ui::kIdCancel:
      OnCancel();
      break;
    default:
      break;
  }
}

void CModesetDlg::OnOK() {
  if (WriteModeSettings()) dialog_.endDialog(ui::kIdOk);
}

void CModesetDlg::UpdateReadOnlyControl() {
  if (dialog_.checked(id::kStrictlyLocal) || dialog_.checked(id::kManagementHost) || dialog_.checked(id::kSecure)) {
    dialog_.setCheck(id::kReadOnly, false);
    dialog_.enable(id::kReadOnly, false);
  } else {
    dialog_.enable(id::kReadOnly, true);
  }
}

uint32_t CModesetDlg::StoredPort() const { return portRead_ != 0 ? portRead_ : core::kDefaultAgentPort; }

void CModesetDlg::UpdateTcpControls() {
  if (!app_.tcpForm) return;
  const std::u16string storedPort = toUtf16(std::to_string(StoredPort()));
  auto portControls = [&](bool enable) {
    dialog_.enable(id::kPortLabel, enable);
    portEdit_.EnableWindow(enable);
    dialog_.enable(id::kPortWarning, enable);
  };
  auto hostControls = [&](bool enable) {
    dialog_.enable(id::kHostGroup, enable);
    dialog_.enable(id::kHostLabel, enable);
    hostEdit_.EnableWindow(enable);
    exclude_.EnableWindow(enable);
  };
  auto tcpGroup = [&](bool enable, const std::u16string& label) {
    dialog_.setText(id::kTcpEnable, label);
    dialog_.enable(id::kTcpGroup, enable);
    tcpEnable_.EnableWindow(enable);
  };
  if (dialog_.checked(id::kStrictlyLocal)) {
    tcpGroup(false, labels_[0]);
    portControls(false);
    register_.EnableWindow(false);
    hostControls(false);
  } else if (dialog_.checked(id::kManagementHost)) {
    tcpGroup(true, labels_[2]);
    dialog_.setCheck(id::kTcpEnable, true);
    const bool wasDisabled = !dialog_.enabled(id::kPortEdit);
    portControls(true);
    if (wasDisabled && dialog_.text(id::kPortEdit).empty()) dialog_.setText(id::kPortEdit, storedPort);
    register_.EnableWindow(false);
    hostControls(false);
  } else if (dialog_.checked(id::kSecure)) {
    tcpGroup(true, labels_[3]);
    const bool tcpOn = dialog_.checked(id::kTcpEnable);
    portControls(tcpOn);
    dialog_.setText(id::kPortEdit, tcpOn ? storedPort : u"");
    register_.EnableWindow(false);
    hostControls(false);
  } else {
    tcpGroup(true, dialog_.checked(id::kLocalPlus) ? labels_[3] : labels_[1]);
    const bool tcpOn = dialog_.checked(id::kTcpEnable);
    portControls(tcpOn);
    if (tcpOn && dialog_.text(id::kPortEdit).empty()) dialog_.setText(id::kPortEdit, storedPort);
    register_.EnableWindow(tcpOn);
    hostControls(dialog_.enabled(id::kRegister) && dialog_.checked(id::kRegister));
  }
}

void CModesetDlg::CompactLayout() {
  for (int hidden : {id::kRegister, id::kExclude, id::kHostLabel, id::kHostEdit, id::kTcpGroup, id::kHostGroup,
                     id::kManagementHost, id::kManagementHostText, id::kTcpEnable, id::kPortLabel, id::kPortEdit,
                     id::kPortWarning})
    dialog_.show(hidden, false);
  ui::Rect group = dialog_.rect(id::kModeGroup);
  group.bottom = dialog_.rect(id::kManagementHost).bottom;
  dialog_.move(id::kModeGroup, group);
  auto moveTo = [&](int control, int left, int top) {
    const ui::Rect r = dialog_.rect(control);
    dialog_.move(control, {left, top, left + r.width(), top + r.height()});
  };
  moveTo(id::kReadOnly, dialog_.rect(id::kMarkerReadOnly).left, dialog_.rect(id::kMarkerReadOnly).top);
  moveTo(id::kUserModeChange, dialog_.rect(id::kMarkerUserModeChange).left, dialog_.rect(id::kMarkerUserModeChange).top);
  const ui::Rect marker = dialog_.rect(id::kMarkerOk);
  moveTo(id::kOk, marker.right - dialog_.rect(id::kOk).width(), marker.top);
  ui::Rect window = dialog_.windowRect();
  window.right = window.left + dialog_.rect(id::kTcpGroup).left + 4;
  window.bottom += 4;
  dialog_.moveWindow(window);
}

void CModesetDlg::ReadModeSettings() {
  writeAll_ = false;
  read_.secureMgmt = StrictU32(ReadMode(core::Setting::SecureManagement, 0, writeAll_) != 0);
  read_.localModeOnly = StrictU32(ReadMode(core::Setting::LocalModeOnly, 1, writeAll_) != 0);
  read_.procRmReqs = ReadMode(core::Setting::RemoteRequestMode, 1, writeAll_);
  read_.umms = StrictU32(ReadMode(core::Setting::UserModeChange, 1, writeAll_) != 0);
  read_.appro = StrictU32(ReadMode(core::Setting::ReadOnly, 0, writeAll_) != 0);
  if (!app_.tcpForm) return;
  // The TCP/IP values keep their defaults when unread, without writing all.
  if (const core::SettingValue<std::string> host = core::ReadText(core::Setting::MgmtHost); host.stored()) {
    hostRead_ = toUtf16(host.value).substr(0, kHostCapacity - 1);
    const core::SettingValue<uint32_t> restrict = core::ReadDword(core::Setting::RestrictMgmtHost);
    restrictRead_ = restrict.present() ? StrictU32(restrict.value != 0) : 0;
  }
  portRead_ = core::ReadDword(core::Setting::AgentPort).value;
  newPort_ = portRead_;
}

ModeValues CModesetDlg::NewValues() const {
  ModeValues v;
  const bool strict = dialog_.checked(id::kStrictlyLocal);
  const bool secure = dialog_.checked(id::kSecure);
  const bool plus = dialog_.checked(id::kLocalPlus);
  v.secureMgmt = StrictU32(secure);
  v.localModeOnly = StrictU32(strict || plus);
  v.procRmReqs = strict || secure ? 0 : (plus || dialog_.checked(id::kFullManagement)) ? 1 : 2;
  v.umms = StrictU32(dialog_.checked(id::kUserModeChange));
  v.appro = StrictU32(dialog_.checked(id::kReadOnly));
  return v;
}

bool CModesetDlg::ParsePort() {
  const std::string text = toUtf8(dialog_.text(id::kPortEdit).substr(0, kPortReadLimit));
  // An unsigned decimal number as the C library reads one: blanks and a
  // sign before the digits, a minus wrapping around.
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  const unsigned long long number = std::strtoull(begin, &end, 10);
  if (*end != '\0') {
    ShowMessageById(str::kPortNotNumber, kWarning);
    return false;
  }
  if (number < kLowestPort || number > kHighestPort || errno == ERANGE) {
    ShowMessageById(str::kPortOutOfRange, kWarning);
    return false;
  }
  if (number != core::kDefaultAgentPort && number < kIanaReservedBelow &&
      ShowMessageById(str::kPortReserved, kWarning | ui::kMbYesNo) != ui::kIdYes)
    return false;
  newPort_ = static_cast<uint32_t>(number);
  return true;
}

bool CModesetDlg::ValidateHost() {
  std::u16string host = dialog_.text(id::kHostEdit).substr(0, kHostCapacity - 1);
  if (host.empty()) {
    ShowMessageById(str::kHostBlank, kWarning);
    return false;
  }
  // A character no host name or address holds would change the meaning of
  // the import file and of the agent's registration: no host at all.
  if (!HostCharactersValid(host)) {
    ShowMessageById(str::kHostInvalid, kWarning);
    return false;
  }
  host = NormalizedIPv6(host);
  if (plat::iequals(toUtf8(host), toUtf8(hostRead_))) {
    newHost_ = hostRead_;
  } else {
    if (IsHostResolvable(host.c_str())) {
      if (IsLocalHost(host.c_str())) {
        ShowMessageById(str::kHostIsLocal, kWarning);
        return false;
      }
    } else if (IsAddressLike(host)) {
      ShowMessageById(str::kHostInvalid, kWarning);
      return false;
    } else if (ShowMessageById(str::kHostNotFound, ui::kMbIconQuestion | ui::kMbYesNo) != ui::kIdYes) {
      return false;
    }
    newHost_ = host;
    hostChanged_ = true;
  }
  if (dialog_.checked(id::kExclude) != (restrictRead_ != 0)) hostChanged_ = true;
  return true;
}

bool CModesetDlg::ValidateTcpSettings() {
  hostChanged_ = false;
  newHost_.clear();
  if (!dialog_.checked(id::kTcpEnable)) {
    newPort_ = 0;
    if (!hostRead_.empty() || dialog_.checked(id::kExclude) != (restrictRead_ != 0)) hostChanged_ = true;
    return true;
  }
  if (!ParsePort()) return false;
  if (dialog_.enabled(id::kRegister) && dialog_.checked(id::kRegister)) return ValidateHost();
  if (!hostRead_.empty()) hostChanged_ = true;
  return true;
}

bool CModesetDlg::WriteModeSettings() {
  const ModeValues now = NewValues();
  if (app_.tcpForm && !ValidateTcpSettings()) return false;
  const bool portChanged = app_.tcpForm && newPort_ != portRead_;
  if (!writeAll_ && !hostChanged_ && now == read_ && !portChanged) return true;

  bool all = writeAll_;
  RegFile file;
  reg::Key key;
  if (app_.regFile) {
    if (!file.Open(*app_.regFile)) {
      ShowMessageById(str::kSettingsNotSaved, kWarning);
      return false;
    }
    file.Line("Windows Registry Editor Version 5.00");
    file.Line("");
    file.Line(plat::format("[HKEY_LOCAL_MACHINE\\%s]", plat::kProductKey));
    all = true;
  } else if (reg::createKey(reg::Hive::LocalMachine, plat::kProductKey, reg::kAllAccess, key) != plat::err::kSuccess) {
    ShowMessageById(str::kRegistryNotOpened, kWarning);
    return false;
  }
  auto writeDword = [&](const char* name, uint32_t value, uint32_t failedText) {
    if (app_.regFile) {
      file.Dword(name, value);
      return;
    }
    if (reg::setValue(key, name, reg::kDword, &value, sizeof value) != plat::err::kSuccess)
      ShowMessageById(failedText, kWarning);
  };
  struct Row {
    const char* name;
    uint32_t ModeValues::*field;
    uint32_t failedOn, failedOff;
  };
  // No text of its own tells of a failed "SecureMgmt": the general one does.
  static constexpr Row kRows[] = {
      {"SecureMgmt", &ModeValues::secureMgmt, str::kSettingsNotSaved, str::kSettingsNotSaved},
      {"LocalModeOnly", &ModeValues::localModeOnly, str::kLocalOnFailed, str::kLocalOffFailed},
      {"ProcRmReqs", &ModeValues::procRmReqs, str::kRemoteOnFailed, str::kRemoteOffFailed},
      {"umms", &ModeValues::umms, str::kUmmsOnFailed, str::kUmmsOffFailed},
      {"Appro", &ModeValues::appro, str::kReadOnlyOnFailed, str::kReadOnlyOffFailed},
  };
  for (const Row& row : kRows) {
    const uint32_t value = now.*row.field;
    // "ProcRmReqs" warns of remote requests on only for 1.
    const uint32_t on = row.field == &ModeValues::procRmReqs ? (value == 1) : value;
    if (all || value != read_.*row.field) writeDword(row.name, value, on ? row.failedOn : row.failedOff);
  }
  if (app_.tcpForm) {
    if (all || portChanged) writeDword("IpPort", newPort_, str::kPortWriteFailed);
    if (all || hostChanged_) {
      const uint32_t restrict = StrictU32(dialog_.checked(id::kExclude) && !newHost_.empty());
      if (app_.regFile) {
        file.Text("MgmtHost", newHost_);
      } else if (reg::setValueW(key, u"MgmtHost", reg::kSz, newHost_.data(),
                                static_cast<uint32_t>(newHost_.size() * sizeof(char16_t))) != plat::err::kSuccess) {
        ShowMessageById(str::kHostWriteFailed, kWarning);
      }
      writeDword("RestrictMH", restrict, str::kRestrictWriteFailed);
    }
  }
  if (app_.regFile && !file.Close()) {
    ShowMessageById(str::kSettingsNotSaved, kWarning);
    return false;
  }
  return true;
}

int ModesetMain(const std::vector<std::string>& words) {
  CModesetApp app;
  app.InitInstance(words);
  // A script out of step with the dialog ended it before anything was written.
  if (const std::optional<std::string> fault = ui::scriptFault()) {
    std::fprintf(stderr, "Modeset: %s; nothing was written\n", fault->c_str());
    return 1;
  }
  return 0;
}

}  // namespace modeset
