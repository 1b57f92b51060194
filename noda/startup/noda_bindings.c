/* Every accessor, refresh callback and action handler this build binds by
 * name, one row each (the names are schema/noda_callbacks.def's). An area
 * that implements a callback adds its row here. */
#include "iscsi/noda_port_attribs.h"
#include "iscsi/noda_sessions.h"
#include "maint/noda_adapter_attribs.h"
#include "maint/noda_controller_attribs.h"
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
};

int NODA_register_start_bindings(void) {
  return NODA_register_bindings(k_bindings, sizeof k_bindings / sizeof k_bindings[0]);
}
