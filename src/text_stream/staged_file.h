// An output file that is written under a temporary name in the target's
// directory and takes the target's place only when commit() is called, so a
// failed conversion leaves an existing target as it was.
#pragma once

#include <memory>
#include <string>
#include <sys/types.h>

#include "text_stream/text_output.h"

namespace daqsplit {

class staged_file {
public:
    explicit staged_file(std::string target);
    staged_file(const staged_file&) = delete;
    staged_file& operator=(const staged_file&) = delete;
    // Removes the temporary unless it was committed.
    ~staged_file();

    // Checks that an existing target may be written, then creates the
    // temporary exclusively. Returns 0 or an errno.
    int open();

    // Valid after a successful open().
    text_output& stream() { return *stream_; }

    // Writes out everything, gives a replaced target's permission bits to
    // the temporary and closes it. Returns 0 or an errno.
    int finish();

    // Renames the finished temporary over the target. Returns 0 or an errno.
    int commit();

    const std::string& target() const { return target_; }

private:
    void remove_temporary();

    std::string target_;
    std::string temporary_;
    int fd_ = -1;
    bool target_exists_ = false;
    mode_t target_mode_ = 0;
    std::unique_ptr<text_output> stream_;
};

}  // namespace daqsplit
