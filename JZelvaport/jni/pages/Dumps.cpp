// The dump page: start a dump or an EFD dump of an adapter, delete its dump
// files, the dump folder and the retention count, and the dump files of a
// host: their names, and copies of them into this host's dump folder.
#include <jni.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "frame/Frame.h"
#include "mgmtcore/rm_api.h"
#include "pages/StorageSupport.h"

namespace {

using jnibridge::Args;
using jnibridge::Call;

constexpr size_t kFolderRoom = 256;
constexpr size_t kFailedRoom = 1024;
constexpr uint32_t kFirstNames = 4;
// JniGetDumpFiles' answer when a copy failed (not a management status).
constexpr jint kSomeCopiesFailed = -2;
// What JniGetDumpFileNames answers when its list cannot be allocated.
constexpr uint32_t kNoNameList = 1;

// A lookup that prints what it misses, always.
jclass NamedClass(Call& call, const char* name, const char* message) {
  try {
    return call.FindClass(name);
  } catch (const jnibridge::Fail&) {
    std::printf("%s", message);
    std::fflush(stdout);
    throw;
  }
}
jmethodID NamedMethod(Call& call, jclass cls, const char* name, const char* signature, const char* message) {
  try {
    return call.Method(cls, name, signature);
  } catch (const jnibridge::Fail&) {
    if (message != nullptr) {
      std::printf("%s", message);
      std::fflush(stdout);
    }
    throw;
  }
}

std::vector<uint8_t> NameList(uint64_t names, const char* message) {
  try {
    return jnibridge::CountedBuffer(8, names, RM_DUMP_NAME_BYTES, kNoNameList);
  } catch (const jnibridge::Fail&) {
    std::printf("%s", message);
    std::fflush(stdout);
    throw;
  }
}

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniGenerateDump(JNIEnv* env, jobject, jobject host, jobject port) {
  return jnibridge::Run(env, JNI_FALSE, " JNI: Java_MgmtcoreJni_JniGenerateDump()\n", [&](Call& call) -> jint {
    const jnibridge::Addresses a = jnibridge::LookUpAndReadAddresses(call, host, port);
    return static_cast<jint>(RM_GenerateDump(a.host, a.port));
  });
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniGenerateEfdDump(JNIEnv* env, jobject, jobject host, jobject mac,
                                                            jint kind) {
  return jnibridge::Run(env, JNI_FALSE, " JNI: Java_MgmtcoreJni_JniGenerateEfdDump()\n", [&](Call& call) -> jint {
    jclass wwn = call.FindClass("Wwn");
    jmethodID getWwnByte = call.Method(wwn, "getWwnByte", "(I)B");
    jclass macClass = call.FindClass("Mac");
    jmethodID getMacByte = call.Method(macClass, "getMacByte", "(I)B");
    const RM_HostAddr h = call.Host(host, getWwnByte);
    const HBA_WWN function = call.Wwn(mac, getMacByte);
    return static_cast<jint>(RM_GenerateEfdDump(h, function, kind, 0));
  });
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniDeleteDumpFiles(JNIEnv* env, jobject, jobject host, jobject port) {
  return jnibridge::Run(env, JNI_FALSE, " JNI: Java_MgmtcoreJni_JniDeleteDumpFiles()\n", [&](Call& call) -> jint {
    const jnibridge::Addresses a = jnibridge::LookUpAndReadAddresses(call, host, port);
    return static_cast<jint>(RM_DeleteDumpFiles(a.host, a.port));
  });
}

JNIEXPORT jstring JNICALL Java_MgmtcoreJni_JniGetDumpDirectory(JNIEnv* env, jobject, jobject host, jobject port) {
  Call call(env);
  std::string folder;
  try {
    const jnibridge::Addresses a = jnibridge::LookUpAndReadAddresses(call, host, port);
    char text[kFolderRoom] = {};
    const uint32_t status = RM_GetDumpDirectoryA(a.host, a.port, text, sizeof text);
    folder = status == kStatusDumpFolderNotSet ? std::string("<Not Configured>")
                                               : std::string(text, strnlen(text, sizeof text));
  } catch (const jnibridge::Fail&) {
    env->ExceptionClear();
    folder.clear();
  }
  try {
    return call.Text(folder);
  } catch (const jnibridge::Fail&) {
    return nullptr;
  }
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniChangeCIMDumpDirectory(JNIEnv* env, jobject, jobject host, jobject port,
                                                                   jstring folderArg) {
  return jnibridge::Run(env, JNI_FALSE, nullptr, [&](Call& call) -> jint {
    jclass wwn = call.FindClass("Wwn");
    jmethodID getWwnByte = call.Method(wwn, "getWwnByte", "(I)B");
    call.Check(true);
    const jnibridge::Addresses a = jnibridge::ReadAddresses(call, getWwnByte, host, port);
    const std::string folder = jnibridge::FixedText(call, folderArg, kFolderRoom);
    const uint32_t status = RM_SetDumpDirectory(a.host, a.port, folder.c_str());
    if (env->ExceptionCheck()) {
      env->ExceptionClear();
      return static_cast<jint>(kStatusJniObjectAlloc);
    }
    return static_cast<jint>(status);
  });
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniSetDumpRetentionCount(JNIEnv* env, jobject, jobject host, jobject port,
                                                                  jint count) {
  return jnibridge::Run(env, JNI_FALSE, " JNI: Java_MgmtcoreJni_JniSetDumpFileRetentionCount()\n",
                        [&](Call& call) -> jint {
                          const jnibridge::Addresses a = jnibridge::LookUpAndReadAddresses(call, host, port);
                          return static_cast<jint>(RM_SetDumpRetentionCount(a.host, a.port, count));
                        });
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniGetDumpRetentionCount(JNIEnv* env, jobject, jobject host, jobject port,
                                                                  jobject countArg) {
  return jnibridge::Run(env, JNI_FALSE, " JNI: Java_MgmtcoreJni_JniGetDumpRetentionCount()\n",
                        [&](Call& call) -> jint {
                          jclass wwn = call.FindClass("Wwn");
                          jclass genericInt = call.FindClass("GenericInt");
                          jmethodID setValue = call.Method(genericInt, "setValue", "(I)V");
                          jmethodID getWwnByte = call.Method(wwn, "getWwnByte", "(I)B");
                          const jnibridge::Addresses a = jnibridge::ReadAddresses(call, getWwnByte, host, port);
                          call.Need(countArg);
                          uint32_t count = 0;
                          const uint32_t status = RM_GetDumpRetentionCount(a.host, a.port, &count);
                          if (status == 0) call.Void(countArg, setValue, Args().i(static_cast<int32_t>(count)));
                          return static_cast<jint>(status);
                        });
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniGetDumpFileNames(JNIEnv* env, jobject, jobject host, jobject port,
                                                             jobject names) {
  return jnibridge::Run(env, JNI_FALSE, nullptr, [&](Call& call) -> jint {
    jclass wwn = call.FindClass("Wwn");
    jmethodID getWwnByte = call.Method(wwn, "getWwnByte", "(I)B");
    jclass arrayList = call.FindClass("java/util/ArrayList");
    jmethodID add = call.Method(arrayList, "add", "(Ljava/lang/Object;)Z");
    const jnibridge::Addresses a = jnibridge::ReadAddresses(call, getWwnByte, host, port);
    call.Need(names);

    std::vector<uint8_t> list = NameList(kFirstNames, "\nERROR:  Unable to allocate buffer\n");
    jnibridge::StoreU32(list, 0, kFirstNames);
    uint32_t status = RM_GetDumpFileNames(a.host, a.port, reinterpret_cast<RM_DumpFileList*>(list.data()));
    if (status == kStatusInsufficientBuffer) {
      const uint32_t needed = jnibridge::LoadU32(list, 0);
      list = NameList(needed, "\nERROR: PORTCMD_GetDumpFileNames: Unable to allocate buffer\n");
      jnibridge::StoreU32(list, 0, needed);
      status = RM_GetDumpFileNames(a.host, a.port, reinterpret_cast<RM_DumpFileList*>(list.data()));
      if (status != 0) {
        std::printf("\nERROR: GetDumpFileNames: RM_GetDumpFileNames call failed (%d)\n", static_cast<int>(status));
        std::fflush(stdout);
      }
    }
    if (status != 0) return static_cast<jint>(status);
    const uint64_t count = std::min<uint64_t>(jnibridge::LoadU32(list, 0),
                                              jnibridge::EntriesHeld(list, 8, RM_DUMP_NAME_BYTES));
    for (uint64_t i = 0; i < count; ++i) {
      const auto* name = reinterpret_cast<const char*>(list.data() + 8 + i * RM_DUMP_NAME_BYTES);
      jstring text = call.Text(std::string_view(name, RM_DUMP_NAME_BYTES));
      jnibridge::BoolA(call, names, add, Args().obj(text));
      call.Drop(text);
    }
    return 0;
  });
}

JNIEXPORT jint JNICALL Java_MgmtcoreJni_JniGetDumpFiles(JNIEnv* env, jobject, jobject host, jobject port,
                                                         jobject names, jint count, jobject failed) {
  return jnibridge::Run(env, JNI_FALSE, nullptr, [&](Call& call) -> jint {
    jclass integer = NamedClass(call, "java/lang/Integer", " unable to find integer class ");
    jclass buffer = NamedClass(call, "java/lang/StringBuffer", " unable to find StringBuffer class ");
    jmethodID append = NamedMethod(call, buffer, "append", "(Ljava/lang/String;)Ljava/lang/StringBuffer;",
                                   " unable to find append method");
    NamedMethod(call, integer, "intValue", "()I", " unable to find intValue method ");
    jclass wwn = NamedClass(call, "Wwn", " unable to find WWN class ");
    jmethodID getWwnByte = NamedMethod(call, wwn, "getWwnByte", "(I)B", " unable to find getWwnByte method ");
    jclass arrayList = call.FindClass("java/util/ArrayList");
    jmethodID get = call.Method(arrayList, "get", "(I)Ljava/lang/Object;");
    jmethodID size = call.Method(arrayList, "size", "()I");
    const jnibridge::Addresses a = jnibridge::ReadAddresses(call, getWwnByte, host, port);

    // At most the entries the list has.
    const jint fetch = count > 0 ? std::min(count, call.Int(names, size)) : 0;
    // Every name is a string before any file is asked for: an entry of
    // another class has no characters to take (as a null one has none).
    jclass string = call.FindClass("java/lang/String");
    for (jint i = 0; i < fetch; ++i) {
      jobject entry = env->CallObjectMethod(names, get, i);
      call.Check();
      if (entry != nullptr && env->IsInstanceOf(entry, string) != JNI_TRUE) {
        std::printf(" unable to get Object val ");
        std::fflush(stdout);
        return static_cast<jint>(kStatusJniObjectAlloc);
      }
      if (entry != nullptr) call.Drop(entry);
    }
    std::string failures;
    bool anyFailed = false;
    for (jint i = 0; i < fetch; ++i) {
      call.Need(names, get);
      jobject entry = env->CallObjectMethod(names, get, i);
      call.Check();
      if (entry == nullptr) {
        std::printf(" unable to get Object val ");
        std::fflush(stdout);
        return static_cast<jint>(kStatusJniObjectAlloc);
      }
      std::string name;
      {
        try {
          jnibridge::Utf8Chars chars(call, static_cast<jstring>(entry));
          name = chars.view();
        } catch (const jnibridge::Fail&) {
          std::printf(" unable to get file Chars ");
          std::fflush(stdout);
          throw;
        }
      }
      if (RM_GetDumpFile(a.host, a.port, name.c_str()) != 0) {
        jnibridge::Trace(" Error transferring file :%s  ", name.c_str());
        std::fflush(stdout);
        anyFailed = true;
        // The text keeps whole names only.
        if (failures.size() + name.size() + 1 < kFailedRoom) failures += name + "\n";
      }
      if (env->ExceptionCheck()) {
        std::printf(" exception in releasing the UTF string ");
        std::fflush(stdout);
        env->ExceptionClear();
      }
      call.Drop(entry);
    }
    if (!failures.empty() && failed != nullptr) {
      jstring text = call.Text(failures);
      jobject same = env->CallObjectMethod(failed, append, text);
      if (env->ExceptionCheck()) {
        std::printf(" exception in environment , string buffer append method");
        std::fflush(stdout);
        env->ExceptionClear();
      }
      if (same != nullptr) call.Drop(same);
    }
    return anyFailed ? kSomeCopiesFailed : 0;
  });
}

}  // extern "C"
