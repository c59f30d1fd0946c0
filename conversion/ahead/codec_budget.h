#pragma once

#include "conversion/ahead/codec_threads.h"
#include "conversion/codec_call.h"

namespace tembrel {

// The encoder threads the whole window may have going in the background at once, one per core
// it may run on, shared by every run (a run started inside a pause of another included), so
// that nesting never starts more than the cores can take (or, through the window's pool of
// threads, more codec runs than may wait ahead). Each codec run ahead holds the
// threads it was started with until it ends. One object, so that what shares the cores can
// change in one place.
class CodecBudget {
  public:
    // Jobs ahead of the current entry per core: twice the cores keeps every core busy while the
    // run takes one entry per pause, without finishing the list before its turn.
    static constexpr int kJobsPerCore = 2;

    explicit CodecBudget(int cores) : m_cores(cores < 1 ? 1 : cores) {}
    CodecBudget(const CodecBudget&) = delete;
    CodecBudget& operator=(const CodecBudget&) = delete;

    // From now on the codecs take a thread from the window's one pool for each piece of work
    // and give it back when it is done, so that the cores go where work waits. A codec run then
    // holds a place among those that may be in flight at once instead of its threads, and its
    // share is only what it runs on should it lose the pool. Only while nothing is held.
    void shareThroughPool() {
        if (m_inUse == 0) {
            m_pooled = true;
        }
    }
    bool pooled() const { return m_pooled; }

    int cores() const { return m_cores; }
    // Held and free now: threads, or through the pool places.
    int threadsInUse() const { return m_inUse; }
    int freeThreads() const { return m_inUse >= capacity() ? 0 : capacity() - m_inUse; }
    // The threads of a codec run that starts now for an entry with entriesFromHere entries of
    // its run from it on (itself included): the free threads, less those to be kept free,
    // shared among those entries, at least one each; 0 when none is left. Through the pool:
    // the share of every core, for the case it is lost.
    int shareFor(int entriesFromHere, int keptFree = 0) const {
        if (m_pooled) {
            return codecThreadShare(m_cores, entriesFromHere);
        }
        const int free = freeThreads() - keptFree;
        return free <= 0 ? 0 : codecThreadShare(free, entriesFromHere);
    }
    // The same for a call of this kind: a decode runs on one thread whatever it is given.
    int shareFor(CodecKind kind, int entriesFromHere, int keptFree = 0) const {
        const int share = shareFor(entriesFromHere, keptFree);
        return kind == CodecKind::Decode && share > 0 ? 1 : share;
    }
    // What a codec run started with that share holds while it runs.
    int holding(int share) const { return m_pooled ? 1 : share; }
    // False, taking nothing, when fewer than that many are free.
    bool take(int held) {
        if (held < 1 || held > freeThreads()) {
            return false;
        }
        m_inUse += held;
        return true;
    }
    void giveBack(int held) { m_inUse = held >= m_inUse ? 0 : m_inUse - held; }

  private:
    int capacity() const { return m_pooled ? kJobsPerCore * m_cores : m_cores; }

    int m_cores;
    int m_inUse = 0;
    bool m_pooled = false;
};

}  // namespace tembrel
