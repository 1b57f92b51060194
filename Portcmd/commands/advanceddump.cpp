// The firmware event-log (FAT log) settings of a converged adapter: per
// firmware module and dump mode (RAM or UART) which ports and functions
// are logged and at which trace level. getadvanceddumpsettings prints
// them, setadvanceddumpsettings changes one module's settings for one mode
// (or restores the defaults), setadvanceddumptracelevel sets the level of
// every module for one or both modes.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>

#include "commands/AttributeValues.h"
#include "cli/Dispatch.h"
#include "cli/MgmtLib.h"
#include "cli/Output.h"
#include "cli/RunState.h"
#include "cli/Usage.h"
#include "commands/Commands.h"
#include "mgmtcore/rm_cna.h"
#include "plat/bytes.h"

namespace portcmd::commands {

namespace {

// The configuration record and its module records (byte offsets).
constexpr uint32_t kConfigBytes = 7220;
// The header fields fill the first 52 bytes and the module records follow. 52 + 64 * 112 = 7220,
// the size of the whole record, so a change to any of these numbers has to keep that sum.
constexpr uint32_t kMaxEntriesAt = 0;
constexpr uint32_t kEntrySizeAt = 4;
constexpr uint32_t kModeCountAt = 8;
constexpr uint32_t kModuleCountAt = 12;
constexpr uint32_t kLogTypeAt = 20;
constexpr uint32_t kLogTypeBytes = 32;
constexpr uint32_t kModulesAt = 52;
constexpr uint32_t kModules = 64;
constexpr uint32_t kModuleBytes = 112;
// Each module record starts with four mode slots of 20 bytes. They end at byte 80, where the
// 32-byte module name begins, and the record ends at 112.
constexpr uint32_t kModes = 4;
constexpr uint32_t kModeSlotBytes = 20;
// The offsets from here to the mode name count from the start of a mode slot, not of the module.
// Three 4-byte numbers and the 8-byte name make up the 20 bytes.
constexpr uint32_t kPortMaskAt = 0;
constexpr uint32_t kFunctionMaskAt = 4;
constexpr uint32_t kTraceLevelAt = 8;
constexpr uint32_t kModeNameAt = 12;
constexpr uint32_t kModeNameBytes = 8;
constexpr uint32_t kModuleNameAt = 80;
constexpr uint32_t kModuleNameBytes = 32;
// Stands in a mask or level field for a setting the user did not give. It cannot collide with a
// real setting: masks are limited to ff at most and levels to 11.
constexpr uint32_t kUnchanged = 0xFFFFFFFFu;

struct TraceLevel {
  uint32_t value;
  const char* name;
  size_t key;  // the characters a user's name must begin with
};
// A longer word is accepted as long as it starts with the key: "info" and "information" both give
// 5, while "inf" gives nothing. No key is the beginning of another, so at most one entry can
// match.
constexpr TraceLevel kTraceLevels[] = {
    {1, "disable", 6}, {2, "all", 3},     {3, "enterfunction", 7}, {4, "verbose", 6}, {5, "info", 4},   {6, "test", 4},
    {7, "show", 4},    {8, "warning", 6}, {9, "error", 5},         {10, "fatal", 5},  {11, "always", 5},
};

// The values index kKeywordTexts, so both lists must keep the same order.
enum class Keyword { Module, Mode, PortMask, FunctionMask, TraceLevel };
constexpr const char* kKeywordTexts[] = {"module", "mode", "portmask", "funcmask", "tracelevel"};

void Usage(const CommandArgs& args) { PrintCommandHelp(0, args.entry->name, nullptr); }

// The message ('format' with the one value it names, if any), the usage, 1.
int32_t Refuse(const CommandArgs& args, const char* format, const char* value = nullptr) {
  // Without a value the text goes through "%s", so a percent sign in it would not be taken as a
  // conversion.
  if (value != nullptr)
    Out(format, value);
  else
    Out("%s", format);
  Usage(args);
  return 1;
}

// The cast to unsigned char is needed because tolower is undefined for negative char values, which
// bytes above 0x7F can be.
std::string Lower(const char* text) {
  std::string s(text);
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The level a name selects: it begins with the level's key.
std::optional<uint32_t> TraceLevelOf(const std::string& name) {
  // The comparison is case-sensitive and the keys are lower case, so callers pass names that have
  // been through Lower.
  for (const TraceLevel& level : kTraceLevels)
    if (name.size() >= level.key && name.compare(0, level.key, level.name, level.key) == 0) return level.value;
  return std::nullopt;
}

// Values outside 1 to 11, 0 among them, give "unavail", so the settings table can still print the
// row.
const char* TraceLevelName(uint32_t value) {
  for (const TraceLevel& level : kTraceLevels)
    if (level.value == value) return level.name;
  return "unavail";
}

// keyword=value: the part before the first '=' begins with the keyword and
// is at least as long; the value is what follows the '='. Refusals print
// their message and give no value.
std::optional<std::string> KeywordValue(Keyword kind, const std::string& argument) {
  // When there is no '=', find gives npos and substr then takes the whole argument as the head.
  // The messages below can therefore name it in either case.
  const size_t equals = argument.find('=');
  const std::string head = argument.substr(0, equals);
  const auto index = static_cast<size_t>(kind);
  if (index >= std::size(kKeywordTexts)) {
    Out("\nERROR: Invalid parameter type = %d.\n\n", static_cast<int>(index));
    return std::nullopt;
  }
  const std::string keyword = kKeywordTexts[index];
  if (argument.find_first_not_of('=') == std::string::npos) {
    Out("\nERROR: Invalid parameter = %s; parameter missing equals sign.\n\n", head.c_str());
    return std::nullopt;
  }
  // Longer heads pass, shorter ones do not: "portmasks=3" is taken as portmask, "port=3" is
  // refused.
  if (head.size() < keyword.size() || head.compare(0, keyword.size(), keyword) != 0) {
    Out("\nERROR: Invalid parameter = %s.\n\n", head.c_str());
    return std::nullopt;
  }
  // Refuses both a keyword without '=' and one with nothing after it, so a value returned from
  // here is never empty.
  if (equals == std::string::npos || equals + 1 == argument.size()) {
    Out("\nERROR: Invalid parameter = %s; no spaces after the '='.\n\n", head.c_str());
    return std::nullopt;
  }
  std::string value = argument.substr(equals + 1);
  // Only mode has its value checked here, and as a whole word. Masks and trace levels are checked
  // by the caller after it gets the text.
  if (kind == Keyword::Mode && Lower(value.c_str()) != "ram" && Lower(value.c_str()) != "uart") {
    Out("\nERROR: Invalid parameter = %s; mode must be either 'ram' or 'uart'.\n\n", head.c_str());
    return std::nullopt;
  }
  return value;
}

std::optional<uint32_t> HexValue(const std::string& text) {
  char* end = nullptr;
  // Base 16 takes digits with or without a leading 0x: "1f" gives 31. "1g" is refused because
  // parsing stops at the g and does not reach the end of the text.
  const unsigned long value = std::strtoul(text.c_str(), &end, 16);
  // The range test matters where unsigned long has 64 bits. Where it has 32, an overflowing number
  // comes back as 0xFFFFFFFF, and the callers' own mask limits refuse that.
  if (text.empty() || end == text.c_str() || *end != '\0' || value > 0xFFFFFFFFul) return std::nullopt;
  return static_cast<uint32_t>(value);
}

// The text fields have a fixed width, so the size is passed along with the pointer.
std::string TextAt(const uint8_t* record, uint32_t offset, uint32_t size) {
  return ShownField(reinterpret_cast<const char*>(record + offset), size);
}

// Expects a pointer to a full 112-byte module record. A mode count above four is reported, but the
// table is still printed.
void PrintModule(const uint8_t* module, uint32_t modeCount) {
  Out("\n\n     Module Name : %s", TextAt(module, kModuleNameAt, kModuleNameBytes).c_str());
  Out("\n\n     Mode     PortMask     FuncMask     TraceLevel\n");
  Out("     ----     --------     --------     ----------\n");
  if (modeCount > kModes)
    Out("\nERROR: invalid value reported for '# of supported modes' field (=%d).\n", static_cast<int>(modeCount));
  // The cap at four slots keeps the walk out of the module name that follows them, whatever count
  // the adapter reported.
  for (uint32_t m = 0; m < std::min(modeCount, kModes); ++m) {
    const uint8_t* slot = module + m * kModeSlotBytes;
    // The strings made by TextAt live until the end of this statement, so their c_str() pointers
    // stay valid for the call.
    Out("    %5s     %4x          %4x        %9s\n", TextAt(slot, kModeNameAt, kModeNameBytes).c_str(),
        plat::LoadU32(slot, kPortMaskAt), plat::LoadU32(slot, kFunctionMaskAt),
        TraceLevelName(plat::LoadU32(slot, kTraceLevelAt)));
  }
}

int32_t GetAdvancedDumpSettings(CommandArgs& args) {
  // The count includes the port: 1 shows the header and the modules, 2 shows the one module named.
  if (args.count < 1 || args.count > 2) {
    Out("\n");
    return Refuse(args, "\nERROR: Incorrect number of parameters\n\n");
  }
  const RM_HostAddr host = GetHostHandle();
  // The library call is given no size, so the buffer has to be as large as the full configuration
  // record.
  uint8_t config[kConfigBytes] = {};
  if (const int32_t status = static_cast<int32_t>(RMCALL(RM_Get_VK_EventLogConfigDataAll)(host, args.port, config));
      status != 0) {
    Out("\nERROR: Unable to retrieve advanced dump configuration settings.\n");
    PrintRmError(status);
    return status;
  }
  const uint32_t modules = plat::LoadU32(config, kModuleCountAt);
  // The limit comes from the same record as the count, so this checks that the two agree, not that
  // the modules fit the buffer.
  if (modules > plat::LoadU32(config, kMaxEntriesAt)) {
    Out("\nERROR: Invalid number of entries in FAT data = %d.\n", static_cast<int>(modules));
    return 1;
  }
  const uint32_t modeCount = plat::LoadU32(config, kModeCountAt);
  // This cap keeps the module walk inside the buffer: a record claiming 100 of 128 modules shows
  // 64. The last of them, index 63, starts at 52 + 63 * 112 = 7108 and ends exactly at 7220.
  const uint32_t shown = std::min(modules, kModules);
  if (args.count == 2) {
    // Both names are lowered, so case does not matter, but the whole name must match. The name
    // from the record is compared in its ShownField form, the same text the listing prints.
    const std::string wanted = Lower(args.args[1]);
    for (uint32_t i = 0; i < shown; ++i) {
      const uint8_t* module = config + kModulesAt + i * kModuleBytes;
      if (Lower(TextAt(module, kModuleNameAt, kModuleNameBytes).c_str()) != wanted) continue;
      PrintModule(module, modeCount);
      return 0;
    }
    Out("\nERROR: Invalid parameter. No match found for module name %s.\n", args.args[1]);
    return 1;
  }
  Out("\n\n\n  Maximum Log Entries : %d\n", static_cast<int>(plat::LoadU32(config, kMaxEntriesAt)));
  Out("  Log Entry Size      : %d\n", static_cast<int>(plat::LoadU32(config, kEntrySizeAt)));
  Out("  Log Type            : %s\n\n\n", TextAt(config, kLogTypeAt, kLogTypeBytes).c_str());
  for (uint32_t i = 0; i < shown; ++i) PrintModule(config + kModulesAt + i * kModuleBytes, modeCount);
  return 0;
}

void PutText(uint8_t* record, uint32_t offset, uint32_t size, const std::string& text) {
  // Copies at most size - 1 bytes and writes no terminator, so it relies on the record being
  // zeroed beforehand. A 40-character module name is cut to 31.
  std::memcpy(record + offset, text.data(), std::min<size_t>(text.size(), size - 1));
}

int32_t SetAdvancedDumpSettings(CommandArgs& args) {
  // Words keep the index of their argument, so words[0] stays empty and words[1] is the first one
  // after the port.
  std::string words[8];
  for (int32_t i = 1; i < args.count && i < 8; ++i) {
    words[i] = Lower(args.args[i]);
    // Eight characters is the length of "mode=ram", the shortest complete keyword and value here.
    // "default" has seven and is therefore exempt.
    if (words[i].rfind("default", 0) != 0 && words[i].size() < 8)
      return Refuse(args, "\nERROR: Invalid Parameter = %s; length too short.\n\n", words[i].c_str());
  }
  const RM_HostAddr host = GetHostHandle();
  int32_t status = 0;
  // A first word beginning with "default" restores the default configuration through the port. No
  // module is passed, and any further words are not used.
  if (args.count >= 2 && words[1].rfind("default", 0) == 0) {
    status = static_cast<int32_t>(RMCALL(RM_Set_VK_DefaultLoggingConfig)(host, args.port));
  } else {
    // At least four means port, module, mode and one setting; at most seven leaves room for all
    // three settings. The upper limit also keeps the later loop inside the eight words.
    const int32_t total = args.count;  // the port included
    if (total < 4) return Refuse(args, "\nERROR: Insufficient number of parameters\n\n");
    if (total > 7) return Refuse(args, "\nERROR: Excessive number of parameters\n\n");
    const std::optional<std::string> module = KeywordValue(Keyword::Module, words[1]);
    // The mode is parsed only once the module was accepted, so a bad module word gives one error
    // message and not two.
    const std::optional<std::string> mode = module ? KeywordValue(Keyword::Mode, words[2]) : std::nullopt;
    // KeywordValue has already printed the reason, so just the usage is added.
    if (!module || !mode) return Usage(args), 1;
    // One module record is sent, not the whole configuration. The mode always goes into the first
    // slot, for uart as well as ram; the name in the slot tells which one is meant.
    uint8_t change[kModuleBytes] = {};
    PutText(change, kModuleNameAt, kModuleNameBytes, *module);
    PutText(change, kModeNameAt, kModeNameBytes, *mode);
    // All three settings start as unchanged, and the loop below overwrites those the user gave.
    // This must come before the loop.
    plat::StoreU32(change, kPortMaskAt, kUnchanged);
    plat::StoreU32(change, kFunctionMaskAt, kUnchanged);
    plat::StoreU32(change, kTraceLevelAt, kUnchanged);
    // Settings may come in any order. If one is repeated, the later value replaces the earlier.
    for (int32_t i = 3; i < args.count; ++i) {
      const std::string& word = words[i];
      // Two letters are enough to pick the setting; KeywordValue then insists on the full keyword,
      // so "port=3" gets this far and is refused there.
      const std::string kind = word.substr(0, 2);
      if (kind == "po") {
        const std::optional<std::string> text = KeywordValue(Keyword::PortMask, word);
        if (!text) return Usage(args), 1;
        const std::optional<uint32_t> mask = HexValue(*text);
        if (!mask) return Refuse(args, "\nError: Bad port mask parameter.\n\n");
        if (*mask >= 0x10) {
          Out("\nERROR: port mask hex value invalid; value = %x.\n\n", *mask);
          return Refuse(args, "Port mask value must be a hex value between 0 and f inclusive.\n\n");
        }
        plat::StoreU32(change, kPortMaskAt, *mask);
      } else if (kind == "fu") {
        const std::optional<std::string> text = KeywordValue(Keyword::FunctionMask, word);
        if (!text) return Usage(args), 1;
        const std::optional<uint32_t> mask = HexValue(*text);
        if (!mask) return Refuse(args, "\nError: Bad function mask parameter.\n\n");
        // The adapter is asked for the feature only when a function mask was given. If the query
        // fails, the command ends here and no settings are sent.
        uint32_t wide = 0;
        if (const int32_t s =
                static_cast<int32_t>(RMCALL(RM_GetHBAFeature)(host, args.port, kFeatureSecondCnaLine, &wide));
            s != 0) {
          Out("\nERROR: Unable to get feature list for this adapter.\n");
          PrintRmError(s);
          return 1;
        }
        // The feature widens the mask from four bits to eight: funcmask=1f (31) passes when it
        // answers 1 and is refused otherwise.
        const uint32_t limit = wide == 1 ? 0xFF : 0xF;
        if (*mask > limit) {
          Out("\nERROR: function mask hex value invalid; value = %x.\n\n", *mask);
          Out("Function mask value must be a hex value between 0 and %x inclusive.\n\n", limit);
          return Usage(args), 1;
        }
        plat::StoreU32(change, kFunctionMaskAt, *mask);
      } else if (kind == "tr") {
        const std::optional<std::string> text = KeywordValue(Keyword::TraceLevel, word);
        if (!text) return Usage(args), 1;
        // The word was lowered at the top, which the case-sensitive match in TraceLevelOf depends
        // on.
        const std::optional<uint32_t> level = TraceLevelOf(*text);
        if (!level) return Refuse(args, "\nERROR: Invalid trace level parameter value = %s.\n\n", text->c_str());
        plat::StoreU32(change, kTraceLevelAt, *level);
      } else {
        return Refuse(args, "\nERROR: Invalid parameter = %s.\n\n", word.c_str());
      }
    }
    // Reached only after every word has passed, so a refused command line leaves the module's
    // settings as they were.
    status = static_cast<int32_t>(RMCALL(RM_Set_VK_EventLogConfigDataModule)(host, args.port, change));
  }
  // Both the default and the single-module path end here, and the library's status becomes the
  // command's result.
  if (status != 0) {
    Out("\nERROR: Failed setting of advanced dump configuration.\n");
    PrintRmError(status);
  } else {
    Out("\nAdvanced dump settings configured successfully.\n");
  }
  return status;
}

int32_t SetAdvancedDumpTraceLevel(CommandArgs& args) {
  std::string words[8];
  for (int32_t i = 1; i < args.count && i < 8; ++i) {
    words[i] = Lower(args.args[i]);
    // Three characters is the length of "ram", the shortest valid word of this command.
    if (words[i].size() < 3)
      return Refuse(args, "\nERROR: Invalid parameter = %s; length too short.\n", words[i].c_str());
  }
  const int32_t total = args.count;  // the port included
  // Three arguments name one mode, four can name both. The check precedes any use of the words, so
  // the loop over the modes stays within the array.
  if (total != 3 && total != 4) {
    Out("\nERROR: Invalid parameter count = %d.\n", static_cast<int>(total));
    return Usage(args), 1;
  }
  const std::optional<std::string> text = KeywordValue(Keyword::TraceLevel, words[1]);
  if (!text) return Usage(args), 1;
  const std::optional<uint32_t> level = TraceLevelOf(*text);
  if (!level) return Refuse(args, "\nERROR: Invalid trace level parameter value = %s.\n\n", text->c_str());
  // Each flag is set when its word appears, in either order. Naming the same mode twice has the
  // effect of naming it once.
  uint32_t uart = 0, ram = 0;
  for (int32_t i = 2; i < args.count; ++i) {
    if (words[i] == "ram")
      ram = 1;
    else if (words[i] == "uart")
      uart = 1;
    else
      return Refuse(args, "\nERROR: Invalid parameter: %s.\n\n", words[i].c_str());
  }
  const RM_HostAddr host = GetHostHandle();
  // No module is named in this call: the one level goes out with the two mode flags.
  const int32_t status =
      static_cast<int32_t>(RMCALL(RM_Set_VK_EventLogTraceLevel)(host, args.port, *level, uart, ram, 0, 0));
  if (status != 0) {
    Out("\nERROR: Failed setting of new trace level configuration.\n");
    PrintRmError(status);
  } else {
    Out("\nTrace level successfully set for all modules.\n");
  }
  return status;
}

// The argument counts include the port and agree with the handlers' own checks. The minimum of 2
// for setadvanceddumpsettings lets the short "default" form through, and the handler itself
// demands four for the keyword form.
constexpr CommandEntry kAdvancedDumpCommands[] = {
    {"getadvanceddumpsettings", 10, 1, 2, kPortArg, GetAdvancedDumpSettings,
     "GetAdvancedDumpSettings <WWPN|MAC> [Module]\n"},
    {"setadvanceddumpsettings", 16, 2, 7, kPortArg | kChangesState, SetAdvancedDumpSettings,
     "SetAdvancedDumpSettings <WWPN|MAC> module=module_name mode=mode_name [portmask=hex_value] "
     "[funcmask=hex_value] [tracelevel=string]\n"},
    {"setadvanceddumptracelevel", 16, 3, 4, kPortArg | kChangesState, SetAdvancedDumpTraceLevel,
     "SetAdvancedDumpTraceLevel <WWPN|MAC> <tracelevel=string> <ram|uart>\n"},
};

}  // namespace

// The table has static storage, so the returned span stays valid for the life of the program.
std::span<const CommandEntry> AdvancedDumpCommands() { return kAdvancedDumpCommands; }

}  // namespace portcmd::commands
