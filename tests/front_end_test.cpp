#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "front_end/console.h"
#include "front_end/front_end.h"
#include "front_end/messages.h"
#include "text_stream/text_input.h"
#include "text_stream/text_output.h"

namespace daqsplit {
namespace {

// A console whose input is `typed`, the dialogue kept in memory and the
// error lines in a file of their own; a window of its own or not.
struct test_console {
    test_console(const char* typed, bool own_window) : in(typed)
    {
        io.own_window = own_window;
    }
    ~test_console() { std::fclose(errors); }

    // What the input still holds.
    std::string unread()
    {
        std::string rest;
        for (int c = in.get(); c != text_input::END; c = in.get()) rest += static_cast<char>(c);
        return rest;
    }

    std::FILE* errors = std::tmpfile();
    std::string dialogue;
    text_output out{&dialogue};
    text_input in;
    console io{in, out, errors != nullptr ? fileno(errors) : -1};
};

TEST(FrontEnd, AConsoleWindowOfItsOwnWaitsForEnterAfterTheUsageLine)
{
    // Two files dragged onto the program: the usage line would vanish
    // with its window.
    for (bool own_window : {true, false}) {
        SCOPED_TRACE(own_window);
        test_console c("\nlater", own_window);
        ASSERT_NE(c.errors, nullptr);
        const char* const argv[] = {"daqsplit", "a.prb", "b.prb"};
        EXPECT_EQ(run_front_end(3, argv, c.io), EXIT_PROBLEM);
        c.out.flush();
        EXPECT_EQ(c.dialogue, own_window ? CLOSE_WINDOW_PROMPT : "");
        // The line was taken; what was typed after it stays.
        EXPECT_EQ(c.unread(), own_window ? "later" : "\nlater");
    }
}

TEST(FrontEnd, AConsoleWindowOfItsOwnTakesNoAnswerFromTheLineOfANameThatFailed)
{
    // "run 7" typed with quotes, as a command line wants it: the name is
    // the first word, and the rest of its line would answer the question,
    // closing the window before its message is read.
    for (bool own_window : {true, false}) {
        SCOPED_TRACE(own_window);
        test_console c("\"no-such-run 7\"\nn\n", own_window);
        ASSERT_NE(c.errors, nullptr);
        const char* const argv[] = {"daqsplit"};
        EXPECT_EQ(run_front_end(1, argv, c.io), EXIT_PROBLEM);
        // The answer is the next line's, in a window of its own only.
        EXPECT_EQ(c.unread(), own_window ? "\n" : "\nn\n");
    }
}

}  // namespace
}  // namespace daqsplit
