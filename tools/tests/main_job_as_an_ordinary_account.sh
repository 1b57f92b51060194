#!/usr/bin/env bash
# The main job (what scripts/run-lab.sh runs after its build) as an
# ordinary account: kvtroot setup and show, then Portcmd listhbas and
# hbaattributes of the first port, in a system root of the account's own.
# Run by root (as CI runs the tests), the job runs through setpriv as the
# account "nobody", which every Debian system has; otherwise as the
# account that runs the test.
set -euo pipefail
STAGE="$1"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
chmod 755 "$WORK"
mkdir "$WORK/home"

if [ "$(id -u)" -eq 0 ]; then
  ACCOUNT_UID="$(getent passwd nobody | cut -d: -f3)"
  ACCOUNT_GID="$(getent passwd nobody | cut -d: -f4)"
  ACCOUNT_UID="${ACCOUNT_UID:-65534}"
  ACCOUNT_GID="${ACCOUNT_GID:-65534}"
  chown "$ACCOUNT_UID:$ACCOUNT_GID" "$WORK/home"
  as_account() {
    setpriv --reuid="$ACCOUNT_UID" --regid="$ACCOUNT_GID" --clear-groups \
      env -i PATH=/usr/bin:/bin HOME="$WORK/home" KVT_SYSTEM_ROOT="$WORK/home/root" "$@"
  }
  # A build below a folder the account cannot enter (a checkout in /root)
  # is copied where it can.
  if ! as_account test -x "$STAGE/Portcmd" -a -r "$STAGE/Common/libMgmtcore.so"; then
    cp -a "$STAGE" "$WORK/stage"
    chmod -R a+rX "$WORK/stage"
    STAGE="$WORK/stage"
  fi
else
  as_account() { env HOME="$WORK/home" KVT_SYSTEM_ROOT="$WORK/home/root" "$@"; }
fi

fail() {
  echo "main job as an ordinary account: $*" >&2
  exit 1
}

as_account "$STAGE/kvtroot" setup || fail "kvtroot setup failed"
SHOW="$(as_account "$STAGE/kvtroot" show)" || fail "kvtroot show failed"
grep -qx "Administrator: yes" <<<"$SHOW" || fail "the account that set up the root is not its administrator"
LIST="$(as_account "$STAGE/Portcmd" listhbas)" || fail "Portcmd listhbas failed: $LIST"
WWPN="$(awk -F': ' '/^Port WWN/ && wwpn == "" {wwpn = $2} END {print wwpn}' <<<"$LIST")"
[ -n "$WWPN" ] || fail "Portcmd listhbas showed no port WWN: $LIST"
as_account "$STAGE/Portcmd" hbaattributes "$WWPN" >/dev/null || fail "Portcmd hbaattributes $WWPN failed"

# A process that is not the host's administrator is refused, with a status.
set +e
REFUSED="$(as_account env KVT_NOT_ADMIN=1 "$STAGE/Portcmd" listhbas)"
STATUS=$?
set -e
[ "$STATUS" -ne 0 ] || fail "a non-administrator's listhbas exited 0"
grep -q "Must be Administrator" <<<"$REFUSED" || fail "a non-administrator's listhbas said: $REFUSED"
echo "main job as an ordinary account ($(as_account id -un 2>/dev/null || as_account id -u)): passed"
