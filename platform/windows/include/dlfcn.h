/* <dlfcn.h> over Win32 for the Windows build: the host's code written
   against it (opening modules, naming the module an address lies in) builds
   unchanged. On the include path of the MinGW toolchain file only. */
#pragma once

#ifndef NOMINMAX
 #define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
 #define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <stdio.h>

#ifdef __cplusplus
 /* Per thread, so that one thread's error or path text is not overwritten by another's. C++ and
    C11 spell the keyword differently. */
 #define MARROWLIGHT_DL_TLS thread_local
extern "C" {
#else
 #define MARROWLIGHT_DL_TLS _Thread_local
#endif

/* These let callers compile; dlopen ignores its mode. */
#define RTLD_LAZY   0x1
#define RTLD_NOW    0x2
#define RTLD_LOCAL  0x0
#define RTLD_GLOBAL 0x100

typedef struct
{
    const char* dli_fname;  /* the module's path, UTF-8 */
    void* dli_fbase;        /* where it is loaded */
    const char* dli_sname;  /* not known: always null */
    void* dli_saddr;
} Dl_info;

/* Being static in a header, this state exists once per source file as well as per thread: dlerror
   sees only failures of calls made from the same source file. */
static MARROWLIGHT_DL_TLS char marrowlightDlError[64];
static MARROWLIGHT_DL_TLS int marrowlightDlHasError;

static inline void marrowlightDlNoteError (void)
{
    snprintf (marrowlightDlError, sizeof (marrowlightDlError), "Windows error %lu", (unsigned long) GetLastError());
    marrowlightDlHasError = 1;
}

static inline void* dlopen (const char* file, int mode)
{
    (void) mode;
    wchar_t path[MAX_PATH * 2];

    /* The length -1 converts the terminator too. A path that does not fit makes the conversion
       return 0, so it is refused and not cut short. */
    if (file == NULL || MultiByteToWideChar (CP_UTF8, 0, file, -1, path, MAX_PATH * 2) == 0)
    {
        marrowlightDlNoteError();
        return NULL;
    }

    HMODULE module = LoadLibraryW (path);

    if (module == NULL)
        marrowlightDlNoteError();

    return (void*) module;
}

static inline void* dlsym (void* handle, const char* name)
{
    FARPROC address = GetProcAddress ((HMODULE) handle, name);

    if (address == NULL)
        marrowlightDlNoteError();

    return (void*) address;
}

static inline int dlclose (void* handle)
{
    /* FreeLibrary returns nonzero on success, dlclose zero. */
    return FreeLibrary ((HMODULE) handle) ? 0 : -1;
}

static inline char* dlerror (void)
{
    if (! marrowlightDlHasError)
        return NULL;

    /* Reading the error clears it: a second call returns null until something fails again. */
    marrowlightDlHasError = 0;
    return marrowlightDlError;
}

/* Unlike dlclose, this returns nonzero on success and 0 on failure, and info is left untouched on
   failure. */
static inline int dladdr (const void* address, Dl_info* info)
{
    /* dli_fname points here, so the next call on this thread overwrites it. Three bytes per UTF-16
       unit are enough for UTF-8. */
    static MARROWLIGHT_DL_TLS char name[MAX_PATH * 3];
    HMODULE module = NULL;
    wchar_t path[MAX_PATH];

    /* The first flag makes the second argument an address and not a module name; the other leaves
       the reference count alone, so no FreeLibrary is owed. */
    if (! GetModuleHandleExW (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              (LPCWSTR) address, &module)
        || GetModuleFileNameW (module, path, MAX_PATH) == 0
        || WideCharToMultiByte (CP_UTF8, 0, path, -1, name, (int) sizeof (name), NULL, NULL) == 0)
        return 0;

    info->dli_fname = name;
    info->dli_fbase = (void*) module;
    info->dli_sname = NULL;
    info->dli_saddr = NULL;
    return 1;
}

#ifdef __cplusplus
}
#endif
