#include "front_end/console.h"

#include <cstring>
#include <string>

#include "system/sys_io.h"
#include "text_stream/text_output.h"

namespace daqsplit {

void write_error_line(console& io, std::string_view line)
{
    io.reported = true;
    io.out.flush();
    std::string text(line);
    text += '\n';
    write_all(io.error_fd, text.data(), text.size());  // if it fails, nowhere is left to tell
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
