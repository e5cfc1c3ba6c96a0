#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace tavelin {

// Reads one open file from where it stands, in chunks, on a thread of its own, a few chunks ahead
// of the caller: two files compared side by side are read at once instead of in turn.
class ChunkReader {
  public:
    struct Chunk {
        const char* data = nullptr;
        ssize_t size = 0; // short at the end of the file; -1 when the read failed
        int error = 0;    // errno of the read that failed
    };

    ChunkReader(int fd, std::size_t chunkSize, std::size_t slots);
    // Stops reading (at the end of the chunk being read) and waits for the thread.
    ~ChunkReader();
    ChunkReader(const ChunkReader&) = delete;
    ChunkReader& operator=(const ChunkReader&) = delete;

    // The next chunk, waiting for it when it is not read yet. It stays valid until the next
    // call; after a short or failed chunk no other comes.
    Chunk next();

  private:
    void readAll();

    int fd_;
    std::size_t chunkSize_;
    std::vector<std::unique_ptr<char[]>> buffers_;
    std::vector<Chunk> chunks_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t filled_ = 0; // chunks read so far
    std::size_t taken_ = 0;  // chunks handed out so far
    bool ended_ = false;     // the reader has read its last chunk
    bool closing_ = false;
    std::thread thread_;
};

} // namespace tavelin
