#include "iscsi/noda_chap.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "engine/noda_log.h"
#include "engine/noda_status.h"
#include "iscsi/noda_datafile.h"
#include "iscsi/noda_login_options.h"
#include "iscsi/noda_relogin.h"
#include "iscsi/noda_targets.h"

enum { P_METHOD = 0, P_INITIATOR_NAME = 1, P_INITIATOR_SECRET = 2, P_TARGET_NAME = 3, P_TARGET_SECRET = 4 };

static const char* param(const char* params, int i) { return params + (size_t)i * NODA_VALUE_SIZE; }

/* 0 when 'secret' is 12-16 characters, or "0x"/"0X" and an even 24-32
 * hexadecimal digits; else the status recorded (8 or 6), the length
 * messages naming the target's or the initiator's secret. */
static int check_secret(const char* secret, int target) {
  const size_t n = strlen(secret);
  if (n >= 2 && secret[0] == '0' && (secret[1] == 'x' || secret[1] == 'X')) {
    /* Digits first: an odd count is refused as odd whatever its length. */
    if (!NODA_is_hex_text(secret + 2, n - 2)) {
      NODA_set_last_status(6, "Invalid value. The valid values are 0-9, a-f and A-F.");
      return 6;
    }
    if ((n - 2) % 2 != 0) {
      NODA_set_last_status(6, "Invalid value. Odd number of characters are not allowed.");
      return 6;
    }
    if (n < 26 || n > 34) {
      NODA_set_last_status(8, target ? "TargetSecret: Number of characters should be from 24 to 32."
                                     : "InitiatorSecret: Number of characters should be from 24 to 32.");
      return 8;
    }
    return 0;
  }
  if (n < 12 || n > 16) {
    NODA_set_last_status(8, target ? "TargetSecret: Number of characters should be from 12 to 16."
                                   : "InitiatorSecret: Number of characters should be from 12 to 16.");
    return 8;
  }
  return 0;
}

/* The values reach a comma-separated file: ',', CR and LF are refused. */
static int check_texts(const char* params) {
  for (int i = P_INITIATOR_NAME; i <= P_TARGET_SECRET; ++i)
    if (!NODA_data_text_ok(param(params, i))) {
      NODA_record_status(17);
      return 17;
    }
  return 0;
}

/* Stores the values into the group's properties, then writes them to the
 * file of the level in one rewrite, so that a name never reaches the file
 * without its secret; 0, or 1 when the write failed. */
static int store(NODA_Node* authentication, const char* const* names, const char* const* values, int count) {
  for (int i = 0; i < count; ++i) NODA_set_child_value(authentication, names[i], "%s", values[i]);
  NODA_Node* owner = authentication->parent ? authentication->parent->parent : NULL;
  return NODA_set_owner_loginoptions(owner, names, values, count) != 0;
}

static const char* const k_chap_values[] = {"AuthenticationMethod", "TargetCHAPName", "TargetSecret",
                                            "InitiatorCHAPName", "InitiatorSecret"};

static NODA_Node* target_owner(NODA_Node* authentication) {
  NODA_Node* owner = authentication->parent ? authentication->parent->parent : NULL;
  return owner && owner->name && strcasecmp(owner->name, "Target") == 0 ? owner : NULL;
}

int do_ConfigureCHAP(NODA_Node* authentication, NODA_Node* action, char* params) {
  (void)action;
  if (!authentication || !params) return 1;
  const char* method = param(params, P_METHOD);
  const char* initiator_name = param(params, P_INITIATOR_NAME);
  const char* initiator_secret = param(params, P_INITIATOR_SECRET);
  const char* target_name = param(params, P_TARGET_NAME);
  const char* target_secret = param(params, P_TARGET_SECRET);
  const int mutual = strcasecmp(method, "Mutual CHAP") == 0;
  if (mutual && (!initiator_name[0] || !initiator_secret[0])) {
    NODA_record_status(138);
    return 1;
  }
  if (check_secret(target_secret, 1) != 0) return 1;
  if (!mutual && (initiator_name[0] || initiator_secret[0])) NODA_record_status(137); /* a warning only */
  if (mutual && check_secret(initiator_secret, 0) != 0) return 1;
  if (strcmp(initiator_secret, target_secret) == 0) {
    NODA_record_status(38);
    return 1;
  }
  if (check_texts(params) != 0) return 1;

  const char* const values[] = {method, target_name, target_secret, mutual ? initiator_name : "",
                                 mutual ? initiator_secret : ""};
  const int failed = store(authentication, k_chap_values, values, 5);
  /* The secrets are not needed in the parameter block any more. */
  memset(params + (size_t)P_INITIATOR_SECRET * NODA_VALUE_SIZE, 0, NODA_VALUE_SIZE);
  memset(params + (size_t)P_TARGET_SECRET * NODA_VALUE_SIZE, 0, NODA_VALUE_SIZE);
  if (failed) return 1;
  NODA_Node* target = target_owner(authentication);
  if (target) NODA_update_session_authentication(target);
  return 0;
}

int do_DeleteCHAP(NODA_Node* authentication, NODA_Node* action, char* params) {
  (void)action, (void)params;
  if (!authentication) return 1;
  static const char* const k_cleared[] = {"None", "", "", "", ""};
  const int failed = store(authentication, k_chap_values, k_cleared, 5);
  NODA_Node* target = target_owner(authentication);
  if (target) NODA_update_session_authentication(target);
  return failed;
}
