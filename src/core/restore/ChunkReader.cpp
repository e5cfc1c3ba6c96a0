#include "core/restore/ChunkReader.h"

#include "core/restore/FullRead.h"

#include <cerrno>

namespace tavelin {

ChunkReader::ChunkReader(int fd, std::size_t chunkSize, std::size_t slots)
    : fd_(fd), chunkSize_(chunkSize), chunks_(slots) {
    buffers_.reserve(slots);
    for (std::size_t i = 0; i < slots; ++i) {
        buffers_.push_back(std::make_unique<char[]>(chunkSize));
    }
    thread_ = std::thread([this] { readAll(); });
}

ChunkReader::~ChunkReader() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void ChunkReader::readAll() {
    const std::size_t slots = buffers_.size();
    for (std::size_t index = 0;; ++index) {
        {
            // The slot is free once the caller has moved past the chunk it held; the one
            // handed out last is still in use.
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return closing_ || index + 1 < taken_ + slots; });
            if (closing_) {
                return;
            }
        }
        char* buffer = buffers_[index % slots].get();
        const ssize_t n = FullRead::read(fd_, buffer, chunkSize_);
        const Chunk chunk{buffer, n, n < 0 ? errno : 0};
        const bool last = n < 0 || static_cast<std::size_t>(n) < chunkSize_;
        {
            std::lock_guard lock(mutex_);
            chunks_[index % slots] = chunk;
            filled_ = index + 1;
            ended_ = last;
        }
        changed_.notify_all();
        if (last) {
            return;
        }
    }
}

ChunkReader::Chunk ChunkReader::next() {
    std::unique_lock lock(mutex_);
    ++taken_;
    changed_.notify_all(); // the slot of the chunk before is free again
    changed_.wait(lock, [this] { return filled_ >= taken_ || ended_; });
    if (filled_ < taken_) {
        return Chunk{nullptr, 0, 0}; // past the end
    }
    return chunks_[(taken_ - 1) % chunks_.size()];
}

} // namespace tavelin
