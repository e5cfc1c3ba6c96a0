#pragma once

#include <atomic>
#include <cstddef>

namespace tavelin {

// How many temporaries without a name a run may hold open at once. Each keeps its descriptor
// until its batch is flushed and placed, so the process's limit on open files bounds them,
// with room left for the folders a batch holds open and whatever else the process has open.
// Beyond the budget, temporaries get a name (and need no descriptor while they wait).
// Safe from several threads; one per run.
class DescriptorBudget {
  public:
    // At most `most` at once.
    explicit DescriptorBudget(std::size_t most) : most_(most) {}
    // What the process's soft limit on open files leaves after `reserved`, but no more than
    // `cap`.
    static std::size_t fromOpenFileLimit(std::size_t cap, std::size_t reserved);

    // One descriptor of the budget, given back when it goes (or never taken: empty).
    class Slot {
      public:
        Slot() = default;
        Slot(Slot&& other) noexcept : owner_(other.owner_) { other.owner_ = nullptr; }
        Slot& operator=(Slot&& other) noexcept {
            if (this != &other) {
                release();
                owner_ = other.owner_;
                other.owner_ = nullptr;
            }
            return *this;
        }
        Slot(const Slot&) = delete;
        Slot& operator=(const Slot&) = delete;
        ~Slot() { release(); }
        explicit operator bool() const { return owner_ != nullptr; }
        void release();

      private:
        friend class DescriptorBudget;
        explicit Slot(DescriptorBudget* owner) : owner_(owner) {}
        DescriptorBudget* owner_ = nullptr;
    };

    // A slot, or an empty one when the budget is spent.
    Slot take();
    std::size_t inUse() const { return used_.load(std::memory_order_relaxed); }

  private:
    const std::size_t most_;
    std::atomic<std::size_t> used_{0};
};

} // namespace tavelin
