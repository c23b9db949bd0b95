// A read lease on the measurement file while it is read (Linux): no other
// process can open the file for writing or truncate it without the lease
// breaking first. A break is noted, and the lease given back at once, so
// that the other program is not kept waiting; what was read is then
// refused as changed.
#pragma once

namespace daqsplit {

class read_lease {
public:
    enum class outcome {
        held,         // taken; broken() tells whether a writer came
        writers,      // another process holds the file open for writing
        unavailable,  // not the process's file, a file system without leases, not Linux
    };

    // Takes a lease on `fd`, open for reading only.
    explicit read_lease(int fd);
    read_lease(const read_lease&) = delete;
    read_lease& operator=(const read_lease&) = delete;
    // Gives the lease back.
    ~read_lease();

    outcome taken() const { return taken_; }
    bool broken() const;

private:
    int fd_;
    outcome taken_ = outcome::unavailable;
};

}  // namespace daqsplit
