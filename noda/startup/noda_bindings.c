/* Every accessor, refresh callback and action handler this build binds by
 * name, one row each (the names are schema/noda_callbacks.def's). An area
 * that implements a callback adds its row here. */
#include "iscsi/noda_boot_session.h"
#include "iscsi/noda_chap.h"
#include "iscsi/noda_eto.h"
#include "iscsi/noda_initiator_name.h"
#include "iscsi/noda_ipv4.h"
#include "iscsi/noda_ipv6.h"
#include "iscsi/noda_iscsi_startup.h"
#include "iscsi/noda_isns.h"
#include "iscsi/noda_iscsi_tree.h"
#include "iscsi/noda_login_options.h"
#include "iscsi/noda_logout.h"
#include "iscsi/noda_luns.h"
#include "iscsi/noda_port_attribs.h"
#include "iscsi/noda_port_props.h"
#include "iscsi/noda_refresh.h"
#include "iscsi/noda_routes.h"
#include "iscsi/noda_sendtargets.h"
#include "iscsi/noda_session_list.h"
#include "iscsi/noda_sessions.h"
#include "iscsi/noda_static_targets.h"
#include "iscsi/noda_target_login.h"
#include "iscsi/noda_target_file.h"
#include "maint/noda_adapter_attribs.h"
#include "maint/noda_adapter_status.h"
#include "maint/noda_baset.h"
#include "maint/noda_controller_attribs.h"
#include "maint/noda_coredump.h"
#include "maint/noda_erase.h"
#include "maint/noda_event_log.h"
#include "maint/noda_extfat.h"
#include "maint/noda_flash.h"
#include "maint/noda_loopback.h"
#include "maint/noda_service_data.h"
#include "portcfg/noda_app_tlv.h"
#include "portcfg/noda_channels.h"
#include "portcfg/noda_configured.h"
#include "portcfg/noda_dcbx.h"
#include "portcfg/noda_flow_control.h"
#include "portcfg/noda_mac.h"
#include "portcfg/noda_mchannel.h"
#include "portcfg/noda_ncsi.h"
#include "portcfg/noda_netboot.h"
#include "portcfg/noda_nic_props.h"
#include "portcfg/noda_link_speed.h"
#include "portcfg/noda_lldp.h"
#include "portcfg/noda_personality.h"
#include "portcfg/noda_phy.h"
#include "portcfg/noda_port_state.h"
#include "portcfg/noda_profiles.h"
#include "portcfg/noda_softcap.h"
#include "portcfg/noda_sriov.h"
#include "portcfg/noda_vepa.h"
#include "schema/noda_registry.h"
#include "startup/noda_backend.h"

static const NODA_Binding k_bindings[] = {
    NODA_BIND_ACCESSOR(handle_Omnilect),
    NODA_BIND_ACCESSOR(handle_vk_controller_properties),
    NODA_BIND_ACCESSOR(handle_vk_controller_additional_properties),
    NODA_BIND_ACCESSOR(handle_vk_temperature),
    NODA_BIND_ACCESSOR(handle_port_config_props),
    NODA_BIND_ACCESSOR(handle_LogicalLinkStatus),
    NODA_BIND_ACCESSOR(handle_iSCSIPhysicalHBA_Network_NICConfiguration_MACAddress),
    NODA_BIND_ACCESSOR(handle_NodeStatistics),
    NODA_BIND_ACCESSOR(handle_initiator_statistics_props),
    NODA_BIND_ACCESSOR(handle_LoginStatistics),
    NODA_BIND_ACCESSOR(handle_SessionStatistics),
    NODA_BIND_ACCESSOR(handle_session_props),
    NODA_BIND_ACCESSOR(handle_connection_props),
    NODA_BIND_ACCESSOR(handle_TargetAlias),
    NODA_BIND_ACCESSOR(handle_ETO),
    NODA_BIND_ACCESSOR(handle_LogicalHBA_Enabled),
    NODA_BIND_ACCESSOR(handle_boot_session),
    NODA_BIND_ACCESSOR(handle_lun_inquiry_props),
    NODA_BIND_ACCESSOR(handle_lun_capacity_props),
    NODA_BIND_ACCESSOR(handle_LUNNumber),
    NODA_BIND_REFRESH(group_Target),
    NODA_BIND_REFRESH(group_Session),
    NODA_BIND_REFRESH(group_LUN),
    NODA_BIND_HANDLER(do_ReScanLUNS),
    NODA_BIND_HANDLER(do_Logout),
    NODA_BIND_HANDLER(do_Login),
    NODA_BIND_HANDLER(do_StdInquiry),
    NODA_BIND_HANDLER(do_SCSIWrite),
    /* static targets, login options and CHAP */
    NODA_BIND_HANDLER(do_AddTarget),
    NODA_BIND_HANDLER(do_DeleteTarget),
    NODA_BIND_HANDLER(do_AddTargetPortal),
    NODA_BIND_HANDLER(do_DeleteTargetPortal),
    NODA_BIND_ACCESSOR(handle_initiator_loginoptions),
    NODA_BIND_ACCESSOR(handle_initiator_authentication),
    NODA_BIND_ACCESSOR(handle_target_loginoptions),
    NODA_BIND_ACCESSOR(handle_target_authentication),
    NODA_BIND_ACCESSOR(handle_stp_loginoptions),
    NODA_BIND_ACCESSOR(handle_stp_authentication),
    NODA_BIND_ACCESSOR(handle_TargetType),
    NODA_BIND_HANDLER(do_ConfigureCHAP),
    NODA_BIND_HANDLER(do_DeleteCHAP),
    /* SendTargets and iSNS discovery, the target refresh */
    NODA_BIND_HANDLER(do_AddSendTargetPortal),
    NODA_BIND_HANDLER(do_DeleteSendTargetPortal),
    NODA_BIND_HANDLER(do_DiscoverTargets),
    NODA_BIND_HANDLER(do_RefreshAvailableTargets),
    NODA_BIND_REFRESH(group_Discovery),
    NODA_BIND_HANDLER(do_ConfigureiSNSServer),
    NODA_BIND_HANDLER(do_DeleteiSNSServer),
    NODA_BIND_HANDLER(do_DiscoveryiSNSThruDHCP),
    NODA_BIND_REFRESH(group_iSNS),
    /* the iSCSI port's network, initiator name and port settings */
    NODA_BIND_ACCESSOR(handle_InitiatorIPAddress),
    NODA_BIND_ACCESSOR(handle_DefaultGateway),
    NODA_BIND_HANDLER(do_ConfigureIPAddress),
    NODA_BIND_HANDLER(do_DHCPEnable),
    NODA_BIND_HANDLER(do_DHCPDisable),
    NODA_BIND_HANDLER(do_ConfigureVLAN),
    NODA_BIND_HANDLER(do_VLANDisable),
    NODA_BIND_HANDLER(do_DeleteDefaultGateway),
    NODA_BIND_ACCESSOR(handle_IPv6State),
    NODA_BIND_ACCESSOR(handle_InitiatorLinkLocalAddress),
    NODA_BIND_ACCESSOR(handle_InitiatorRoutableAddress),
    NODA_BIND_ACCESSOR(handle_DefaultIPv6Gateway),
    NODA_BIND_HANDLER(do_DeleteDefaultIPv6Gateway),
    NODA_BIND_HANDLER(do_AutoAssignEnable),
    NODA_BIND_HANDLER(do_AutoAssignDisable),
    NODA_BIND_HANDLER(do_ConfigureIPv6Address),
    NODA_BIND_HANDLER(do_AddRouteTableEntry),
    NODA_BIND_HANDLER(do_DeleteRouteTableEntry),
    NODA_BIND_HANDLER(do_RefreshRouteTableEntry),
    NODA_BIND_HANDLER(do_AddARPTableEntry),
    NODA_BIND_HANDLER(do_DeleteARPTableEntry),
    NODA_BIND_HANDLER(do_RefreshARPTableEntry),
    NODA_BIND_HANDLER(do_Ping),
    NODA_BIND_ACCESSOR(handle_name_params),
    NODA_BIND_ACCESSOR(handle_MaxBytesPerSecond),
    NODA_BIND_ACCESSOR(handle_MaxIosPerSecond),
    NODA_BIND_ACCESSOR(handle_iSNSEnabled),
    NODA_BIND_ACCESSOR(handle_iSCSIBIOSEnable),
    NODA_BIND_ACCESSOR(handle_ActivePort),
    /* firmware event log, firmware logging, erase and controller mode */
    NODA_BIND_HANDLER(do_RefreshEventLog),
    NODA_BIND_HANDLER(do_ClearEventLog),
    NODA_BIND_ACCESSOR(extfat_mode_accessor),
    NODA_BIND_HANDLER(do_EnableLoggingOnAllModules),
    NODA_BIND_HANDLER(do_DisableLoggingOnAllModules),
    NODA_BIND_HANDLER(do_SetDefaultLoggingConfiguration),
    NODA_BIND_HANDLER(do_RetrieveARMLog),
    NODA_BIND_HANDLER(do_EraseAllConfiguration),
    NODA_BIND_HANDLER(do_EraseConfiguration),
    NODA_BIND_HANDLER(do_ErasePortandDiscoveryConfiguration),
    NODA_BIND_HANDLER(do_EraseNICConfiguration),
    NODA_BIND_HANDLER(do_ResetFactoryDefaults),
    NODA_BIND_HANDLER(do_RefreshNICConfig),
    NODA_BIND_ACCESSOR(handle_AdvancedMode),
    /* diagnostics and adapter status */
    NODA_BIND_HANDLER(do_EnterLoopBackMode),
    NODA_BIND_HANDLER(do_ExitLoopBackMode),
    NODA_BIND_HANDLER(do_NetworkLoopBackTest),
    NODA_BIND_HANDLER(do_HostToDDRDMATest),
    NODA_BIND_HANDLER(do_RunTDR),
    NODA_BIND_HANDLER(do_SelfTest),
    NODA_BIND_HANDLER(do_ClearCounters),
    NODA_BIND_ACCESSOR(handle_ControllerStatus),
    NODA_BIND_ACCESSOR(handle_PCIExpressBusWidth),
    NODA_BIND_ACCESSOR(handle_PCIExpressLinkSpeed),
    NODA_BIND_ACCESSOR(handle_FFVName),
    NODA_BIND_ACCESSOR(handle_RebootRequired),
    NODA_BIND_ACCESSOR(handle_fru_vpd_data),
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
    /* NIC functions: vNIC, MAC addresses, SR-IOV, VEPA and ARI, virtual
     * functions, network boot, bandwidth soft cap, NICCIM and CIM */
    NODA_BIND_ACCESSOR(handle_NIC_vNIC_config),
    NODA_BIND_ACCESSOR(handle_iSCSI_vNIC_config),
    NODA_BIND_ACCESSOR(handle_NIC_vNIC_bandwidth),
    NODA_BIND_ACCESSOR(handle_iSCSI_vNIC_bandwidth),
    NODA_BIND_ACCESSOR(handle_NICPhysicalHBA_PermanentMACAddress),
    NODA_BIND_ACCESSOR(handle_iSCSIPhysicalHBA_Network_NICConfiguration_PermanentMACAddress),
    NODA_BIND_ACCESSOR(handle_NICPhysicalHBA_MACAddress),
    NODA_BIND_ACCESSOR(handle_VolatileMACAddress),
    NODA_BIND_ACCESSOR(handle_ProfileManagement_ConfiguredProfile_Port_Function_MACAddress),
    NODA_BIND_ACCESSOR(handle_FCoEWWPN),
    NODA_BIND_ACCESSOR(handle_NICPhysicalHBA_SRIOVState),
    NODA_BIND_ACCESSOR(handle_AProf_SRIOVState),
    NODA_BIND_ACCESSOR(handle_CProf_SRIOVState),
    NODA_BIND_ACCESSOR(handle_VEPAState),
    NODA_BIND_ACCESSOR(handle_PortState),
    /* a port's PHY and link speeds */
    NODA_BIND_ACCESSOR(handle_PhysicalLinkStatus),
    NODA_BIND_ACCESSOR(handle_PHYType),
    NODA_BIND_ACCESSOR(handle_TXThrottle),
    NODA_BIND_ACCESSOR(handle_10GbaseT_properties),
    NODA_BIND_ACCESSOR(handle_PHYLinkDownReason),
    NODA_BIND_ACCESSOR(handle_10baseT_nvpvalue),
    NODA_BIND_ACCESSOR(handle_PortSpeed),
    NODA_BIND_ACCESSOR(handle_FCoELinkSpeed),
    NODA_BIND_ACCESSOR(handle_get_link_speed_properties),
    NODA_BIND_HANDLER(do_SetPortSpeed),
    /* a port's DCBX, application TLVs and LLDP; the adapter's NC-SI */
    NODA_BIND_ACCESSOR(handle_pfc_feature_vars),
    NODA_BIND_ACCESSOR(handle_pg_feature_vars),
    NODA_BIND_ACCESSOR(handle_app_feature_vars),
    NODA_BIND_ACCESSOR(handle_pg15_membership),
    NODA_BIND_ACCESSOR(handle_bwg_props),
    NODA_BIND_ACCESSOR(handle_DCBXState),
    NODA_BIND_ACCESSOR(handle_DCBXMode),
    NODA_BIND_ACCESSOR(handle_dcbx_port_vars),
    NODA_BIND_ACCESSOR(handle_dcbx_stats_props),
    NODA_BIND_ACCESSOR(handle_update_qcn_props),
    NODA_BIND_ACCESSOR(handle_apptlv_feature_vars),
    NODA_BIND_REFRESH(group_AdministratorTLVSetting),
    NODA_BIND_REFRESH(group_PeerTLVSetting),
    NODA_BIND_REFRESH(group_OperationalTLVSettings),
    NODA_BIND_HANDLER(do_ConfigurePGSettings),
    NODA_BIND_HANDLER(do_AddApplicationTLV),
    NODA_BIND_HANDLER(do_DeleteApplicationTLV),
    NODA_BIND_ACCESSOR(handle_LLDP_properties),
    NODA_BIND_ACCESSOR(handle_lldp_stats_props),
    NODA_BIND_ACCESSOR(handle_ncsi_static_configuration),
    NODA_BIND_ACCESSOR(handle_ncsi_dynamic_configuration),
    NODA_BIND_ACCESSOR(handle_get_ncsi_version),
    NODA_BIND_ACCESSOR(handle_IPLMaxFunctionNumber),
    NODA_BIND_ACCESSOR(handle_SettableMaxFunctionNumber),
    NODA_BIND_ACCESSOR(handle_MaxFunctionNumber),
    NODA_BIND_HANDLER(do_SetMaxFunctionNumber),
    NODA_BIND_REFRESH(group_NICPhysicalHBA),
    NODA_BIND_ACCESSOR(handle_niclogicalhba_macaddress),
    NODA_BIND_ACCESSOR(handle_niclogicalhba_vlanid),
    NODA_BIND_ACCESSOR(handle_niclogicalhba_txrate),
    NODA_BIND_ACCESSOR(handle_LinkStatus),
    NODA_BIND_ACCESSOR(handle_NICPhysicalHBA_LogicalLinkStatus),
    NODA_BIND_ACCESSOR(handle_NICPhysicalHBA_MTUSize),
    NODA_BIND_ACCESSOR(handle_AvailableNetworkBootMethods),
    NODA_BIND_ACCESSOR(handle_networkboot_config),
    NODA_BIND_HANDLER(do_NICPhysicalHBA_NetworkBootConfiguration_SetNetworkBoot),
    NODA_BIND_HANDLER(do_NICPhysicalHBA_NetworkBootConfiguration_ConfigureVLAN),
    NODA_BIND_ACCESSOR(handle_nic_bandwidth_softcap),
    NODA_BIND_ACCESSOR(handle_iscsi_bandwidth_softcap),
    NODA_BIND_ACCESSOR(handle_NICCIM_PortControllerName),
    NODA_BIND_ACCESSOR(handle_NICCIM_ControllerType),
    NODA_BIND_ACCESSOR(handle_NICCIM_ProtocolSupported),
    NODA_BIND_ACCESSOR(handle_NICCIM_MaxSupportedController),
    NODA_BIND_ACCESSOR(handle_CIM_ProtocolIfType),
    NODA_BIND_ACCESSOR(handle_CIM_LinkTechnology),
    NODA_BIND_ACCESSOR(handle_CIM_Capabilities),
    NODA_BIND_ACCESSOR(handle_CIM_EnabledCapabilities),
    NODA_BIND_ACCESSOR(handle_CIM_IPProtocolIfType),
    NODA_BIND_ACCESSOR(handle_CIM_IPProtocolEndPointName),
    NODA_BIND_ACCESSOR(handle_CIM_IPv4Address),
    NODA_BIND_ACCESSOR(handle_CIM_IPv6Address),
    NODA_BIND_ACCESSOR(handle_CIM_SubnetMask),
    NODA_BIND_ACCESSOR(handle_CIM_GateWay),
    NODA_BIND_ACCESSOR(handle_CIM_IPv6GateWay),
    NODA_BIND_ACCESSOR(handle_CIM_AddressOrigin),
};

/* The erase lives below the iSCSI initiator, so it reaches these through
 * the services it declares. */
static int remove_logical_hba_entries(NODA_Node* logical_hba) {
  return NODA_remove_entry_from_file(logical_hba, NULL, NULL, NULL, 0, NODA_FILE_LOGICAL_HBA);
}
static const NODA_EraseServices k_erase_services = {
    NODA_delete_group_instances,
    remove_logical_hba_entries,
    NODA_update_nic_config,
    NODA_update_permanent_mac,
};

int NODA_register_start_bindings(void) {
  NODA_register_erase_services(&k_erase_services);
  return NODA_register_bindings(k_bindings, sizeof k_bindings / sizeof k_bindings[0]);
}
