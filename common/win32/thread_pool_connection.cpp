#include "common/thread_pool_connection.h"

#include <windows.h>

namespace tembrel::pool {
namespace {

HANDLE handleOf(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

}  // namespace

std::unique_ptr<Connection> Connection::open(const std::string& address) {
    // The pipe's name is ours and plain ASCII.
    std::wstring name(address.begin(), address.end());
    if (name.empty()) {
        return nullptr;
    }
    for (int attempt = 0; attempt < 20; ++attempt) {
        // Identification only: the window may learn who we are, never act as us.
        HANDLE pipe =
            CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                        SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
        if (pipe != INVALID_HANDLE_VALUE) {
            return std::unique_ptr<Connection>(
                new Connection(reinterpret_cast<std::intptr_t>(pipe)));
        }
        if (GetLastError() != ERROR_PIPE_BUSY) {
            return nullptr;
        }
        // Every instance taken: the window makes the next one as soon as it has accepted.
        WaitNamedPipeW(name.c_str(), 1000);
    }
    return nullptr;
}

Connection::~Connection() {
    CloseHandle(handleOf(m_handle));
}

bool Connection::write(std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD written = 0;
        if (!WriteFile(handleOf(m_handle), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                       nullptr) ||
            written == 0) {
            return false;
        }
        bytes.remove_prefix(written);
    }
    return true;
}

std::optional<char> Connection::read() {
    char byte = 0;
    DWORD got = 0;
    if (!ReadFile(handleOf(m_handle), &byte, 1, &got, nullptr) || got != 1) {
        return std::nullopt;
    }
    return byte;
}

}  // namespace tembrel::pool
