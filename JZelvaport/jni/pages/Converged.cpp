#include "pages/Converged.h"

#include <algorithm>

namespace jnibridge {

uint32_t ListBitmap(Call& call, jintArray list) {
  call.Need(list);
  JNIEnv* env = call.env();
  const jsize n = std::min<jsize>(env->GetArrayLength(list), 8);
  jint values[8] = {};
  env->GetIntArrayRegion(list, 0, n, values);
  call.Check();
  uint32_t bitmap = 0;
  for (jsize p = 0; p < n; ++p)
    if (values[p] != 0) bitmap |= 1u << p;
  return bitmap;
}

}  // namespace jnibridge
