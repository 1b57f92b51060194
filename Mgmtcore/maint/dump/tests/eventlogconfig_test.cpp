// The firmware event-log configuration over a scripted controller: the
// record the API reads, the module checks and the level actions.
#include <gtest/gtest.h>

#include <cstring>

#include "cna/mal/MalOperations.h"
#include "maint/dump/CnaDumps.h"
#include "maint/dump/EventLogConfig.h"

namespace {

using namespace dump;

// A scripted controller stands in for the firmware: the fixture keeps one log configuration and
// installs callbacks that serve it and record what the API sends back. Reads go from that
// configuration through EventLogCfg_Read into the API record. Module writes and level actions go
// the other way and end up in the two vectors the tests compare. The callbacks hold the fixture's
// address, so a test can change the configuration between calls, and TearDown has to take them out
// before the fixture dies.
class EventLogConfig : public ::testing::Test {
 protected:
  void SetUp() override {
    // Zeroing comes first because AddModule appends at moduleCount; without it the index would be
    // whatever the memory held.
    std::memset(&config, 0, sizeof config);
    config.MaxLogEntries = 500;
    config.LogEntrySize = 64;
    config.modeCount = 2;
    std::snprintf(config.LoggingType, sizeof config.LoggingType, "Ring");
    std::snprintf(config.SupportedModes, sizeof config.SupportedModes, "uart, ram");
    AddModule("MOD_A", 48, 0x1F);
    AddModule("MOD_B", 0, 0x3);
    ControllerOps ops;
    // Tags start at 100 and follow the slot order, so MOD_A answers to 100 and MOD_B to 101. The
    // write test relies on this to tell that the right slot was addressed.
    ops.enumerateLogModules = [this](uint32_t, uint32_t* count, int32_t* tags) {
      *count = static_cast<uint32_t>(std::max(config.moduleCount, 0));
      for (uint32_t i = 0; i < *count; ++i) tags[i] = static_cast<int32_t>(100 + i);
      return 0u;
    };
    ops.getLogConfig = [this](uint32_t, mal::MalExtFatLogConfig* c) {
      *c = config;
      return 0u;
    };
    ops.setModuleConfig = [this](uint32_t module, const mal::MalExtFatModule* e) {
      written.push_back({module, *e});
      return 0u;
    };
    ops.enableLogging = [this](uint32_t, uint32_t level, const int32_t f[4]) {
      // The level arrives unsigned; the cast makes 0xFFFFFFFF show as -1 in the recorded text.
      actions.push_back("enable " + std::to_string(static_cast<int32_t>(level)) + Flags(f));
      return 0u;
    };
    ops.disableLogging = [this](uint32_t, const int32_t f[4]) {
      actions.push_back("disable" + Flags(f));
      return 0u;
    };
    InstallControllerOps(ops);
  }
  void TearDown() override { ResetControllerOps(); }
  void AddModule(const char* name, int32_t level, uint32_t functionMask) {
    mal::MalExtFatModule& m = config.modules[config.moduleCount++];
    std::snprintf(m.ModuleString, sizeof m.ModuleString, "%s", name);
    // Four bytes are copied without a terminator, so code that looks at Mode must bound its length
    // to 4, as the write test does.
    std::memcpy(m.modes[0].Mode, "UART", 4);
    m.modes[0].PortMask = 0x3;
    m.modes[0].PCIFunctionMask = functionMask;
    m.modes[0].TraceLevel = level;
  }
  static std::string Flags(const int32_t f[4]) {
    return " " + std::to_string(f[0]) + std::to_string(f[1]) + std::to_string(f[2]) + std::to_string(f[3]);
  }
  // Builds the record a caller would pass in. The value-initialised struct leaves the unused tail
  // of each mode name zero, since the copies below bring no terminator. Both modes get API level
  // 9, which the controller should receive as 48.
  static VKEventLogModuleInfo Module(const char* name, const char* mode0, const char* mode1, int32_t portMask = 1) {
    VKEventLogModuleInfo m{};
    std::snprintf(m.moduleName, sizeof m.moduleName, "%s", name);
    std::memcpy(m.modes[0].mode, mode0, std::strlen(mode0));
    std::memcpy(m.modes[1].mode, mode1, std::strlen(mode1));
    for (auto& mode : m.modes) mode.traceLevel = 9, mode.portMask = portMask, mode.pciFunctionMask = 1;
    return m;
  }

  mal::MalExtFatLogConfig config;
  std::vector<std::pair<uint32_t, mal::MalExtFatModule>> written;
  std::vector<std::string> actions;
};

TEST_F(EventLogConfig, ReadFillsTheApiRecord) {
  VKEventLogInfo info;
  ASSERT_EQ(0u, EventLogCfg_Read(1, &info, 2));
  EXPECT_EQ(500u, info.maxLogEntries);
  EXPECT_EQ(2u, info.moduleCount);
  EXPECT_EQ(0x3u, info.destinations) << "lower case, comma and blank";
  EXPECT_STREQ("Ring", info.loggingType);
  EXPECT_EQ(9, info.modules[0].modes[0].traceLevel) << "firmware level 48";
  // MOD_A's mask is 0x1F. Variant 2 keeps the low four bits and gives 0xF, while variant 3 further
  // down returns all five.
  EXPECT_EQ(0xF, info.modules[0].modes[0].pciFunctionMask) << "variant 2: four bits";
  ASSERT_EQ(0u, EventLogCfg_Read(1, &info, 3));
  EXPECT_EQ(0x1F, info.modules[0].modes[0].pciFunctionMask);

  // Each name adds its own bit, in whatever order it stands: uart is 0x1 and ram is 0x2. NVRAM has
  // to give 0 although it ends in RAM, so a plain substring search would fail here.
  const std::pair<const char*, uint32_t> modes[] = {{"UART", 0x1}, {"NVRAM", 0}, {"ram,uart", 0x3}, {"", 0}};
  for (const auto& [text, bits] : modes) {
    std::snprintf(config.SupportedModes, sizeof config.SupportedModes, "%s", text);
    ASSERT_EQ(0u, EventLogCfg_Read(1, &info, 2));
    EXPECT_EQ(bits, info.destinations) << text;
  }

  // One bad level in the second module fails the whole read, so it is put back to 0 before the
  // count check.
  config.modules[1].modes[0].TraceLevel = 7;
  EXPECT_EQ(1u, EventLogCfg_Read(1, &info, 2)) << "a level outside the table";
  config.modules[1].modes[0].TraceLevel = 0;
  while (config.moduleCount < 64) AddModule("X", 0, 0);
  // The count is raised past the 64 filled slots by hand; the read still succeeds and reports 64.
  config.moduleCount = 70;  // more than the record holds
  ASSERT_EQ(0u, EventLogCfg_Read(1, &info, 2));
  EXPECT_EQ(64u, info.moduleCount);
  EXPECT_EQ(4u, EventLogCfg_Read(1, nullptr, 2));
}

TEST_F(EventLogConfig, ModuleChecksAndTheWrite) {
  // A refused row must leave the written list empty, so a status of 21 also means that
  // setModuleConfig was not reached.
  const struct {
    const char* what;
    VKEventLogModuleInfo module;
    uint32_t status;
    bool writes;
  } rows[] = {
      {"lower-case modes are accepted", Module("MOD_B", "uart", "ram"), 0, true},
      {"a module named in other letter case", Module("mod_b", "uart", ""), 0, true},
      {"first mode unknown", Module("MOD_B", "DDR", ""), 21, false},
      {"a later unknown mode ends the check", Module("MOD_B", "UART", "DDR"), 0, true},
      {"port mask 16", Module("MOD_B", "UART", "", 16), 21, false},
      {"module the controller lacks", Module("MOD_Z", "UART", ""), 21, false},
      {"no module name", Module("", "UART", ""), 21, false},
  };
  // The row is copied because the table is const and the call takes the address of the module
  // record.
  for (auto r : rows) {
    SCOPED_TRACE(r.what);
    written.clear();
    EXPECT_EQ(r.status, EventLogCfg_WriteModule(1, &r.module, 2));
    ASSERT_EQ(r.writes ? 1u : 0u, written.size());
    if (!r.writes) continue;
    EXPECT_EQ(101u, written[0].first) << "the tag of the module's slot";
    EXPECT_STREQ("UART", std::string(written[0].second.modes[0].Mode, 4).c_str());
    EXPECT_EQ(48, written[0].second.modes[0].TraceLevel);
    EXPECT_STREQ("MOD_B", written[0].second.ModuleString) << "written under the controller's name";
  }
}

TEST_F(EventLogConfig, LevelOnAllModules) {
  // The four flags pick the targets of an action. With none set the call gives 21 even though
  // level 9 is valid.
  const int32_t first[4] = {1, 0, 0, 0}, none[4] = {0, 0, 0, 0}, both[4] = {1, 1, 0, 0};
  EXPECT_EQ(0u, EventLogCfg_SetLevelOnAllModules(1, 1, first));
  EXPECT_EQ(0u, EventLogCfg_SetLevelOnAllModules(1, 9, both));
  EXPECT_EQ(0u, EventLogCfg_SetLevelOnAllModules(1, 0, both));
  EXPECT_EQ(21u, EventLogCfg_SetLevelOnAllModules(1, 9, none));
  EXPECT_EQ(1u, EventLogCfg_SetLevelOnAllModules(1, 12, first));
  // Code 1 turns logging off, 9 becomes firmware level 48 and 0 becomes -1. The two failing calls
  // add no entry, so three strings remain in call order.
  EXPECT_EQ((std::vector<std::string>{"disable 1000", "enable 48 1100", "enable -1 1100"}), actions)
      << "code 12 runs no action";
}

}  // namespace
