#include "launcher/Launcher.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <jni.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include <openssl/evp.h>

#include "base/Settings.h"
#include "launcher/Splash.h"
#include "plat/filelock.h"
#include "plat/filewrite.h"
#include "plat/findfiles.h"
#include "plat/handles.h"
#include "plat/msgbox.h"
#include "plat/paths.h"
#include "plat/regularfile.h"
#include "plat/text.h"

namespace svm {

namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxMessage = 2000;
constexpr size_t kMaxMisquote = 256;
constexpr size_t kMaxInstallFolder = 768;
constexpr size_t kMaxArchivePath = 1024;
constexpr jint kJniVersion = 0x10008;
constexpr const char* kNoMainClass = "ERROR: Unable to find main class to start application.";

std::string Filled(const char* pattern, const std::string& value, size_t limit = kMaxMessage) {
  std::string text = pattern;
  for (size_t at; (at = text.find("%s")) != std::string::npos;) text.replace(at, 2, value);
  if (text.size() >= limit) text.resize(limit - 1);
  return text;
}

// The SHA-256 of a file's bytes; false when it cannot be read.
bool FileSha256(const fs::path& file, uint8_t out[32], size_t& size) {
  std::unique_ptr<FILE, int (*)(FILE*)> in(plat::openRegularStream(file, "rb"), std::fclose);
  if (!in) return false;
  std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return false;
  size = 0;
  uint8_t buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in.get())) > 0;) {
    EVP_DigestUpdate(ctx.get(), buffer, n);
    size += n;
  }
  unsigned int length = 0;
  return !std::ferror(in.get()) && EVP_DigestFinal_ex(ctx.get(), out, &length) == 1 && length == 32;
}

bool SameAsStamp(const fs::path& file, const Archive* archive) {
  if (!archive || !archive->data || archive->size == 0) return false;
  uint8_t digest[32];
  size_t size = 0;
  return FileSha256(file, digest, size) && size == archive->size && std::memcmp(digest, archive->sha256, 32) == 0;
}

// A new file beside 'path' under a name no one has: "<path>.<pid>.<n>".
int CreateFresh(std::string& path) {
  for (unsigned n = 0; n < 1000; ++n) {
    const std::string candidate = plat::format("%s.%d.%u", path.c_str(), static_cast<int>(::getpid()), n);
    int fd = ::open(plat::hostPath(candidate).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd >= 0 || errno != EEXIST) {
      if (fd >= 0) path = candidate;
      return fd;
    }
  }
  return -1;
}

// The program file's folder: the path cut at its last separator.
std::string ArchivePath(const std::string& programFile) {
  std::string folder;
  if (programFile.size() > 4) {
    const size_t cut = programFile.find_last_of("\\/");
    if (cut != std::string::npos) folder = programFile.substr(0, cut);
  }
  const char separator = folder.find('\\') != std::string::npos || folder.empty() ? '\\' : '/';
  std::string path = folder + separator + kArchiveName;
  if (path.size() >= kMaxArchivePath) path.resize(kMaxArchivePath - 1);
  return path;
}

bool FileExists(const std::string& hostPath) {
  std::error_code ec;
  return fs::exists(hostPath, ec);
}

}  // namespace

void ShowLauncherMessage(const std::string& text) {
  plat::ui::messageBox(std::string_view(), text, kTitle, plat::ui::kMbOk | plat::ui::kMbIconError | plat::ui::kMbSetForeground);
  CloseSplash();
}

bool SplitCommandLine(const std::string& line, std::vector<std::string>& words) {
  words.clear();
  size_t i = 0;
  while (words.size() < kMaxWords) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    if (line[i] == '"') {
      const size_t close = line.find('"', i + 1);
      if (close == std::string::npos) {
        ShowLauncherMessage(Filled("ERROR: misquoted argument in command line - (%s)", line.substr(i), kMaxMisquote));
        return false;
      }
      words.push_back(line.substr(i + 1, close - i - 1));
      i = close + 1;  // what follows the quote begins the next word
      continue;
    }
    const size_t end = line.find_first_of(" \t", i);
    words.push_back(line.substr(i, end == std::string::npos ? std::string::npos : end - i));
    i = end == std::string::npos ? line.size() : end + 1;
  }
  return true;
}

std::string JvmLibraryFile(const std::string& binFolder) {
  std::string home = binFolder;
  while (!home.empty() && home.back() == '\\') home.pop_back();
  if (const size_t cut = home.find_last_of('\\'); cut != std::string::npos) home.resize(cut);  // drop "bin"
  return (plat::hostPath(home) / "lib" / "server" / "libjvm.so").string();
}

int FindJvm(void** module) {
  *module = nullptr;
  const core::SettingValue<std::string> install = core::ReadText(core::Setting::InstallFolder);
  if (!install.stored() || install.value.size() >= kMaxInstallFolder) {
    ShowLauncherMessage(Filled("ERROR: Unable to determine %s\ninstallation directory. Please re-install the application.", kTitle));
    return kExitNoInstallFolder;
  }
  std::string bin = install.value + "JRE\\" + "bin\\";
  std::string library = JvmLibraryFile(bin);
  if (!FileExists(library)) {
    const core::SettingValue<std::string> version = core::ReadText(core::Setting::JavaCurrentVersion);
    if (version.stored() && !version.value.empty()) {
      const core::SettingValue<std::string> home = core::ReadText(core::Setting::JavaHome, version.value);
      if (home.stored()) {
        bin = home.value + "\\" + "bin\\";
        library = JvmLibraryFile(bin);
      }
    }
  }
  // The VM library brings its own C run-time: no other library is loaded first.
  *module = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!*module) {
    ShowLauncherMessage(Filled("There is no JRE installed on this host to run %s.\nPlease re-install the application.", kTitle));
    return kExitNoJre;
  }
  return 0;
}

int ExtractJar(std::string& path, const Archive* archive) {
  const fs::path host = plat::hostPath(path);
  int fd = -1;
  // The archive is a regular file of the install folder: whatever else
  // stands at its name (a pipe, a link) is neither waited on nor written
  // through, and the program does not start.
  if (int old = plat::openRegularFile(host, O_RDONLY); old >= 0) {
    ::close(old);
    plat::setReadOnlyFile(path, false);
    if (plat::deleteFileUnlessInUse(host.string()) != plat::err::kSuccess) {
      // A copy held by a running front end: used only when it is this
      // program's own archive; anything else never runs.
      if (SameAsStamp(host, archive)) return kExtractKept;
      fd = CreateFresh(path);
      if (fd < 0) {
        ShowLauncherMessage("ERROR: Unable to load application (1).");
        return kExtractNotCreated;
      }
    }
  }
  if (fd < 0) fd = plat::openRegularFile(host, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    ShowLauncherMessage("ERROR: Unable to load application (1).");
    return kExtractNotCreated;
  }
  std::unique_ptr<FILE, int (*)(FILE*)> file(::fdopen(fd, "wb"), std::fclose);
  if (!file) {
    ::close(fd);
    ShowLauncherMessage("ERROR: Unable to load application (1).");
    return kExtractNotCreated;
  }
  if (!archive || !archive->data || archive->size == 0) {
    ShowLauncherMessage("ERROR: Executable is corrupted.");
    return kExtractCorrupted;
  }
  if (plat::writeFileBytes(file.get(), archive->data, archive->size) != archive->size) {
    ShowLauncherMessage("ERROR: Unable to load application (3).");
    return kExtractShortWrite;
  }
  return kExtractWritten;
}

int StartJavaMain(void* module, const std::string& archivePath, const std::vector<std::string>& words) {
  using CreateVm = jint (*)(JavaVM**, void**, void*);
  auto create = reinterpret_cast<CreateVm>(::dlsym(module, "JNI_CreateJavaVM"));
  if (!create) {
    ShowLauncherMessage("ERROR: Unable to get jvm proc");
    ShowLauncherMessage(kNoMainClass);
    return kExitNoJvmProc;
  }
  std::string classPath = plat::format("-Djava.class.path=%s", plat::hostPath(archivePath).string().c_str());
  JavaVMOption option{};
  option.optionString = classPath.data();
  JavaVMInitArgs args{};
  args.version = kJniVersion;
  args.nOptions = 1;
  args.options = &option;
  args.ignoreUnrecognized = JNI_FALSE;
  JavaVM* vm = nullptr;
  JNIEnv* env = nullptr;
  if (create(&vm, reinterpret_cast<void**>(&env), &args) != JNI_OK || !env) {
    ShowLauncherMessage(kNoMainClass);
    return kExitNoMainClass;
  }
  jclass mainClass = env->FindClass("Zelvaport");
  jmethodID main = mainClass ? env->GetStaticMethodID(mainClass, "main", "([Ljava/lang/String;)V") : nullptr;
  if (!main) {
    env->ExceptionClear();
    ShowLauncherMessage(kNoMainClass);
    return kExitNoMainClass;
  }
  // Every allocation is checked: a failed one leaves an exception pending
  // that the next call would trip over.
  jclass stringClass = env->FindClass("java/lang/String");
  jstring empty = stringClass ? env->NewStringUTF("") : nullptr;
  jobjectArray array = empty ? env->NewObjectArray(static_cast<jsize>(words.size()), stringClass, empty) : nullptr;
  for (size_t i = 0; array && i < words.size(); ++i) {
    jstring word = env->NewStringUTF(words[i].c_str());
    if (!word) {
      array = nullptr;
      break;
    }
    env->SetObjectArrayElement(array, static_cast<jsize>(i), word);
    env->DeleteLocalRef(word);
  }
  if (!array || env->ExceptionCheck()) {
    env->ExceptionDescribe();
    env->ExceptionClear();
    ShowLauncherMessage(kNoMainClass);
    return kExitNoMainClass;
  }
  env->CallStaticVoidMethod(mainClass, main, array);
  // An exception thrown by main ends the launch as a failure: its trace is
  // printed and the VM goes like after a normal return.
  const bool thrown = env->ExceptionCheck();
  if (thrown) {
    env->ExceptionDescribe();
    env->ExceptionClear();
  }
  CloseSplash();
  vm->DestroyJavaVM();
  return thrown ? kExitNoMainClass : 0;
}

int RunLauncher(const std::string& commandLine, const LaunchSetup& setup) {
  std::vector<std::string> words;
  if (!SplitCommandLine(commandLine, words)) return kExitMisquoted;
  plat::Handle mutex = plat::createMutex(kSingleInstanceMutex, true);
  if (mutex && plat::lastError() == plat::err::kAlreadyExists) {
    ShowLauncherMessage(Filled("%s is already running on this session.\nOnly one instance of %s can be running at a time in a session.", kTitle));
    plat::closeHandle(mutex);
    return kExitAlreadyRunning;
  }
  StartSplash();
  void* module = nullptr;
  if (int rc = FindJvm(&module)) {
    CloseSplash();
    return rc;
  }
  std::string archivePath = ArchivePath(setup.programFile);
  int rc = ExtractJar(archivePath, setup.archive);
  if (rc >= 0) {
    // The archive stays in use while the front end runs: no other launcher deletes it.
    int held = plat::openRegularFile(plat::hostPath(archivePath), O_RDONLY);
    if (held >= 0) plat::holdFileInUse(held);
    rc = StartJavaMain(module, archivePath, words);
    if (held >= 0) ::close(held);
  }
  CloseSplash();
  ::dlclose(module);
  return rc;
}

}  // namespace svm
