#include "launcher/Splash.h"

#include <mutex>

#include "plat/handles.h"
#include "plat/text.h"
#include "plat/version.h"
#include "plat/window.h"

namespace svm {

namespace {

namespace ui = plat::ui;
namespace win = plat::win;
using ui::ControlTemplate;
using ui::Kind;

constexpr ControlTemplate kControls[] = {
    {-1, Kind::Picture, u"", {15, 17, 369, 119}},
    {kSplashNotice, Kind::Static, u"", {16, 159, 366, 30}},
    {kSplashVersion, Kind::Static, u"Version:", {17, 193, 328, 12}},
    {kSplashLoading, Kind::Static, u"Loading SVManager...", {17, 217, 142, 11}},
    {kSplashProgress, Kind::Progress, u"", {17, 230, 364, 11}},
};
constexpr ui::DialogTemplate kTemplate{kSplashDialog, u"", 404, 250, kControls};

constexpr const char16_t* kLegalNotice =
    u"Copyright \u00a9 Korvat. All rights reserved. This program is protected by copyright law and "
    u"international treaties.";
constexpr const char* kDialogClass = "#32770";
constexpr uint32_t kCloseWaitMs = 10000;

struct SplashState {
  std::mutex mu;
  plat::Handle thread = plat::kNullHandle;
  win::Window window = nullptr;
  plat::Handle ready = plat::kNullHandle;
};

SplashState& splash() {
  static SplashState s;
  return s;
}

uint32_t SplashThread() {
  SplashState& s = splash();
  win::registerClass(kDialogClass, win::defWindowProc);  // once per process; a second time fails harmlessly
  ui::Dialog dialog(kTemplate);
  win::Window window = win::createWindow(kDialogClass);
  if (!window) {
    plat::setEvent(s.ready);
    return 0;
  }
  dialog.setCaption(u"Solvanta\u2122 Manager");
  dialog.setText(kSplashNotice, kLegalNotice);
  const plat::FileVersion v = plat::buildVersion();
  dialog.setText(kSplashVersion, plat::toUtf16(plat::format("Version: %d.%d.%d.%d", v[0], v[1], v[2], v[3])));
  // Centred on the desktop and a little above.
  const int w = dialog.windowRect().width(), h = dialog.windowRect().height();
  const int x = ui::kScreenWidth / 2 - w / 2;
  const int y = ui::kScreenHeight / 2 - h / 2 - kSplashAboveCentre;
  dialog.moveWindow({x, y, x + w, y + h});
  dialog.journalShown();
  {
    std::lock_guard lock(s.mu);
    s.window = window;
  }
  plat::setEvent(s.ready);
  win::Message message;
  while (win::getMessage(message) > 0) win::dispatchMessage(message);
  {
    std::lock_guard lock(s.mu);
    s.window = nullptr;
  }
  dialog.journalClosed();
  win::destroyWindow(window);
  return 0;
}

}  // namespace

const ui::DialogTemplate& SplashTemplate() { return kTemplate; }

void StartSplash() {
  SplashState& s = splash();
  s.ready = plat::createEvent("", true, false);
  s.thread = plat::createThread(SplashThread);
  // The window is there before anyone can close it, so none outlives a close.
  if (s.thread) plat::waitForSingleObject(s.ready, plat::kInfinite);
  plat::closeHandle(s.ready);
  s.ready = plat::kNullHandle;
}

void CloseSplash() {
  SplashState& s = splash();
  if (!s.thread) return;
  {
    std::lock_guard lock(s.mu);
    if (s.window) win::postMessage(s.window, win::kWmQuit, 0, 0);
  }
  plat::waitForSingleObject(s.thread, kCloseWaitMs);
  plat::closeHandle(s.thread);
  s.thread = plat::kNullHandle;
}

bool SplashShown() {
  SplashState& s = splash();
  std::lock_guard lock(s.mu);
  return s.window != nullptr;
}

}  // namespace svm
