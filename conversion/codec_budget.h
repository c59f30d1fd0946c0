#pragma once

#include "conversion/codec_threads.h"

namespace tembrel {

// The codec runs the whole window may have going in the background at once, shared by every
// run (a run started inside a pause of another included), so that nesting never starts more
// codecs than the machine has cores for. One object, so that what shares the cores can change
// in one place.
class CodecBudget {
  public:
    explicit CodecBudget(int slotCount) : m_slotCount(slotCount < 1 ? 1 : slotCount) {}
    CodecBudget(const CodecBudget&) = delete;
    CodecBudget& operator=(const CodecBudget&) = delete;

    int slotCount() const { return m_slotCount; }
    // The encoder threads of a codec run started while entriesLeft entries of its run remain:
    // the slots and the run's own codec share the cores.
    int threadShare(int entriesLeft) const {
        return codecThreadShare(m_slotCount + 1, entriesLeft);
    }
    int inUse() const { return m_inUse; }
    // False when every slot is taken.
    bool take() {
        if (m_inUse >= m_slotCount) {
            return false;
        }
        ++m_inUse;
        return true;
    }
    void giveBack() {
        if (m_inUse > 0) {
            --m_inUse;
        }
    }

  private:
    int m_slotCount;
    int m_inUse = 0;
};

}  // namespace tembrel
