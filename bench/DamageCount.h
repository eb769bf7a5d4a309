// Frames counted from outside the program: the X server's DAMAGE events on a window, one for each
// drawing request that lands in it (the streaming thread's put, or a flush of Qt's backing store),
// heard on a connection of this object's own. The figure the program's own count is checked by.
#pragma once

#include <memory>

namespace bench {

class DamageCount {
  public:
    // Counts the drawing into this X window from now on; nothing when there is no X display or
    // it lacks DAMAGE (Counting() is false).
    explicit DamageCount(unsigned long window);
    ~DamageCount();
    DamageCount(const DamageCount&) = delete;
    DamageCount& operator=(const DamageCount&) = delete;

    bool Counting() const;
    // The drawing requests the server had carried out into the window by a round trip now.
    unsigned long long Frames();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace bench
