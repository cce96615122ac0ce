// Our stand-ins for the few Windows calls the game makes: the start-up
// question, the directory search and creation for the screenshot folder, a
// look at a screenshot's name, and Sleep for the frame pacing. Paths arrive
// in Shift-JIS with '\' separators and reach the file system as UTF-8 with
// '/'.
#pragma once

#include <cstdint>

using HANDLE = void*;
using HWND = void*;
using DWORD = uint32_t;
using BOOL = int;

#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

constexpr unsigned MB_YESNOCANCEL = 0x00000003u;
constexpr unsigned MB_ICONQUESTION = 0x00000020u;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x02;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;

struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    char cFileName[260];  // Shift-JIS
};

// Asks a question of the player before the library starts. With
// MB_YESNOCANCEL the answer is IDYES, IDNO or IDCANCEL (Enter answers Yes,
// Escape Cancel); 0 when no question can be shown. owner is ignored.
int MessageBoxA(HWND owner, const char* text, const char* caption, unsigned type);

// Searches the folder of pattern for entries whose name matches its last
// component ('*' and '?' are wildcards). Attributes: FILE_ATTRIBUTE_DIRECTORY
// for a folder, FILE_ATTRIBUTE_ARCHIVE for a file, plus READONLY when we
// cannot write it and HIDDEN for a dot name. INVALID_HANDLE_VALUE when
// nothing matches.
HANDLE FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* data);
// The next entry of the search: nonzero, or 0 when there are no more.
BOOL FindNextFileA(HANDLE search, WIN32_FIND_DATAA* data);
BOOL FindClose(HANDLE search);
// What stands at path, from one look at it (a link is not followed):
// FILE_ATTRIBUTE_DIRECTORY for a folder, FILE_ATTRIBUTE_ARCHIVE for anything
// else, INVALID_FILE_ATTRIBUTES for nothing.
DWORD GetFileAttributesA(const char* path);
// Nonzero when the folder was created. security is ignored.
BOOL CreateDirectoryA(const char* path, void* security);
// Waits ms milliseconds (on the virtual clock in the headless backend).
void Sleep(DWORD ms);
