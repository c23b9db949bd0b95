// Reading a large measurement file on several threads: worker threads
// each read a chunk of the file at its offset, translate it to text mode
// and make the lines of its pairs ahead, guessing where pairs begin. The
// conversion goes on as on one thread, over the chunks in file order as its
// stream's blocks, and takes the lines made ahead wherever it arrives at a
// pair's start where a guess began: what it writes is what it would have
// written alone. The first chunk that the file ends in, by its end, a
// failed read or a byte 26, ends the input: what was read past it does not
// count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string_view>
#include <vector>

#include "conversion/lines_made_ahead.h"
#include "conversion/stretch_preparation.h"
#include "system/threads.h"
#include "text_stream/raw_source.h"
#include "text_stream/text_input.h"
#include "text_stream/text_mode.h"

namespace daqsplit {

struct parallel_settings {
    unsigned workers = 1;          // threads beside this one
    size_t chunk_size = 512 * 1024;  // bytes read at a time
};

// A chunk size for a file of `file_size` bytes read by `workers`: about
// four chunks of the file for each worker, so that a file of a few
// megabytes keeps them all at work, from 64 KiB to 512 KiB and whole
// 64 KiB each, so that the reads land on pages.
inline size_t chunk_size_for(std::int64_t file_size, unsigned workers)
{
    constexpr std::int64_t STEP = 64 * 1024;
    constexpr std::int64_t MOST = 512 * 1024;
    std::int64_t share = file_size / (4 * static_cast<std::int64_t>(workers > 0 ? workers : 1)) / STEP * STEP;
    return static_cast<size_t>(share < STEP ? STEP : share > MOST ? MOST : share);
}

class parallel_reader : public block_source, public lines_made_ahead {
public:
    // Reads `fd`, a regular file which the caller owns, from its start.
    parallel_reader(int fd, parallel_settings settings);
    // Reads `bytes` in pieces of at most `piece` bytes, for tests.
    parallel_reader(std::string_view bytes, size_t piece, parallel_settings settings);
    parallel_reader(const parallel_reader&) = delete;
    parallel_reader& operator=(const parallel_reader&) = delete;
    // Stops and joins the workers.
    ~parallel_reader() override;

    // Starts the workers; false, with none running, where threads cannot
    // be started: the conversion then goes on one thread. The constructor
    // throws std::system_error where the system has no objects to spare
    // for the threads to wait on.
    bool start();

    bool next_block(text_block& block) override;
    int error() const override { return error_; }
    bool ended_by_ctrl_z() const override { return ctrl_z_; }
    bool take_stretch(const unsigned char* at, stretch_lines& ready) override;
    const unsigned char* next_stretch_start(const unsigned char* at) override;

    // The pairs whose lines the conversion took from the stretches made ahead:
    // what the workers are for.
    std::uint64_t pairs_taken() const { return pairs_taken_; }

    // Where in the file the chunk `index` begins: in 64 bits, also where
    // size_t has 32 and the file 4 GiB or more.
    static std::int64_t chunk_offset(size_t index, size_t chunk_size)
    {
        return static_cast<std::int64_t>(index) * static_cast<std::int64_t>(chunk_size);
    }

private:
    struct chunk;

    // Where `at` stands in the chunk the stream holds.
    bool held_offset(const unsigned char* at, size_t& offset) const;
    void read_chunk(chunk& c) const;
    static void work(void* reader);
    void work();
    void stop();

    raw_source source_;
    parallel_settings settings_;

    // This thread's side.
    std::vector<std::unique_ptr<chunk>> chunks_;  // a ring, in file order
    size_t next_read_ = 0;                        // chunks given to the workers so far
    size_t next_held_ = 0;                        // chunks handed to the stream so far
    chunk* held_ = nullptr;                       // the one the stream holds
    size_t next_stretch_ = 0;                         // its first stretch not yet passed
    std::uint64_t pairs_taken_ = 0;
    bool finished_ = false;     // nothing more is handed out
    int error_ = 0;
    bool ctrl_z_ = false;

    // Shared with the workers, under `lock_`.
    mutex lock_;
    std::deque<chunk*> queue_;
    bool stopping_ = false;
    // A token for each chunk queued, and one for each worker to stop.
    semaphore work_ready_;
    thread_group workers_;
};

}  // namespace daqsplit
