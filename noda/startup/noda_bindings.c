/* Every accessor, refresh callback and action handler this build binds by
 * name, one row each (the names are schema/noda_callbacks.def's). An area
 * that implements a callback adds its row here. */
#include "iscsi/noda_port_attribs.h"
#include "iscsi/noda_sessions.h"
#include "maint/noda_adapter_attribs.h"
#include "maint/noda_controller_attribs.h"
#include "maint/noda_coredump.h"
#include "maint/noda_flash.h"
#include "maint/noda_service_data.h"
#include "portcfg/noda_channels.h"
#include "portcfg/noda_configured.h"
#include "portcfg/noda_flow_control.h"
#include "portcfg/noda_mchannel.h"
#include "portcfg/noda_personality.h"
#include "portcfg/noda_profiles.h"
#include "schema/noda_registry.h"
#include "startup/noda_backend.h"

static const NODA_Binding k_bindings[] = {
    NODA_BIND_ACCESSOR(handle_Omnilect),
    NODA_BIND_ACCESSOR(handle_vk_controller_properties),
    NODA_BIND_ACCESSOR(handle_vk_controller_additional_properties),
    NODA_BIND_ACCESSOR(handle_vk_temperature),
    NODA_BIND_ACCESSOR(handle_iscsi_link_props),
    NODA_BIND_ACCESSOR(handle_LogicalLinkStatus),
    NODA_BIND_ACCESSOR(handle_iscsi_mac_address),
    NODA_BIND_ACCESSOR(handle_iscsi_node_stats),
    NODA_BIND_ACCESSOR(handle_iscsi_session_failure_stats),
    NODA_BIND_ACCESSOR(handle_iscsi_login_stats),
    NODA_BIND_ACCESSOR(handle_session_statistics),
    NODA_BIND_ACCESSOR(handle_session_info),
    NODA_BIND_ACCESSOR(handle_connection_info),
    /* firmware update and service data */
    NODA_BIND_HANDLER(do_UpgradeFlashROM),
    NODA_BIND_HANDLER(do_RetrieveArkavellonCoreDump),
    NODA_BIND_HANDLER(do_RetrieveFwCliData),
    NODA_BIND_ACCESSOR(handle_BeaconState),
    NODA_BIND_HANDLER(do_Beacon),
    NODA_BIND_ACCESSOR(handle_FATDataValid),
    NODA_BIND_HANDLER(do_RetrieveFATData),
    NODA_BIND_HANDLER(do_ClearFATData),
    NODA_BIND_HANDLER(do_DumpTransceiverData),
    NODA_BIND_HANDLER(do_DumpiSCSIPCIConfigRegion),
    NODA_BIND_HANDLER(do_DumpNICPCIConfigRegion),
    NODA_BIND_ACCESSOR(handle_AvailableProtocols),
    NODA_BIND_ACCESSOR(handle_ConfiguredLinkConfigID),
    NODA_BIND_ACCESSOR(handle_ConfiguredPersonality),
    NODA_BIND_HANDLER(do_SetProfileId),
    NODA_BIND_HANDLER(do_SetFactoryDefaults),
    NODA_BIND_HANDLER(do_SetLinkConfigFactoryDefaults),
    NODA_BIND_HANDLER(do_SetLinkConfigID),
    NODA_BIND_HANDLER(do_SetPersonality),
    NODA_BIND_ACCESSOR(handle_MinBandWidth),
    NODA_BIND_ACCESSOR(handle_MaxBandWidth),
    NODA_BIND_ACCESSOR(handle_LogicalLinkState),
    NODA_BIND_ACCESSOR(handle_LPVID),
    NODA_BIND_ACCESSOR(handle_channel_outer_vlan),
    NODA_BIND_ACCESSOR(handle_channel_vnic_name),
    NODA_BIND_HANDLER(do_ConfigureQoS),
    NODA_BIND_REFRESH(group_Vandrel_PortDiscoveryAndConfiguration_ChannelManagement),
    NODA_BIND_ACCESSOR(handle_SupportedMCTypes),
    NODA_BIND_ACCESSOR(handle_ChannelManagement_details),
    NODA_BIND_HANDLER(do_ConfigureChannelManagement),
    NODA_BIND_ACCESSOR(handle_flow_control_properties),
    NODA_BIND_ACCESSOR(handle_vlan_properties),
    NODA_BIND_ACCESSOR(handle_ConfiguredProfile_ProfileId),
    NODA_BIND_ACCESSOR(handle_ConfiguredProfile_Port_MCType),
    NODA_BIND_ACCESSOR(handle_ConfiguredProfile_Port_Function_Protocol),
    NODA_BIND_ACCESSOR(handle_MaxFunctionsPerPort),
    NODA_BIND_ACCESSOR(handle_IsRoCEEnabled),
    NODA_BIND_HANDLER(do_SaveProfile),
};

int NODA_register_start_bindings(void) {
  return NODA_register_bindings(k_bindings, sizeof k_bindings / sizeof k_bindings[0]);
}
