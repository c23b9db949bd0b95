// The few things the tool needs of its operating system beyond the calls in
// sys_io.h, for POSIX systems and for Windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <string_view>
#include <vector>

// Flags that only POSIX has; on Windows they are meaningless.
#ifndef O_NONBLOCK
#define O_NONBLOCK 0
#endif
#ifndef O_NOCTTY
#define O_NOCTTY 0
#endif
#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif

namespace daqsplit {

#ifdef _WIN32
constexpr bool ON_WINDOWS = true;
#else
constexpr bool ON_WINDOWS = false;
#endif

// Whether "a" and "A" name different files, as on POSIX systems; Windows
// names have no case.
constexpr bool FILE_NAMES_HAVE_CASE = !ON_WINDOWS;

// Windows refuses to write or replace a file that another program, such as
// a spreadsheet, holds open (its calls fail with EBUSY, see sys_io.h).
constexpr bool OPEN_FILES_REFUSE_WRITES = ON_WINDOWS;

// The characters that Windows file names cannot hold, of which it says
// only that the name is invalid; none elsewhere.
constexpr const char* CHARACTERS_NAMES_REFUSE = ON_WINDOWS ? "*?\"<>|" : "";

// How a line on standard error ends: a text-mode stream on Windows, where
// the dialogue and the section files end lines with CR LF too.
constexpr std::string_view ERROR_LINE_END = ON_WINDOWS ? "\r\n" : "\n";

// The device that reads as empty and takes every write.
constexpr const char* NULL_DEVICE = ON_WINDOWS ? "NUL" : "/dev/null";

int process_id();

// The user whose files the process makes: its effective user ID.
unsigned process_user();

// Waits `ms` milliseconds, for a poll's next step.
void pause_ms(int ms);

// File times count in these steps, from the platform's epoch.
constexpr std::int64_t FILE_TIME_PER_SECOND = ON_WINDOWS ? 10000000 : 1000000000;

// What a write to a file changes: its size and its times of last
// modification and status change, as finely as the system keeps them (on
// Windows the handle's size, last-write and change times).
struct file_state {
    bool regular = false;  // only a regular file's state tells a change
    // A terminal, a serial port, a disk: no file to convert (on Windows
    // also CON, AUX, COM1 and the other names that are devices).
    bool is_device = false;
    std::int64_t size = 0;
    std::int64_t modified = 0;
    std::int64_t changed = 0;
    std::int64_t links = 0;
    // Its times may be of FAT's two-second steps: it lies on FAT, or on a
    // system that cannot tell (Windows).
    bool two_second_times = false;
    // Which file it is: two descriptors on one file give the same pair.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    bool same_file(const file_state& o) const { return device == o.device && inode == o.inode; }
};

// The time now, as file times count it.
std::int64_t file_time_now();

// What the states of a file before and after a read say of what was read.
enum class change_seen : std::uint8_t {
    none,
    changed,      // it may be a splice of two versions
    just_before,  // it may be: the times are whole seconds, and the last
                  // change fell in the second in which the read began
};

// When a file was read, as file times count, and whether a read lease,
// unbroken, held every writer off meanwhile.
struct read_span {
    std::int64_t began = 0;
    std::int64_t ended = 0;
    bool leased = false;
};

// The status change time also tells a modification time set back; it
// moves as well when the file loses its last name, as when another file is
// renamed over it while it is read, which leaves what is read whole: only
// then it does not count. Where no lease held writers off, times of whole
// seconds (of two, on FAT) cannot tell a change in the step in which the
// read began from one before it, up to the end of the read; a time ahead
// of that is a clock's, not a write's.
change_seen change_while_read(const file_state& before, const file_state& after, const read_span& read);

// 0 or an errno.
int read_file_state(int fd, file_state& state);

bool is_terminal(int fd);

// Whether the process is alone on its console, which then closes with it:
// no shell started it. False where consoles are no windows of their own.
bool console_is_own();

// Whether `fd` is an open descriptor.
bool is_open(int fd);

// The console streams carry bytes untranslated: the text streams translate.
void use_binary_console();

// The number rules need the x87 unit to round to its full 64-bit
// significand, which not every runtime sets up.
void use_extended_precision();

// The program's arguments, argv[0] included, in UTF-8. On Windows they come
// from the wide command line: the runtime's argv holds them in the PC's
// code page, with '?' for every letter beyond it.
std::vector<std::string> program_arguments(int argc, char** argv);

// The CPUs the process may run on: its affinity mask.
unsigned usable_cpus();

// Where a chain of symbolic links from `path` ends, whether a file is there
// or not; `path` itself when it is no link. Windows: `path`.
struct link_chain {
    std::string place;
    // A link that is not followed, as the kernel's protection would not
    // follow it for a process: one in a folder that is sticky and that
    // every user may write (as /tmp is), that belongs neither to the user
    // running nor to the folder's owner. The chain stops there.
    std::string planted;
};
link_chain final_target(const std::string& path);

// The status of the folder that holds `path` (the current one where it
// names none): 0 or an errno; on Windows, whose folders tell no identity
// here, ENOSYS.
int folder_state(const std::string& path, struct stat& st);

// Whether the process may put a file in the place of `place`, of status
// `st`: in a sticky folder only the file's owner, the folder's and root
// may; found out before anything is written, as a backup made of it could
// not be removed again. Windows: true, the probe asks for that right.
bool may_replace(const std::string& place, const struct stat& st);

// Whether Windows takes the file name `file` (without folder) for a device:
// CON, PRN, AUX, NUL, COM1 to COM9 or LPT1 to LPT9 in any case, whatever
// follows a dot in it ("con.prb"), which opening would read from or act
// on. False elsewhere, where such names are files like any other.
bool names_a_device(std::string_view file);

// The longest name a folder entry may have on the systems the tool runs on.
constexpr size_t NAME_MAX_BYTES = 255;

// A short name that stands for `name`: 16 hex digits of a hash of it
// (FNV-1a), for names of files beside a file whose name is too long to go
// into theirs.
std::string name_hash(std::string_view name);

// The length of the directory part of `path`, its last separator included:
// "/" separates, and on Windows "\\" too.
size_t directory_length(std::string_view path);

}  // namespace daqsplit
