// Hidden windows and per-thread message queues: what a service needs of the
// window manager to receive device-change broadcasts (plat/devnotify.h).
//
// A thread gets its message queue on its first call of a message function
// (getMessage, peekMessage, createWindow). Posted messages wait in the
// queue until getMessage takes them; a message sent from another thread
// (sendMessage) is run by the window's thread inside its getMessage or
// peekMessage, and the sender waits for the result, as on Windows. Windows
// are never shown; they exist to own a window procedure.
#pragma once
#include <cstdint>
#include <string_view>

#include "plat/types.h"

namespace plat::win {

struct WindowObject;
using Window = WindowObject*;

inline constexpr uint32_t kWmQuit = 0x0012;
inline constexpr uint32_t kWmDeviceChange = 0x0219;
inline constexpr uint32_t kWmUser = 0x0400;

// Win32 codes of the calls below.
inline constexpr Status kErrClassAlreadyExists = 1410;
inline constexpr Status kErrClassDoesNotExist = 1411;
inline constexpr Status kErrClassHasWindows = 1412;
inline constexpr Status kErrInvalidWindowHandle = 1400;
inline constexpr Status kErrInvalidThreadId = 1444;

using WindowProc = intptr_t (*)(Window window, uint32_t message, uintptr_t wParam, intptr_t lParam);

struct Message {
  Window window = nullptr;  // null for a thread message
  uint32_t message = 0;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
};

// A window class of this process. False with kErrClassAlreadyExists, or
// kInvalidParameter for an empty name or a null procedure.
bool registerClass(std::string_view name, WindowProc proc);
// False with kErrClassDoesNotExist, or kErrClassHasWindows while windows of
// the class exist.
bool unregisterClass(std::string_view name);

// A hidden window owned by the calling thread; null with
// kErrClassDoesNotExist. Any thread may destroy it; messages still sent to
// it then return 0 to their senders.
Window createWindow(std::string_view className);
bool destroyWindow(Window window);
bool isWindow(Window window);
// The id of the thread that owns the window, 0 when it is no window.
uint32_t windowThreadId(Window window);
// Every window of this process.
uint32_t windowCount();

// The default handling: 0 for every message (TRUE for WM_DEVICECHANGE, so
// a query-remove is granted).
intptr_t defWindowProc(Window window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Queue a message for a thread (kErrInvalidThreadId while the thread has no
// queue) or a window's thread.
bool postThreadMessage(uint32_t threadId, uint32_t message, uintptr_t wParam, intptr_t lParam);
bool postMessage(Window window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// WM_QUIT with the exit code, for the calling thread.
void postQuitMessage(int exitCode);

// Wait for the next posted message, running sent messages meanwhile. 1 for
// a message, 0 for WM_QUIT (out holds it), -1 on failure.
int getMessage(Message& out);
// Run sent messages and take a posted one if there is any; false when none.
bool peekMessage(Message& out);
// Call the window procedure of the message's window (0 for thread messages).
intptr_t dispatchMessage(const Message& message);
// Run the window procedure on the window's thread and return its result:
// directly when called on that thread, else through its queue, waiting
// without a time limit. 0 when the window goes or is no window.
intptr_t sendMessage(Window window, uint32_t message, uintptr_t wParam, intptr_t lParam);

}  // namespace plat::win
