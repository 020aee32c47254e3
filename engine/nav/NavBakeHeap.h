#pragma once

// Internal to engine/nav: the memory Recast works in while a bake's worker builds its tiles. It is
// taken from the system in large blocks and handed out in order, dropped whole after each tile (a
// tile of the city asks for about 1.5 MB in all) and given back to the system when the worker ends.
// Through malloc the same memory would stay behind in one arena per worker thread, which glibc keeps
// after the thread has gone.

#include <cstddef>
#include <vector>

namespace mb {

class NavBakeHeap {
  public:
    NavBakeHeap() = default;
    ~NavBakeHeap();  // gives every block back
    NavBakeHeap(const NavBakeHeap&) = delete;
    NavBakeHeap& operator=(const NavBakeHeap&) = delete;

    // `size` bytes aligned for any type; null when the system has no more memory.
    void* allocate(std::size_t size);
    bool owns(const void* p) const;
    // Forgets every allocation at once; the blocks are kept for the next tile.
    void reset();
    std::size_t reservedBytes() const;

    // While a Use lives, Recast's allocations on this thread come from `heap` and its frees of them
    // do nothing; on other threads, and on this one before and after, Recast uses malloc.
    class Use {
      public:
        explicit Use(NavBakeHeap& heap);
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

      private:
        NavBakeHeap* previous_;
    };

  private:
    struct Block {
        char* base;
        std::size_t size;
    };
    std::vector<Block> blocks_;
    std::size_t current_ = 0;  // the block allocations come from
    std::size_t used_ = 0;     // bytes of it handed out
};

}  // namespace mb
