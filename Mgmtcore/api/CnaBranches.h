// What the remote branch's converged members lend the remote client: this
// host's repository for the VN-tag provisioning.
#pragma once
#include "mgmtcore/rm_api.h"
#include "remote/ops/RemoteOps.h"

namespace api {

// The copy into this host's repository (RM_ImportHBAFileA) and the
// transfer of a repository file to the port's host (RM_SendHBAFileA).
remote::ops::RepositoryTransfer LocalRepositoryTransfer(RM_HostAddr host, HBA_WWN wwn);

}  // namespace api
