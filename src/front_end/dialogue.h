// The console dialogue: the prompt for base names, the help text and the
// question whether to convert another file.
#pragma once

#include <cstdint>
#include <string>

namespace daqsplit {

struct console;
class text_output;

// Prompts until a word arrives. False when the user asked to quit ("-q...") or
// console input ended, true when `base` holds a base name. "-h..." shows the
// help text and prompts again.
bool ask_base_name(console& io, std::string& base);

void print_help(text_output& out);

// True when the next word typed begins with "y" or "Y". The rest of that word
// is dropped; words after it stay typed ahead.
bool ask_convert_another(console& io);

// Asks for Enter and waits for a line, or the end of input.
void wait_for_enter(console& io);

// Takes what is left of the line typed, its line end too.
void drop_rest_of_line(console& io);

// True when `word` begins with the two characters `request` ("-h", "-q").
bool is_request(const char* word, const char* request);

}  // namespace daqsplit
