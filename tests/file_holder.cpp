// Holds a file open for reading as other Windows programs do (a
// spreadsheet, an indexer, a sync client, a virus scanner), for the
// end-to-end tests:
//
//   file_holder NAME SHARING [MILLISECONDS]
//
// NAME is a file's name, or a name with one '*', for the first file that
// matches as soon as one appears (an indexer that opens each new file).
// SHARING is what the handle lets other programs do: any of r (read),
// w (write) and d (delete), or - for nothing. It prints "held" once the
// file is open and holds it for MILLISECONDS, or else until its standard
// input ends. Where it cannot open the file for 10 seconds, it prints
// "not held" and ends with status 3.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::wstring wide(const char* text)
{
    int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring converted(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, &converted[0], n);
    converted.pop_back();
    return converted;
}

// The name to open: NAME itself, or the first match of the pattern, with
// the pattern's folder in front; empty while none matches.
std::wstring match(const std::wstring& pattern)
{
    if (pattern.find(L'*') == std::wstring::npos) return pattern;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return std::wstring();
    FindClose(search);
    size_t folder = pattern.find_last_of(L"\\/");
    return (folder == std::wstring::npos ? std::wstring() : pattern.substr(0, folder + 1)) + found.cFileName;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: file_holder NAME SHARING [MILLISECONDS]\n");
        return 2;
    }
    DWORD sharing = 0;
    if (std::strchr(argv[2], 'r')) sharing |= FILE_SHARE_READ;
    if (std::strchr(argv[2], 'w')) sharing |= FILE_SHARE_WRITE;
    if (std::strchr(argv[2], 'd')) sharing |= FILE_SHARE_DELETE;
    std::wstring pattern = wide(argv[1]);
    HANDLE file = INVALID_HANDLE_VALUE;
    // A new file may be open without the sharing asked for at first, as
    // the program that makes it holds it: tried until it opens.
    for (DWORD start = GetTickCount(); file == INVALID_HANDLE_VALUE; Sleep(1)) {
        if (GetTickCount() - start > 10000) {
            std::printf("not held\n");
            return 3;
        }
        std::wstring name = match(pattern);
        if (!name.empty()) {
            file = CreateFileW(name.c_str(), GENERIC_READ, sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
        }
    }
    std::printf("held\n");
    std::fflush(stdout);
    if (argc > 3) {
        Sleep(static_cast<DWORD>(std::atoi(argv[3])));
    } else {
        while (std::getchar() != EOF) {
        }
    }
    CloseHandle(file);
    return 0;
}
