#pragma once

#include <stdexcept>
#include <string>

namespace tembrel {

// What BatchControls::entryAt throws for a position the input list does not hold; the window's
// handler guard shows its text in the error box.
class ListIndexError : public std::out_of_range {
  public:
    explicit ListIndexError(int index)
        : std::out_of_range("List index out of bounds (" + std::to_string(index) + ")"),
          m_index(index) {}
    int index() const { return m_index; }

  private:
    int m_index;
};

}  // namespace tembrel
