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

TEST(FrontEnd, AConsoleWindowOfItsOwnWaitsForEnterAfterTheUsageLine)
{
    // Two files dragged onto the program: the usage line would vanish
    // with its window.
    for (bool own_window : {true, false}) {
        SCOPED_TRACE(own_window);
        std::FILE* errors = std::tmpfile();
        ASSERT_NE(errors, nullptr);
        std::string dialogue;
        text_output out(&dialogue);
        text_input in("\nlater");
        console io{in, out, fileno(errors)};
        io.own_window = own_window;
        const char* const argv[] = {"daqsplit", "a.prb", "b.prb"};
        EXPECT_EQ(run_front_end(3, argv, io), EXIT_PROBLEM);
        out.flush();
        EXPECT_EQ(dialogue, own_window ? CLOSE_WINDOW_PROMPT : "");
        // The line was taken; what was typed after it stays.
        EXPECT_EQ(in.peek(), own_window ? 'l' : '\n');
        std::fclose(errors);
    }
}

TEST(FrontEnd, AConsoleWindowOfItsOwnTakesNoAnswerFromTheLineOfANameThatFailed)
{
    // "run 7" typed with quotes, as a command line wants it: the name is
    // the first word, and the rest of its line would answer the question,
    // closing the window before its message is read.
    for (bool own_window : {true, false}) {
        SCOPED_TRACE(own_window);
        std::FILE* errors = std::tmpfile();
        ASSERT_NE(errors, nullptr);
        std::string dialogue;
        text_output out(&dialogue);
        text_input in("\"no-such-run 7\"\nn\n");
        console io{in, out, fileno(errors)};
        io.own_window = own_window;
        const char* const argv[] = {"daqsplit"};
        EXPECT_EQ(run_front_end(1, argv, io), EXIT_PROBLEM);
        // The answer is the next line's, in a window of its own only.
        std::string unread;
        for (int c = in.get(); c != text_input::END; c = in.get()) unread += static_cast<char>(c);
        EXPECT_EQ(unread, own_window ? "\n" : "\nn\n");
        std::fclose(errors);
    }
}

}  // namespace
}  // namespace daqsplit
