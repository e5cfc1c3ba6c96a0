#pragma once

#include "core/util/Clock.h"

#include <ostream>

namespace tavelin {

inline void PrintTo(const LocalDateTime& t, std::ostream* os) {
    *os << t.display();
}

inline void PrintTo(const Instant& t, std::ostream* os) {
    *os << t.iso8601() << " (" << t.seconds << ")";
}

} // namespace tavelin

namespace tavelin::test {

// A clock that stands still until the test moves it.
class FakeClock final : public Clock {
  public:
    explicit FakeClock(Instant t) : now_(t) {}
    Instant instant() const override { return now_; }
    void set(Instant t) { now_ = t; }
    void advance(int seconds) { now_ = now_.addSeconds(seconds); }

  private:
    Instant now_;
};

// The moment a local "dd.mm.yyyy hh:mm:ss" names in the process's time zone.
inline Instant at(const char* display) {
    return Instant::fromLocal(*LocalDateTime::parseDisplay(display));
}

} // namespace tavelin::test
