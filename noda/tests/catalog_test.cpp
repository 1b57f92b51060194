// The command catalogue: every command function sends the subsystem,
// opcode, header version and payload length of its row, on the path its
// rule gives; and the commands with a behaviour of their own.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>

#include "device/noda_mbox_catalog.h"
#include "engine/noda_context.h"
#include "device_fixture.h"

namespace {

using namespace nodatest;

constexpr int32_t kCaller = -1;  // the caller gives the length (40 here)
constexpr int32_t kRecord = -2;  // the record's u32 at byte 8 (100 here) + 20

struct Expected {
  const char* name;
  uint8_t subsystem, opcode, version;
  int32_t payload;
  char path;  // 'C' the caller's path, 'A' the adapter's path, '1' / '2' fixed
};

const Expected kCatalogue[] = {
    {"ioctl_query_mac_address", 1, 1, 0, 72, 'C'},
    {"ioctl_link_status_query", 1, 5, 0, 12, 'C'},
    {"ioctl_link_status_query_v1", 1, 5, 1, 12, 'C'},
    {"ioctl_get_flash_component_details", 1, 6, 0, 24, 'C'},
    {"ioctl_upgrade_flash", 1, 7, 0, 32788, 'C'},
    {"ioctl_erase_flash_region", 1, 7, 0, 20, 'C'},
    {"ioctl_get_iscsi_qos", 1, 27, 0, 32, 'C'},
    {"ioctl_set_iscsi_qos", 1, 28, 0, 36, 'C'},
    {"ioctl_fetch_controller_attribs", 1, 32, 0, 540, 'C'},
    {"ioctl_get_flow_control", 1, 37, 0, 4, 'C'},
    {"ioctl_set_port_speed", 1, 57, 1, 8, 'C'},
    {"ioctl_get_fw_config", 1, 58, 0, 156, 'C'},
    {"ioctl_set_port_state", 1, 62, 0, 4, 'C'},
    {"ioctl_set_port_state_v1", 1, 62, 1, 4, 'C'},
    {"ioctl_get_vnic_status", 1, 64, 0, 24, 'C'},
    {"ioctl_get_boot_config", 1, 66, 0, 8, 'C'},
    {"ioctl_set_boot_config", 1, 67, 0, 8, 'C'},
    {"ioctl_retrieve_fat_data", 1, 68, 0, kRecord, 'A'},
    {"ioctl_clear_fat_data", 1, 68, 0, 20, 'A'},
    {"ioctl_set_beacon_state", 1, 69, 0, 4, 'C'},
    {"ioctl_get_beacon_state", 1, 70, 0, 4, 'C'},
    {"ioctl_get_port_state", 1, 71, 0, 4, 'C'},
    {"ioctl_get_port_state_v1", 1, 71, 1, 4, 'C'},
    {"ioctl_read_pci_config", 1, 72, 0, 264, 'C'},
    {"ioctl_read_transceiver_data", 1, 73, 0, 264, 'C'},
    {"ioctl_get_oem_attributes", 1, 76, 0, 44, 'A'},
    {"ioctl_get_port_name", 1, 77, 0, 4, 'C'},
    {"ioctl_get_port_name_v1", 1, 77, 1, 4, 'C'},
    {"ioctl_get_config_marker", 1, 78, 0, 132, 'A'},
    {"ioctl_set_config_marker", 1, 79, 0, 132, 'A'},
    {"ioctl_get_vk_conf", 1, 81, 0, kCaller, 'A'},
    {"ioctl_get_vk_conf_V1", 1, 81, 1, kCaller, 'C'},
    {"ioctl_set_vk_conf", 1, 82, 0, kCaller, 'A'},
    {"ioctl_set_vk_conf_V1", 1, 82, 1, kCaller, 'C'},
    {"ioctl_get_networkboot_config", 1, 83, 0, 68, 'C'},
    {"ioctl_get_reset_params", 1, 84, 0, 4, 'A'},
    {"ioctl_get_ncsi_attributes", 1, 86, 0, 72, 'A'},
    {"ioctl_set_ncsi_attributes", 1, 87, 0, 32, 'A'},
    {"ioctl_adapter_init_command", 1, 88, 0, 0, 'C'},
    {"ioctl_get_vpd_data", 1, 91, 0, kCaller, 'C'},
    {"ioctl_get_korsit_vpd_data", 1, 91, 1, kCaller, 'C'},
    {"ioctl_get_ari_settings", 1, 94, 0, 4, 'C'},
    {"ioctl_set_ari_settings", 1, 95, 0, 4, 'C'},
    {"ioctl_get_phy_details", 1, 102, 0, 24, 'C'},
    {"ioctl_get_operating_params", 1, 108, 0, kCaller, 'C'},
    {"ioctl_get_available_personalities", 1, 113, 0, 512, 'C'},
    {"ioctl_get_configured_personality", 1, 114, 0, kCaller, 'C'},
    {"ioctl_get_vnic_config", 1, 120, 0, 92, 'C'},
    {"ioctl_get_cnt_additional_attribs", 1, 121, 0, 612, 'C'},
    {"ioctl_get_capabilities", 1, 123, 0, 12, 'A'},
    {"ioctl_set_switch_type", 1, 124, 0, 8, 'A'},
    {"ioctl_get_extfat_capabilites", 1, 125, 0, kCaller, 'A'},
    {"ioctl_set_extfat_capabilites", 1, 126, 0, kCaller, 'A'},
    {"ioctl_configure_extfat_snapshot", 1, 127, 0, 8, 'A'},
    {"ioctl_retrieve_extfat_snapshot", 1, 128, 0, kCaller, 'A'},
    {"ioctl_read_extfat_string_table", 1, 130, 0, kCaller, 'A'},
    {"ioctl_set_tx_throttel", 1, 132, 0, 4, 'C'},
    {"ioctl_get_tx_throttel", 1, 133, 0, 4, 'C'},
    {"ioctl_get_link_speed", 1, 134, 0, 4, 'C'},
    {"ioctl_get_mac_list_pf", 1, 147, 0, 532, 'C'},
    {"ioctl_get_mac_list", 1, 147, 0, 532, 'C'},
    {"ioctl_get_vepa_state", 1, 152, 0, 16, '2'},
    {"ioctl_set_vepa_state", 1, 153, 0, 20, '2'},
    {"ioctl_get_profile_capacities", 1, 161, 1, kCaller, 'A'},
    {"ioctl_get_common_profile_config", 1, 164, 0, kCaller, 'A'},
    {"ioctl_get_profile_config", 1, 164, 1, kCaller, 'C'},
    {"ioctl_set_profile_config", 1, 165, 1, kCaller, 'C'},
    {"ioctl_get_profile_list", 1, 166, 0, kCaller, 'A'},
    {"ioctl_get_active_profile", 1, 167, 0, 4, 'A'},
    {"ioctl_set_active_profile", 1, 168, 0, 4, 'A'},
    {"ioctl_set_factory_profile_config", 1, 169, 0, 8, 'C'},
    {"ioctl_set_factory_profile_config_v1", 1, 169, 1, 8, 'C'},
    {"ioctl_common_read_object", 1, 171, 1, kCaller, 'C'},
    {"ioctl_common_read_object_version1", 1, 171, 1, kCaller, 'C'},
    {"ioctl_common_write_object", 1, 172, 1, kCaller, 'C'},
    {"ioctl_common_write_object_version1", 1, 172, 1, kCaller, 'C'},
    {"ioctl_get_omnilect_params", 1, 191, 0, 16, 'A'},
    {"ioctl_get_reconfig_link_info", 1, 201, 0, kCaller, 'A'},
    {"ioctl_set_reconfig_link_id", 1, 202, 0, 4, 'A'},
    {"ioctl_set_flow_control", 1, 205, 0, 8, '2'},
    {"ioctl_ping", 2, 6, 0, 24, '1'},
    {"ioctl_get_nic_config", 2, 7, 0, kCaller, '1'},
    {"ioctl_get_arp_table", 2, 8, 0, kCaller, '1'},
    {"ioctl_set_arp_entry", 2, 9, 0, 48, '1'},
    {"ioctl_get_route_table", 2, 10, 0, kCaller, '1'},
    {"ioctl_set_route_entry", 2, 11, 0, 72, '1'},
    {"ioctl_set_vlan", 2, 14, 0, 8, '1'},
    {"ioctl_config_dhcp", 2, 17, 0, 16, '1'},
    {"ioctl_disable_dhcp", 2, 18, 0, 8, '1'},
    {"ioctl_modify_ip_entry", 2, 21, 0, kCaller, '1'},
    {"ioctl_get_default_gateway", 2, 22, 0, 24, '1'},
    {"ioctl_set_default_gateway", 2, 23, 0, 28, '1'},
    {"ioctl_get_all_if_id", 2, 24, 0, kCaller, '1'},
    {"ioctl_get_if_info_params", 2, 25, 0, kCaller, '1'},
    {"ioctl_get_if_info_params_v1", 2, 25, 1, kCaller, '1'},
    {"ioctl_get_discovery_params", 2, 28, 0, 888, '1'},
    {"ioctl_set_discovery_params", 2, 29, 0, 888, '1'},
    {"ioctl_get_node_attributes", 2, 30, 0, 760, '1'},
    {"ioctl_clear_event_log", 2, 62, 0, 16, 'A'},
    {"ioctl_get_event_log", 2, 63, 0, kCaller, 'A'},
    {"ioctl_get_initiator_name_params", 6, 6, 0, 260, '1'},
    {"ioctl_set_initiator_name_params", 6, 7, 0, 260, '1'},
    {"ioctl_get_a_session", 6, 14, 0, kCaller, '1'},
    {"ioctl_get_session_conf", 6, 16, 0, kCaller, '1'},
    {"ioctl_get_sessionconfig_size", 6, 16, 0, 276, '1'},
    {"ioctl_set_session_conf1", 6, 17, 0, 280, '1'},
    {"ioctl_login_target", 6, 23, 0, 1420, '1'},
    {"ioctl_logout_target", 6, 24, 0, 4, '1'},
    {"ioctl_add_persistent_target", 6, 27, 0, 1420, '1'},
    {"ioctl_del_persistent_target", 6, 28, 0, 480, '1'},
    {"ioctl_get_active_session_ids_size", 6, 29, 0, 12, '1'},
    {"ioctl_get_active_session_ids", 6, 29, 0, kCaller, '1'},
    {"ioctl_get_target_ids", 6, 30, 0, kCaller, '1'},
    {"ioctl_get_target_size", 6, 32, 0, 816, '1'},
    {"ioctl_get_a_target", 6, 32, 0, kCaller, '1'},
    {"ioctl_discover_targets", 6, 33, 0, kCaller, '1'},
    {"ioctl_get_discovered_targets", 6, 34, 0, kCaller, '1'},
    {"ioctl_get_initiator_stats", 6, 46, 0, 264, '1'},
    {"ioctl_get_login_stats", 6, 47, 0, 520, '1'},
    {"ioctl_get_session_attributes", 6, 48, 0, kCaller, '1'},
    {"ioctl_set_boot_target", 6, 53, 0, 528, '1'},
    {"ioctl_scsi_passthru", 6, 59, 0, kCaller, '1'},
    {"ioctl_get_pcie_info", 6, 62, 0, 4, '1'},
    {"ioctl_run_dma_test", 11, 17, 0, 8208, 'A'},
    {"ioctl_run_loopback_test", 11, 18, 0, 28, 'C'},
    {"ioctl_set_loopbackmode", 11, 19, 0, 4, 'C'},
    {"ioctl_get_loopbackmode", 11, 20, 0, 4, 'C'},
    {"ioctl_get_coredump_props", 11, 21, 0, 20, 'C'},
    {"ioctl_get_coredump_comp_props", 11, 22, 0, 8, 'C'},
    {"ioctl_get_coredump_seg_props", 11, 23, 0, 16, 'C'},
    {"ioctl_get_coredump_segment", 11, 24, 0, kCaller, 'C'},
    {"ioctl_get_lldp_params", 15, 1, 0, 1576, 'C'},
    {"ioctl_set_lldp_params", 15, 2, 0, 8, 'C'},
    {"ioctl_get_lldp_stats", 15, 3, 0, 48, 'C'},
    {"ioctl_get_dcbx_cfg_params", 16, 1, 0, 312, 'C'},
    {"ioctl_get_dcbx_cfg_params_v1", 16, 1, 1, 368, 'C'},
    {"ioctl_set_dcbx_cfg_params", 16, 2, 0, 312, 'C'},
    {"ioctl_set_dcbx_cfg_params_v1", 16, 2, 1, 368, 'C'},
    {"ioctl_get_dcbx_mib_params", 16, 3, 0, 108, 'C'},
    {"ioctl_get_dcbx_mib_params_type4", 16, 3, 0, 60, 'C'},
    {"ioctl_get_dcbx_mode", 16, 4, 0, 4, 'C'},
    {"ioctl_set_dcbx_mode", 16, 5, 0, 4, 'C'},
    {"ioctl_get_baseT_stats", 18, 8, 0, 84, 'C'},
    {"ioctl_get_baseT_stats_v1", 18, 8, 1, 112, 'C'},
    {"ioctl_run_selftest", 18, 9, 0, 555, 'C'},
    {"ioctl_set_baseT_nvpvalue", 18, 10, 0, 8, 'C'},
    {"ioctl_run_tdr_test", 18, 11, 0, 24, 'C'},
    {"ioctl_get_baseT_nvpvalue", 18, 12, 0, 4, 'C'},
    {"ioctl_get_ffv_name", 19, 2, 0, 36, 'A'},
    {"ioctl_read_fru_vpd", 19, 3, 0, kCaller, 'C'},
    {"ioctl_get_oem_exec_cfg", 21, 4, 0, 51, '2'},
    {"ioctl_set_oem_exec_cfg", 21, 4, 0, 51, '2'},
};

// The functions by name, with the argument list of their form.
struct Function {
  NODA_MboxForm form;
  void* fn;
};
std::map<std::string, Function> functions() {
  std::map<std::string, Function> out;
#define NODA_MBOX_COMMAND(name, sub, op, ver, len, path, form) \
  out[#name] = Function{NODA_FORM_##form, reinterpret_cast<void*>(&name)};
#include "device/noda_mbox_catalog.def"
#undef NODA_MBOX_COMMAND
  return out;
}

using FixedFn = int32_t (*)(int32_t, void*, uint8_t, uint8_t, int32_t);
using VariableFn = int32_t (*)(int32_t, void*, uint32_t, uint8_t, uint8_t, int32_t);
using SizeFn = int32_t (*)(int32_t, void*, uint16_t*, uint8_t, uint8_t);

class CatalogueTest : public DeviceTest {
 protected:
  // Calls a command with the last argument 'arg' and a zeroed buffer.
  void call(const std::string& name, const Function& f, int32_t arg) {
    std::vector<uint8_t> buffer(70000, 0);
    void* p = buffer.data();
    if (name == "ioctl_retrieve_fat_data") buffer[8] = 100;
    switch (f.form) {
      case NODA_FORM_FIXED:
      case NODA_FORM_FIXED_OWN: reinterpret_cast<FixedFn>(f.fn)(1, p, 0, 0, arg); break;
      case NODA_FORM_VARIABLE:
      case NODA_FORM_VARIABLE_OWN: reinterpret_cast<VariableFn>(f.fn)(1, p, 40, 0, 0, arg); break;
      case NODA_FORM_SIZE: {
        uint16_t length = 0;
        reinterpret_cast<SizeFn>(f.fn)(1, p, &length, 0, 0);
        break;
      }
      case NODA_FORM_OWN:
        if (name == "ioctl_upgrade_flash") {
          buffer[8] = 10;  // ten bytes of image: one chunk
          ioctl_upgrade_flash(1, p, 0, 0, arg, 0);
        } else {
          ASSERT_EQ(name, "ioctl_get_mac_list_pf");
          ioctl_get_mac_list_pf(1, p, 2, 0, 0, arg);
        }
        break;
    }
  }
};

TEST_F(CatalogueTest, EveryCommandSendsItsRowOnThePathOfItsRule) {
  const auto fns = functions();
  ASSERT_EQ(std::size(kCatalogue), 152u);
  ASSERT_EQ(fns.size(), 152u);
  ASSERT_EQ(NODA_MBOX_COMMAND_COUNT, 152);
  // Run 1: argument 2, adapter 2 has an iSCSI function; run 2: argument 1,
  // adapter 1 only a NIC function. The envelopes of the two runs tell the
  // rule: caller (ndis, scsi), adapter (scsi, ndis), 1 (scsi, scsi), 2 (ndis, ndis).
  noda_glob.adapter_flags[2] = NODA_FUNCTION_ISCSI;
  noda_glob.adapter_flags[1] = NODA_FUNCTION_NIC;
  const std::map<char, std::pair<const char*, const char*>> envelopes = {
      {'C', {"ndis", "scsi"}}, {'A', {"scsi", "ndis"}}, {'1', {"scsi", "scsi"}}, {'2', {"ndis", "ndis"}}};
  for (const Expected& e : kCatalogue) {
    SCOPED_TRACE(e.name);
    auto it = fns.find(e.name);
    ASSERT_NE(it, fns.end());
    const NODA_MboxCommand* row = NODA_find_mbox_command(e.name);
    ASSERT_NE(row, nullptr);
    const int32_t payload = e.payload == kCaller ? 40 : e.payload == kRecord ? 120 : e.payload;
    // Only the iSCSI function keeps the configuration marker: through the
    // NIC function nothing is sent.
    const bool marker = std::string(e.name).find("config_marker") != std::string::npos;
    int run = 0;
    for (int32_t arg : {2, 1}) {
      simhw::clearRequestLog();
      call(e.name, it->second, arg);
      EXPECT_EQ(noda_glob.version, 0);
      EXPECT_EQ(noda_glob.pf_number, 0);
      const auto sent = mailboxRequests();
      if (marker && run == 1) {
        EXPECT_TRUE(sent.empty());
        ++run;
        continue;
      }
      ASSERT_EQ(sent.size(), 1u) << "run " << run;
      const auto& f = sent[0].fields;
      const auto& want = envelopes.at(e.path);
      EXPECT_EQ(f["envelope"], run == 0 ? want.first : want.second) << "run " << run;
      EXPECT_EQ(f["subsystem"], e.subsystem);
      EXPECT_EQ(f["opcode"], e.opcode);
      EXPECT_EQ(f["version"], e.version);
      EXPECT_EQ(f["payloadLength"], payload);
      EXPECT_EQ(f["pf"], std::string(e.name) == "ioctl_get_mac_list_pf" ? 3 : 0);
      ++run;
    }
  }
}

TEST_F(CatalogueTest, AVersionOneCommandResetsTheVersionByteAlsoWhenItFails) {
  simhw::cna::injectStatus("", 1, 5, {{66, 0}});
  uint8_t payload[12] = {};
  EXPECT_EQ(ioctl_link_status_query_v1(1, payload, 0, 0, 1), 149);
  EXPECT_EQ(noda_glob.version, 0);
  EXPECT_EQ(onlyRequest().fields["version"], 1);
}

// Flash write record: operation, flash type, total length, start offset, data.
std::vector<uint8_t> flashRecord(uint32_t type, uint32_t total, uint32_t start) {
  std::vector<uint8_t> r(16 + total);
  const uint32_t fields[4] = {1, type, total, start};
  std::memcpy(r.data(), fields, sizeof fields);
  for (uint32_t i = 0; i < total; ++i) r[16 + i] = static_cast<uint8_t>(i * 7 + 3);
  return r;
}

uint32_t word(const simhw::LoggedRequest& r, size_t index) {
  const std::vector<uint8_t> head = r.fields["requestHead"].get<std::vector<uint8_t>>();
  uint32_t v = 0;
  std::memcpy(&v, head.data() + 4 * index, 4);
  return v;
}

TEST_F(CatalogueTest, UpgradeFlashSendsTheImageInChunks) {
  struct Case {
    bool offsetFlag;
    std::vector<uint32_t> offsets;
  };
  for (const Case& c : {Case{true, {0x1000, 0x1000 + 32768, 0x1000 + 65536}}, Case{false, {0, 0, 0}}}) {
    SCOPED_TRACE(c.offsetFlag);
    simhw::clearRequestLog();
    auto record = flashRecord(9, 65537, 0x1000);
    ASSERT_EQ(ioctl_upgrade_flash(1, record.data(), 0, 0, 2, c.offsetFlag), 0);
    const auto sent = mailboxRequests();
    ASSERT_EQ(sent.size(), 3u);
    const uint32_t lengths[3] = {32768, 32768, 1}, operations[3] = {2, 2, 1};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(sent[i].fields["payloadLength"], 32788);
      EXPECT_EQ(word(sent[i], 0), operations[i]);
      EXPECT_EQ(word(sent[i], 1), 9u);
      EXPECT_EQ(word(sent[i], 2), lengths[i]);
      EXPECT_EQ(word(sent[i], 3), c.offsets[i]);
    }
  }
  // The firmware put the whole image together.
  const auto state = simhw::cna::controllerState("k0");
  EXPECT_EQ(state["flash"]["9"]["length"], 65537);
  EXPECT_EQ(state["flash"]["9"]["chunks"], 3);

  simhw::clearRequestLog();
  auto empty = flashRecord(9, 0, 0);
  EXPECT_EQ(ioctl_upgrade_flash(1, empty.data(), 0, 0, 2, 1), 0);
  EXPECT_TRUE(mailboxRequests().empty());
}

TEST_F(CatalogueTest, UpgradeFlashFailuresGiveRawOrSignatureStatuses) {
  struct Case {
    uint32_t type;
    simhw::cna::FwStatus answer;
    int32_t result;
  };
  for (const Case& c : {Case{23, {1, 77}, 0}, Case{9, {1, 77}, 1}, Case{9, {23, 87}, 337}, Case{9, {23, 86}, 336},
                        Case{9, {66, 0}, 66}, Case{9, {2, 5}, 2}}) {
    SCOPED_TRACE(testing::Message() << c.type << " " << int(c.answer.status) << "/" << c.answer.additional);
    simhw::clearRequestLog();
    simhw::cna::injectStatus("", 1, 7, {c.answer});
    auto record = flashRecord(c.type, 40000, 0);
    EXPECT_EQ(ioctl_upgrade_flash(1, record.data(), 0, 0, 1, 0), c.result);
    EXPECT_EQ(mailboxRequests().size(), 1u) << "a failed chunk ends the write";
  }
  // A refused request ends it with 1.
  simhw::faults::onControl("", 24, {simhw::faults::Step::fail(plat::err::kGenFailure)});
  auto record = flashRecord(9, 10, 0);
  EXPECT_EQ(ioctl_upgrade_flash(1, record.data(), 0, 0, 1, 0), 1);
}

TEST_F(CatalogueTest, FlashComponentDetailsReturnsTheFirmwareStatusByte) {
  // The firmware keeps the last 4 bytes of a section, where a CRC ends it.
  auto image = flashRecord(5, 100, 0);
  ASSERT_EQ(ioctl_upgrade_flash(1, image.data(), 0, 0, 2, 0), 0);
  uint32_t last = 0;
  std::memcpy(&last, image.data() + 16 + 96, 4);
  uint32_t query[6] = {4, 5, 4, 96, 0, 0};
  EXPECT_EQ(ioctl_get_flash_component_details(1, query, 0, 0, 2), 0);
  EXPECT_EQ(query[4], last);

  simhw::cna::injectStatus("", 1, 6, {{66, 0}});
  uint32_t unchanged[6] = {4, 5, 4, 0, 0xAB, 0};
  EXPECT_EQ(ioctl_get_flash_component_details(1, unchanged, 0, 0, 2), 66);
  EXPECT_EQ(unchanged[4], 0xABu);
}

TEST_F(CatalogueTest, TheConfigurationMarkerLivesOnTheIscsiFunction) {
  noda_glob.adapter_flags[0] = NODA_FUNCTION_NIC;
  noda_glob.adapter_flags[1] = NODA_FUNCTION_ISCSI;
  noda_glob.adapter_flags[2] = 0;
  uint32_t marker[33] = {1};
  simhw::clearRequestLog();
  EXPECT_EQ(ioctl_set_config_marker(1, marker, 0, 0, 0), 0) << "through the NIC function";
  EXPECT_EQ(ioctl_set_config_marker(1, marker, 0, 0, 2), 1) << "no function";
  EXPECT_TRUE(mailboxRequests().empty());
  EXPECT_EQ(ioctl_set_config_marker(1, marker, 0, 0, 1), 0);
  uint32_t read[33] = {};
  EXPECT_EQ(ioctl_get_config_marker(1, read, 0, 0, 1), 0);
  EXPECT_EQ(read[0], 1u);
  uint32_t viaNic[33] = {};
  EXPECT_EQ(ioctl_get_config_marker(1, viaNic, 0, 0, 0), 0);
  EXPECT_EQ(viaNic[0], 0u) << "reads as not configured";

  // The iSCSI start-up's flag is the same marker.
  simhw::clearRequestLog();
  EXPECT_EQ(NODA_set_iscsi_config_flag(1, 0), 0);
  EXPECT_EQ(NODA_set_iscsi_config_flag(1, 2), 1);
  EXPECT_TRUE(mailboxRequests().empty());
  EXPECT_EQ(NODA_set_iscsi_config_flag(1, 1), 0);
  EXPECT_EQ(onlyRequest().fields["requestHead"][0], 1);
}

TEST_F(CatalogueTest, MacListOfAnotherPfCarriesItsNumberInTheHeader) {
  const simhw::Lab lab = simhw::currentLab();
  uint8_t payload[532] = {9, 1};
  ASSERT_EQ(ioctl_get_mac_list_pf(1, payload, 1, 0, 0, 2), 0);
  EXPECT_EQ(std::memcmp(payload + 2, lab.adapters[0].ports[1].functions[0].mac.data(), 6), 0);
  EXPECT_EQ(onlyRequest().fields["pf"], 2);
  EXPECT_EQ(noda_glob.pf_number, 0);
}

TEST_F(CatalogueTest, PersonalityCommandsUseTheCallersBuffer) {
  std::vector<uint8_t> buffer(16 + 512, 0);
  ASSERT_EQ(ioctl_get_available_personalities(1, buffer.data(), 0, 0, 1), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data() + 16)), "NIC/iSCSI");
  uint32_t length = 0;
  std::memcpy(&length, buffer.data() + 8, 4);
  EXPECT_EQ(length, 9u);
  std::vector<uint8_t> configured(16 + 8, 0);
  ASSERT_EQ(ioctl_get_configured_personality(1, configured.data(), 8, 0, 0, 1), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(configured.data() + 16), 5), "iSCSI");
  EXPECT_EQ(ioctl_get_available_personalities(1, buffer.data(), 0, 0, 3), 1) << "no carrier";
  // A controller whose model names its personalities answers those.
  simhw::cna::updateControllerState(
      "v0", [](nlohmann::json& m) { m["availablePersonalities"] = "NIC/iSCSI/FCoE/RDMA/iSER/NVMe"; });
  ASSERT_EQ(ioctl_get_available_personalities(1, buffer.data(), 0, 0, 1), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data() + 16)), "NIC/iSCSI/FCoE/RDMA/iSER/NVMe");
  simhw::cna::injectStatus("", 1, 113, {{1, 23}});
  EXPECT_EQ(ioctl_get_available_personalities(1, buffer.data(), 0, 0, 1), 1);
  EXPECT_NE(logText().find("ioctl_get_available_personalities:Additional status = 0x17"), std::string::npos);
}

}  // namespace
