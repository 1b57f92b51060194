/* The data files of the library (savetgt.txt, savestp.txt,
 * intr_logopts.txt, config_prof.txt): comma-separated lines without
 * quoting, read and written only through these routines.
 *
 * - Lines may be of any length for every reader.
 * - A field never holds ',', CR or LF (NODA_data_text_ok): such a value is
 *   not written; users get 17 (30 for names), firmware values are skipped.
 * - CHAP secret fields are written protected (the platform's data
 *   protection, base64) and read back through it; a field that does not
 *   unprotect is clear text, so older files load.
 * - Appends and rewrites of a file exclude each other through one
 *   non-waiting lock per file (its own lock file), taken before anything
 *   is touched; a rewrite writes the temporary file, syncs it and renames
 *   it over the old one.
 * - Keys match the first fields of a line, ending at a field boundary.
 * - No line, field or secret is ever traced. */
#ifndef NODA_ISCSI_NODA_DATAFILE_H
#define NODA_ISCSI_NODA_DATAFILE_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A data file: its name, temporary file, fields per line and the 0-based
 * indexes of its secret fields (-1 ends the list). */
typedef struct NODA_DataFile {
  const char* name;
  const char* temp;
  int fields;
  int secrets[3];
} NODA_DataFile;

extern const NODA_DataFile NODA_target_file;    /* savetgt.txt */
extern const NODA_DataFile NODA_sendtarget_file; /* savestp.txt */
extern const NODA_DataFile NODA_initiator_file; /* intr_logopts.txt */
extern const NODA_DataFile NODA_profile_file;   /* config_prof.txt */

#define NODA_FIELD_SIZE 256

/* --- line and field helpers ------------------------------------------------------- */

/* Replaces every separator by a terminator; how many it replaced. */
int NODA_cut_at_separators(char* text, const char* separators);
/* A new copy of field n (from 1) without one trailing line feed; null when
 * the text has fewer than n - 1 separators or none. */
char* NODA_get_field(const char* text, int n, const char* separators);
/* The whole file with a terminator (a new buffer), its size and line-feed
 * count; null for a null or empty file or no memory. */
char* NODA_get_file_data(FILE* file, long* size, int* lines);
/* 0 when fields 1..n equal 'expected' (n entries of 256 bytes, letter case
 * ignored), fields 1..count then copied into 'out' (count entries of 256
 * bytes; a missing field leaves its entry); 1 at the first mismatch. */
int NODA_get_iscsi_data_from_file(const char* line, const char* expected, char* out, int count, int n);

/* 1 when 'text' may be a field (no ',', CR or LF). */
int NODA_data_text_ok(const char* text);
/* 1 when 'line' begins with 'key' and the key ends at a field boundary
 * (the next character is ',' or the end). */
int NODA_line_has_key(const char* line, const char* key);
/* The lines of a file split into fields of NODA_FIELD_SIZE bytes each,
 * secret fields already unprotected; a missing field reads empty. The
 * number of fields the line has. */
int NODA_split_data_line(const NODA_DataFile* file, const char* line, char fields[][NODA_FIELD_SIZE], int capacity);

/* --- secret fields ------------------------------------------------------------------ */

/* The protected form of a secret ("" stays ""); 0, or 1 when it cannot be
 * made ('out' holds NODA_PROTECTED_SIZE bytes). */
#define NODA_PROTECTED_SIZE 1024
int NODA_protect_field(const char* clear, char* out);
/* The secret of a field: unprotected, or the field itself when it is clear
 * text ('out' holds NODA_FIELD_SIZE bytes). */
void NODA_unprotect_field(const char* field, char* out);

/* --- writing ---------------------------------------------------------------------- */

/* Appends one line of 'count' fields (each NODA_FIELD_SIZE bytes or a
 * plain pointer array, see below), its secret fields protected, under the
 * file's lock, and syncs it. 0; 1 when a field breaks the text rule, the
 * lock is held elsewhere or the file cannot be written. */
int NODA_append_data_line(const NODA_DataFile* file, const char* const* fields, int count);

/* A rewrite visits every line (without its line end) and says what
 * becomes of it: NODA_LINE_KEEP writes it again (clear secrets
 * protected), NODA_LINE_DROP leaves it out, NODA_LINE_REPLACE writes the
 * fields the editor put into 'fields' (count in '*count'). */
enum { NODA_LINE_KEEP = 0, NODA_LINE_DROP = 1, NODA_LINE_REPLACE = 2 };
typedef int (*NODA_LineEditor)(const char* line, char fields[][NODA_FIELD_SIZE], int* count, void* context);
/* Rewrites the file under its lock through its temporary file: written,
 * synced and renamed over the old file. 'missing_ok': a missing file is
 * an empty one (else 1). 0; 1 when the lock is held elsewhere (nothing
 * touched) or a file cannot be read or written (the old file stays). */
int NODA_rewrite_data_file(const NODA_DataFile* file, NODA_LineEditor editor, void* context, int missing_ok);

/* Writes the whole file, 'text' (its lines, each ending with a line feed,
 * in the file's form), under its lock through its temporary file, renamed
 * over the old file once; a file that already holds exactly that text is
 * left alone. For files without secret fields. 0 (written or left alone);
 * 1 when the file has secret fields, the lock is held elsewhere or it
 * cannot be written (the old file stays). */
int NODA_write_whole_data_file(const NODA_DataFile* file, const char* text, size_t size);

/* Reads every line of a file (without its line end); the reader returns
 * non-zero to stop. 0 when read to the end, 1 when the file is missing,
 * the reader's value when it stopped. */
typedef int (*NODA_LineReader)(const char* line, void* context);
int NODA_read_data_lines(const char* name, NODA_LineReader reader, void* context);

#ifdef __cplusplus
}
#endif

#endif
