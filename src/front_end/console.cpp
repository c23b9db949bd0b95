#include "front_end/console.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "text_stream/sys_io.h"
#include "text_stream/text_output.h"

namespace daqsplit {

void write_error_line(console& io, std::string_view line)
{
    io.reported = true;
    io.out.flush();
    std::string text(line);
    text += '\n';
    const char* next = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t done = sys.write(io.error_fd, next, left);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return;  // nowhere left to tell
        next += done;
        left -= static_cast<size_t>(done);
    }
}

void report(console& io, std::string_view message)
{
    std::string line = "daqsplit: ";
    line.append(message);
    write_error_line(io, line);
}

void report_system_error(console& io, std::string_view file, int error)
{
    std::string message(file);
    message += ": ";
    message += std::strerror(error);
    report(io, message);
}

}  // namespace daqsplit
