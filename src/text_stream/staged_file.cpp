/*
 * Writes output to a new file beside the target and renames it into place. The calls run in the
 * order open(), finish(), commit(), each only after the one before returned 0. The descriptor and
 * the temporary name record what is left to undo: finish() clears the first, commit() the second,
 * and the destructor cleans up what remains.
 */
#include "text_stream/staged_file.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

#include "text_stream/sys_io.h"

namespace daqsplit {
namespace {

constexpr int NAME_ATTEMPTS = 100;

// Short, so that a long target name still leaves room for it.
std::string temporary_name(const std::string& target, int attempt)
{
    static unsigned counter = 0;
    // Without a slash, npos + 1 wraps to 0 and the directory is empty. For target d/out in process
    // 7, the first two attempts give d/daqsplit-7-0.tmp and d/daqsplit-7-1-1.tmp.
    std::string name = target.substr(0, target.find_last_of('/') + 1);
    name += "daqsplit-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    name += attempt == 0 ? ".tmp" : "-" + std::to_string(attempt) + ".tmp";
    return name;
}

}  // namespace

staged_file::staged_file(std::string target) : target_(std::move(target)) {}

staged_file::~staged_file() { remove_temporary(); }

int staged_file::open()
{
    // Opening for writing without truncation changes nothing, and it is
    // the one test that also holds for root and read-only file systems.
    int probe = sys.open(target_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    if (probe >= 0) {
        struct stat st;
        int failed = sys.fstat(probe, &st) != 0 ? errno : 0;
        sys.close(probe);
        if (failed != 0) return failed;
        target_exists_ = true;
        target_mode_ = st.st_mode & 07777;
    } else if (errno != ENOENT) {
        return errno;
    }
    for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
        std::string name = temporary_name(target_, attempt);
        fd_ = sys.open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            temporary_ = std::move(name);
            stream_ = std::make_unique<text_output>(fd_);
            return 0;
        }
        // Only a name already taken is worth another try.
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

int staged_file::finish()
{
    // The first error is the one returned, but the descriptor is closed in every case.
    int error = stream_->flush() ? 0 : stream_->error();
    if (error == 0 && target_exists_ && sys.fchmod(fd_, target_mode_) != 0) error = errno;
    if (sys.close(fd_) != 0 && error == 0) error = errno;
    fd_ = -1;
    return error;
}

int staged_file::commit()
{
    // On failure the name stays set, so that the destructor still removes the temporary.
    if (sys.rename(temporary_.c_str(), target_.c_str()) != 0) return errno;
    temporary_.clear();
    return 0;
}

void staged_file::remove_temporary()
{
    stream_.reset();
    if (fd_ >= 0) {
        sys.close(fd_);
        fd_ = -1;
    }
    if (!temporary_.empty()) {
        sys.unlink(temporary_.c_str());
        temporary_.clear();
    }
}

}  // namespace daqsplit
