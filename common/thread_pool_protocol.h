#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The pool of threads that the window shares among the codecs it starts. A codec reaches it
// through its environment (codec_environment.h) and takes one token for each piece of work it
// is about to do, giving it back when the piece is done.
//
// Each connection is a byte stream (a Unix-domain socket in a folder only the window's user may
// enter; on Windows a named pipe only that user may open) and holds at most one token:
//   codec:  "hello <client>\n"     the client number the window put in the environment
//   window: "pool <tokens>\n"      the pool's size; the window closes instead when it does not
//                                  know the client (or no longer: it has ended)
//   codec:  'a'                    wants the token
//   window: 'g'                    granted, when the pool's priority rule gives it
//   codec:  'r'                    gives it back; then 'a' again, or it closes
// Anything else, or a second 'a' before 'r', closes the connection. A closed connection gives
// back the token it held, so a codec that dies returns its tokens when the system closes its
// end. A codec that loses the connection goes on with the share of threads the window gave it.
namespace tembrel::pool {

inline constexpr char kAcquire = 'a';
inline constexpr char kGranted = 'g';
inline constexpr char kRelease = 'r';
// The longest hello or reply line, its newline included.
inline constexpr size_t kMaxLine = 64;
inline constexpr std::string_view kHello = "hello ";
inline constexpr std::string_view kReply = "pool ";

std::string helloLine(uint64_t client);
std::string replyLine(int tokens);
// The client number of a hello line (its newline left off); nullopt when it is none.
std::optional<uint64_t> parseHello(std::string_view line);
// The pool's size from a reply line (its newline left off): at least 1.
std::optional<int> parseReply(std::string_view line);
// The client number as the environment carries it.
std::optional<uint64_t> parseClient(std::string_view text);

}  // namespace tembrel::pool
