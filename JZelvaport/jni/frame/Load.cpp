// Loading and unloading the bridge, and its debug switch. The library is
// started once per load; the VM gets JNI 1.8 whatever the start answered
// (a front end learns of a failed start from the operations themselves).
#include <jni.h>

#include "frame/Frame.h"
#include "mgmtcore/rm_api.h"

extern "C" {

JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM*, void*) {
  (void)RM_InitLib();
  return JNI_VERSION_1_8;
}

JNIEXPORT void JNICALL JNI_OnUnload(JavaVM*, void*) { (void)RM_ExitLib(); }

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniSetJniDebugMode(JNIEnv*, jobject, jint mode) {
  jnibridge::SetDebug(mode);
  return 0;
}

}  // extern "C"
