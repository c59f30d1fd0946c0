#pragma once

#include "conversion/ahead/codec_threads.h"
#include "conversion/codec_call.h"

namespace tembrel {

// The encoder threads the whole window may have going in the background at once, one per core
// it may run on, shared by every run (a run started inside a pause of another included), so
// that nesting never starts more than the cores can take. Each codec run ahead holds the
// threads it was started with until it ends. One object, so that what shares the cores can
// change in one place.
class CodecBudget {
  public:
    explicit CodecBudget(int cores) : m_cores(cores < 1 ? 1 : cores) {}
    CodecBudget(const CodecBudget&) = delete;
    CodecBudget& operator=(const CodecBudget&) = delete;

    int cores() const { return m_cores; }
    int threadsInUse() const { return m_inUse; }
    int freeThreads() const { return m_inUse >= m_cores ? 0 : m_cores - m_inUse; }
    // The threads of a codec run that starts now for an entry with entriesFromHere entries of
    // its run from it on (itself included): the free threads, less those to be kept free,
    // shared among those entries, at least one each; 0 when none is left.
    int shareFor(int entriesFromHere, int keptFree = 0) const {
        const int free = freeThreads() - keptFree;
        return free <= 0 ? 0 : codecThreadShare(free, entriesFromHere);
    }
    // The same for a call of this kind: a decode runs on one thread whatever it is given.
    int shareFor(CodecKind kind, int entriesFromHere, int keptFree = 0) const {
        const int share = shareFor(entriesFromHere, keptFree);
        return kind == CodecKind::Decode && share > 0 ? 1 : share;
    }
    // False, taking nothing, when fewer than that many are free.
    bool take(int threads) {
        if (threads < 1 || threads > freeThreads()) {
            return false;
        }
        m_inUse += threads;
        return true;
    }
    void giveBack(int threads) { m_inUse = threads >= m_inUse ? 0 : m_inUse - threads; }

  private:
    int m_cores;
    int m_inUse = 0;
};

}  // namespace tembrel
