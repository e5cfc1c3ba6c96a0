#pragma once

#include "core/watch/MonotonicClock.h"

namespace tavelin::test {

// A monotonic clock that stands still until the test moves it, by the millisecond.
class FakeMonotonicClock final : public MonotonicClock {
  public:
    std::chrono::milliseconds now() const override { return now_; }
    void advance(std::chrono::milliseconds by) { now_ += by; }

  private:
    std::chrono::milliseconds now_{1'000'000};
};

} // namespace tavelin::test
