/*
 * Carries the thread pool's connections over Windows named pipes. createListener() makes the
 * access descriptor, a random name and the first pipe instance before it returns, so a codec can
 * connect even before accept() is called. accept() waits on the pending instance, hands it to a
 * PipeStream and prepares the next one. Pipe calls are overlapped, and finish() waits for either
 * their completion or an interrupt event, which is how interrupt() on another thread ends a
 * blocked call. The listener and each stream have their own interrupt event, so stopping one does
 * not stop the others.
 */
#include <windows.h>
// Needs what windows.h declares.
#include <sddl.h>

#include <cstdio>
#include <random>
#include <string>

#include "platform/thread_pool_transport.h"

namespace tembrel::platform::pool_transport {
namespace {

// Waits for an overlapped call on `handle`, or for `interrupted`, which cancels it.
bool finish(HANDLE handle, OVERLAPPED& overlapped, HANDLE interrupted, DWORD& transferred) {
    // The error must still be that of the call being finished, so callers come here straight after
    // it fails, with no other system call in between.
    if (GetLastError() != ERROR_IO_PENDING) {
        return false;
    }
    HANDLE events[2] = {overlapped.hEvent, interrupted};
    // When both events are set, the lower index is reported, so a call that has completed counts
    // as completed despite the interrupt.
    if (WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0) {
        CancelIoEx(handle, &overlapped);
        // Waits until the cancelled call has really ended: the system may write to the OVERLAPPED
        // and the buffer until then, and both can lie on the caller's stack.
        GetOverlappedResult(handle, &overlapped, &transferred, TRUE);
        return false;
    }
    return GetOverlappedResult(handle, &overlapped, &transferred, FALSE) != 0;
}

// Owns both handles it is given and closes them. read() and write() share m_event, so only one of
// them may be under way at a time.
class PipeStream : public Stream {
  public:
    PipeStream(HANDLE pipe, HANDLE interrupted)
        : m_pipe(pipe),
          m_event(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          m_interrupted(interrupted) {}
    ~PipeStream() override {
        DisconnectNamedPipe(m_pipe);
        CloseHandle(m_pipe);
        CloseHandle(m_event);
        CloseHandle(m_interrupted);
    }

    std::optional<char> read() override {
        char byte = 0;
        OVERLAPPED overlapped{};
        overlapped.hEvent = m_event;
        DWORD got = 0;
        if (!ReadFile(m_pipe, &byte, 1, &got, &overlapped) &&
            !finish(m_pipe, overlapped, m_interrupted, got)) {
            return std::nullopt;
        }
        // A read that completes at once never reaches finish(), so the interrupt is tested here as
        // well; otherwise a client that keeps sending could keep an interrupted stream reading.
        if (got != 1 || WaitForSingleObject(m_interrupted, 0) == WAIT_OBJECT_0) {
            return std::nullopt;
        }
        return byte;
    }

    bool write(std::string_view bytes) override {
        while (!bytes.empty()) {
            OVERLAPPED overlapped{};
            overlapped.hEvent = m_event;
            DWORD written = 0;
            if (!WriteFile(m_pipe, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                           &overlapped) &&
                !finish(m_pipe, overlapped, m_interrupted, written)) {
                return false;
            }
            if (written == 0) {
                return false;
            }
            // Goes on with the rest after a partial write: if 4 of 10 bytes went out, the next
            // round sends the other 6. Empty input succeeds without a call.
            bytes.remove_prefix(written);
        }
        return true;
    }

    // The event is manual-reset and nothing resets it, so an interrupt that comes between two
    // calls is not lost and the stream stays interrupted.
    void interrupt() override { SetEvent(m_interrupted); }

  private:
    HANDLE m_pipe;
    HANDLE m_event;
    HANDLE m_interrupted;
};

// Only this user's SID may open the pipe (no one else, not even to read), and only from this
// machine.
class PipeListener : public Listener {
  public:
    // Takes over the descriptor, which the destructor frees with LocalFree. The name is widened
    // character by character, which is right only for an ASCII address.
    PipeListener(std::string address, PSECURITY_DESCRIPTOR security)
        : m_address(std::move(address)),
          m_name(m_address.begin(), m_address.end()),
          m_security(security),
          m_event(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          m_interrupted(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~PipeListener() override {
        if (m_pending != INVALID_HANDLE_VALUE) {
            CloseHandle(m_pending);
        }
        CloseHandle(m_event);
        CloseHandle(m_interrupted);
        LocalFree(m_security);
    }

    // The first instance claims the name: where another process holds it already, it fails.
    bool makeInstance(bool first) {
        // FALSE keeps child processes from inheriting the pipe handle.
        SECURITY_ATTRIBUTES attributes{sizeof(attributes), m_security, FALSE};
        m_pending = CreateNamedPipeW(
            m_name.c_str(),
            PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
            PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
            PIPE_UNLIMITED_INSTANCES, 512, 512, 0, &attributes);
        return m_pending != INVALID_HANDLE_VALUE;
    }

    const std::string& address() const override { return m_address; }

    std::unique_ptr<Stream> accept() override {
        for (;;) {
            // No instance is pending when the last accept() could not prepare one or a client left
            // early, so creation is tried again here.
            if (m_pending == INVALID_HANDLE_VALUE && !makeInstance(false)) {
                return nullptr;
            }
            OVERLAPPED overlapped{};
            overlapped.hEvent = m_event;
            ResetEvent(m_event);
            DWORD unused = 0;
            // A client may have connected since the instance was made; that shows as
            // ERROR_PIPE_CONNECTED, which is a success. Otherwise finish() waits for one.
            bool connected = ConnectNamedPipe(m_pending, &overlapped) ||
                             GetLastError() == ERROR_PIPE_CONNECTED ||
                             finish(m_pending, overlapped, m_interrupted, unused);
            // Tested even after a connection, so an interrupted listener hands out no more
            // streams. The instance stays in m_pending for the destructor to close.
            if (WaitForSingleObject(m_interrupted, 0) == WAIT_OBJECT_0) {
                return nullptr;
            }
            HANDLE interrupted = connected ? CreateEventW(nullptr, TRUE, FALSE, nullptr) : nullptr;
            if (interrupted == nullptr) {
                // A client that left before it was accepted: the next one gets a new instance.
                CloseHandle(m_pending);
                m_pending = INVALID_HANDLE_VALUE;
                continue;
            }
            auto stream = std::make_unique<PipeStream>(m_pending, interrupted);
            // The stream owns the handle now; kept here, it would be closed twice.
            m_pending = INVALID_HANDLE_VALUE;
            // The next instance at once, so that a codec rarely finds every instance taken.
            makeInstance(false);
            return stream;
        }
    }

    void interrupt() override { SetEvent(m_interrupted); }

  private:
    std::string m_address;
    std::wstring m_name;
    PSECURITY_DESCRIPTOR m_security;
    HANDLE m_pending = INVALID_HANDLE_VALUE;
    HANDLE m_event;
    HANDLE m_interrupted;
};

// A descriptor whose only entry lets this process's user in; nullptr when it cannot be made.
PSECURITY_DESCRIPTOR userOnlySecurity() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return nullptr;
    }
    DWORD size = 0;
    // This call has no buffer and is expected to fail; it is made for the size it reports.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::string buffer(size, '\0');
    LPWSTR sid = nullptr;
    bool ok = size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
              ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid);
    CloseHandle(token);
    if (!ok) {
        return nullptr;
    }
    // A protected list, which takes in no inherited entries, with a single one granting full
    // access to the user's SID.
    std::wstring text = L"D:P(A;;GA;;;" + std::wstring(sid) + L")";
    LocalFree(sid);
    PSECURITY_DESCRIPTOR security = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1,
                                                              &security, nullptr)) {
        return nullptr;
    }
    return security;
}

}  // namespace

std::unique_ptr<Listener> createListener() {
    PSECURITY_DESCRIPTOR security = userOnlySecurity();
    if (security == nullptr) {
        return nullptr;
    }
    // A name no one can guess ahead, so no one can take it first.
    std::random_device random;
    // The longest name fits: 25 characters of prefix, up to 10 digits of process number, a dash
    // and 16 hex digits make 52, plus the final zero.
    char name[80];
    std::snprintf(name, sizeof(name), "\\\\.\\pipe\\tembrel-threads-%lu-%08x%08x",
                  static_cast<unsigned long>(GetCurrentProcessId()), random(), random());
    auto listener = std::make_unique<PipeListener>(name, security);
    // On failure the listener is destroyed here and frees the descriptor with it.
    if (!listener->makeInstance(true)) {
        return nullptr;
    }
    return listener;
}

}  // namespace tembrel::platform::pool_transport
