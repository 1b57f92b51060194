/* What every part of the library uses, below both the engine and the
 * device layer: counted allocation, the data folder and its files, and
 * comma-separated value lists. Nothing here logs (the log itself opens
 * its file through here); callers log what they need to. */
#ifndef NODA_COMMON_NODA_COMMON_H
#define NODA_COMMON_NODA_COMMON_H

#include <stddef.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

#define NODA_DATA_FOLDER "NODAData"
#define NODA_PATH_SIZE 4096

/* --- allocation ------------------------------------------------------------ */

/* Zero-filled allocation, counted; null when memory is exhausted. */
void* NODA_malloc(size_t size);
void NODA_free(void* pointer);
char* NODA_strdup(const char* text);
/* Allocations not yet freed. */
long NODA_allocation_count(void);

/* --- the data folder and its files ---------------------------------------- */

/* The folder that holds the NODA library (256 characters); 0 or 1. */
int NODA_get_installed_path(char* out);
/* The data folder "NODAData" beside the library, created on demand
 * (NODA_PATH_SIZE bytes); 0 or 1. */
int NODA_get_data_folder(char* out, size_t capacity);
/* 1 when 'name' is a plain file name usable in the data folder. */
int NODA_is_plain_file_name(const char* name);
/* Full path of a data file; 1 when the name is not a plain file name or
 * the data folder is unknown. */
int NODA_data_file_path(const char* name, char* out, size_t capacity);
/* fopen() of a host path with new files created owner-only (data files may
 * hold persistent login settings). */
FILE* NODA_open_owner_only(const char* path, const char* mode);

/* Opens a file of the data folder. 'name' must be a plain file name: a
 * name with a folder part, "." or ".." gives null, and there is no other
 * place a data file is looked for. New files are owner-only. Only a
 * regular file is opened: a link, a pipe or a device at the name gives
 * null at once. */
FILE* NODA_file_open(const char* name, const char* mode);
void NODA_file_close(FILE* file);

/* Creates a new owner-only file of the data folder with a name of its own
 * ('prefix' and six characters no other file has), exclusively, so that no
 * other process can have prepared or swapped it. The open file, its full
 * path in 'path' (NODA_PATH_SIZE bytes); null on failure. */
FILE* NODA_create_private_data_file(const char* prefix, char* path, size_t capacity);

/* --- lists ------------------------------------------------------------------ */

/* 0 when 'text' equals an item of the comma-separated 'list' (letter case
 * ignored), 6 (NODA_STATUS_INVALID_VALUE) otherwise. */
int NODA_in_value_list(const char* text, const char* list);

#ifdef __cplusplus
}
#endif

#endif
