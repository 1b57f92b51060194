#include "startup/noda_backend.h"

#include "device/noda_discovery.h"
#include "device/noda_devstate.h"
#include "device/noda_os.h"
#include "engine/noda_context.h"
#include "engine/noda_log.h"
#include "engine/noda_startup.h"
#include "engine/noda_status.h"
#include "iscsi/noda_eto.h"
#include "iscsi/noda_iscsi_startup.h"
#include "iscsi/noda_target_file.h"
#include "maint/noda_adapter_attribs.h"
#include "maint/noda_controller_attribs.h"
#include "maint/noda_extfat.h"
#include "portcfg/noda_config_prof.h"
#include "portcfg/noda_personality.h"
#include "portcfg/noda_port_discovery.h"
#include "portcfg/noda_profiles.h"
#include "startup/noda_enumerate.h"
#include "portcfg/noda_ncsi.h"
#include "portcfg/noda_phy.h"

#define NODA_SERVICE_VERSION 11, 4, 138, 0
#define NODA_HIERARCHY_VERSION 10, 6

int NODA_update_current_personality(NODA_Node* adapter) {
  NODA_Node* personality = NODA_find_child(adapter, "Personality", NODA_KIND_GROUP);
  if (!personality) return 1;
  if (noda_glob.virtual_function) {
    NODA_set_child_value(personality, "CurrentPersonality", "N/A");
    NODA_record_status(256);
    return 1;
  }
  const int32_t device_index = NODA_get_vk_port_number(NODA_first_physical_function(adapter));
  int32_t status = NODA_get_adapter_current_personality(device_index, 0, 0, adapter, personality);
  /* 213 and 288: the adapter has no profile-based personality. */
  if (status == 213 || status == 288)
    return NODA_get_legacy_adapter_current_personality(device_index, 0, 0, adapter, personality) != 0;
  return status == 1;
}

/* The steps run once per adapter, in order; each traces its own failure. */
static void start_adapter(NODA_Node* adapter) {
  NODA_init_event_log(adapter);
  NODA_list_available_profiles(adapter);
  NODA_get_active_profiles(adapter);
  NODA_get_configured_profiles(adapter);
  NODA_get_link_reconfig_details(adapter, 0);
  NODA_get_port_discovery_config(adapter);
  NODA_extfat_modules(adapter);
  NODA_Node* ncsi = NODA_find_child(adapter, "NCSI", NODA_KIND_GROUP);
  if (ncsi) NODA_get_ncsi_attributes(ncsi, ncsi, 1);
  NODA_update_oem_props(adapter);
  NODA_update_available_personalities(adapter);
  NODA_update_current_personality(adapter);
  NODA_update_diagnostics_prop(adapter);
  NODA_update_cntr_additional_attribs(adapter);
}

int backend_init(void) {
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s:Called.\n", __func__);
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "NODAServiceVersion   = %d.%d.%d.%d\n", NODA_SERVICE_VERSION);
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "NODAHierarchyVersion = %d.%d\n", NODA_HIERARCHY_VERSION);
  NODA_os_startup();
  NODA_start_10GbaseT_clock();
  NODA_check_for_corrupted_database();

  NODA_reset_device_state();
  noda_glob.iscsi_valid_hba = NODA_open_iscsi_handles(noda_glob.iscsi_handles, NODA_MAX_FUNCTIONS);
  noda_glob.nic_valid_hba = NODA_open_nic_handles(noda_glob.nic_handles, NODA_MAX_FUNCTIONS);
  NODA_log(NODA_LOG_INTERNAL, NODA_LOG_DEBUG, "%s:nic_valid_hba = %d\n", __func__, noda_glob.nic_valid_hba);
  if (noda_glob.iscsi_valid_hba == 0 && noda_glob.nic_valid_hba == 0) {
    NODA_log(NODA_LOG_INTERNAL, NODA_LOG_CRITICAL, "%s:Arkavellon Adapter Not Found.\n", __func__);
    NODA_record_status(313);
    return 0;
  }

  NODA_enumerate_iscsi_functions();
  NODA_enumerate_nic_functions();
  NODA_build_port_function_map();
  NODA_refresh_all_eto();

  /* The configured profiles of every adapter, written once whole (or left
   * as they are): a reader never finds the file gone or half built. */
  NODA_cprofile_collect_begin();
  NODA_Node* root = NODA_main_hierarchy()->root;
  for (NODA_Node* adapter = NODA_find_first_instance(root, "Vandrel"); adapter; adapter = NODA_next_instance(adapter))
    start_adapter(adapter);
  NODA_cprofile_collect_end();

  NODA_set_child_value(root, "NODAServiceVersion", NODA_SERVICE_VERSION_TEXT, NODA_SERVICE_VERSION);
  NODA_set_child_value(root, "NODAHierarchyVersion", NODA_HIERARCHY_VERSION_TEXT, NODA_HIERARCHY_VERSION);
  NODA_iscsi_startup();
  return 0;
}

/* --- teardown ------------------------------------------------------------------------- */

static void free_context(NODA_Node* group) {
  NODA_GroupData* g = NODA_group_data(group);
  if (!g || !g->adapter_context) return;
  NODA_free(g->adapter_context);
  g->adapter_context = NULL;
}

static void free_instances(NODA_Node* parent, const char* type) {
  for (NODA_Node* n = NODA_find_first_instance(parent, type); n; n = NODA_next_instance(n)) free_context(n);
}

/* The contexts the iSCSI side keeps below an initiator's targets. */
static void free_initiator_contexts(NODA_Node* initiator) {
  for (NODA_Node* target = NODA_find_first_instance(initiator, "Target"); target; target = NODA_next_instance(target)) {
    for (NODA_Node* s = NODA_find_first_instance(target, "Session"); s; s = NODA_next_instance(s)) {
      free_instances(s, "Connection");
      free_context(s);
    }
    free_instances(target, "LUN");
  }
}

void NODA_release_contexts(void) {
  NODA_Hierarchy* h = NODA_main_hierarchy();
  NODA_Node* root = h->root;
  for (NODA_Node* adapter = root ? NODA_find_first_instance(root, "Vandrel") : NULL; adapter;
       adapter = NODA_next_instance(adapter)) {
    free_instances(adapter, "NICPhysicalHBA");
    free_instances(adapter, "PortDiscoveryAndConfiguration");
    for (NODA_Node* f = NODA_find_first_instance(adapter, "iSCSIPhysicalHBA"); f; f = NODA_next_instance(f)) {
      NODA_Node* network = NODA_find_child(f, "Network", NODA_KIND_GROUP);
      if (network) free_context(NODA_find_child(network, "TCPIPConfiguration", NODA_KIND_GROUP));
      for (NODA_Node* l = NODA_find_first_instance(f, "LogicalHBA"); l; l = NODA_next_instance(l))
        free_initiator_contexts(l);
      free_context(f);
    }
  }
  NODA_close_iscsi_handles(noda_glob.iscsi_handles, NODA_MAX_FUNCTIONS);
  NODA_close_nic_handles(noda_glob.nic_handles, NODA_MAX_FUNCTIONS);
}
