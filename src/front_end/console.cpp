#include "front_end/console.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "text_stream/sys_io.h"
#include "text_stream/text_output.h"

namespace daqsplit {

void report(console& io, std::string_view message)
{
    io.out.flush();
    std::string line = "daqsplit: ";
    line.append(message);
    line += '\n';
    const char* next = line.data();
    size_t left = line.size();
    while (left > 0) {
        ssize_t done = sys.write(io.error_fd, next, left);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return;  // nowhere left to tell
        next += done;
        left -= static_cast<size_t>(done);
    }
}

void report_system_error(console& io, std::string_view file, int error)
{
    std::string message(file);
    message += ": ";
    message += std::strerror(error);
    report(io, message);
}

}  // namespace daqsplit
