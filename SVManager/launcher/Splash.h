// The splash window: a modeless dialog on a thread of its own, shown while
// the front end starts and closed by the first box or when main returns.
#pragma once

#include "plat/dialog.h"

namespace svm {

inline constexpr int kSplashDialog = 104;
inline constexpr int kSplashNotice = 1004;
inline constexpr int kSplashVersion = 1005;
inline constexpr int kSplashLoading = 1014;
inline constexpr int kSplashProgress = 1001;
inline constexpr int kSplashAboveCentre = 16;

const plat::ui::DialogTemplate& SplashTemplate();
// Starts the splash thread; returns once its window is shown.
void StartSplash();
// Ends the splash thread (waiting up to 10 s); later closes do nothing.
void CloseSplash();
// Whether the splash window is there now.
bool SplashShown();

}  // namespace svm
