#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <utility>

#include "wiring/batch_adapters.h"

namespace tembrel::testing {

// The window's real platform with a clock that moves at once: a pause's wait dispatches what
// is pending and then counts as waited, so a run spends no wall-clock time in its pauses.
// What a user would do during a pause is queued with duringPause and done from inside the
// next pause's dispatch, one action per dispatch.
class InstantPausePlatform : public ToolkitBatchPlatform {
  public:
    using ToolkitBatchPlatform::ToolkitBatchPlatform;

    std::uint32_t tickCount() override { return m_now; }
    void waitForEvent(std::uint32_t timeoutMs) override {
        processMessages();
        m_now += timeoutMs;
    }
    void processMessages() override {
        ToolkitBatchPlatform::processMessages();
        // An action may start a nested run whose pauses come back here: it stays one action.
        if (m_inAction || m_pauseActions.empty()) {
            return;
        }
        std::function<void()> action = std::move(m_pauseActions.front());
        m_pauseActions.pop_front();
        m_inAction = true;
        action();
        m_inAction = false;
    }

    void duringPause(std::function<void()> action) { m_pauseActions.push_back(std::move(action)); }
    bool pauseActionsLeft() const { return !m_pauseActions.empty(); }

  private:
    // Starts just before the wrap of the 32-bit counter, which a pause must survive.
    std::uint32_t m_now = 0xFFFFFC00u;
    std::deque<std::function<void()>> m_pauseActions;
    bool m_inAction = false;
};

}  // namespace tembrel::testing
