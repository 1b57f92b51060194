/* The refreshes of Session and LUN groups. */
#include "iscsi/noda_session_groups.h"

#include <stddef.h>

#include "iscsi/noda_iscsi_tree.h"
#include "iscsi/noda_sessions.h"

/* The session's attributes, through its own context. */
static int refresh_session(NODA_Node* session) {
  const NODA_SessionContext* sc = NODA_session_context(session);
  if (!sc) return -1;
  const NODA_Route r = NODA_route_of(session);
  return get_session_attribs((int32_t)sc->device_index, r.domain, r.port, session) != 0;
}

int group_Session(NODA_Node* session) { return refresh_session(session) == 1 ? 1 : 0; }

int group_LUN(NODA_Node* lun) {
  NODA_Node* target = lun ? lun->parent : NULL;
  for (NODA_Node* s = target ? NODA_find_first_instance(target, "Session") : NULL; s; s = NODA_next_instance(s))
    if (refresh_session(s) == 0) return 0;
  return 1;
}
