#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <sys/types.h>

#include "codec/input_file.h"

struct mpg123_handle_struct;

namespace tembrel {

// libmpg123 reading the input from a chosen offset on: after a damaged stretch the decoder is
// reopened on the next real frames as if the file began there. It gives 16-bit samples at
// every rate, mono or stereo, and follows no false header on its own (the frame chain test
// decides where decoding goes on).
class Mpg123Stream {
  public:
    enum class Opened { Yes, NoDecoder, NoStream };

    explicit Mpg123Stream(InputFile& input) : m_view{&input, 0} {}
    Mpg123Stream(const Mpg123Stream&) = delete;
    Mpg123Stream& operator=(const Mpg123Stream&) = delete;

    // A new decoder on the input from base on. NoStream: see error(), and the input's own error.
    Opened openAt(int64_t base);
    mpg123_handle_struct* handle() const { return m_handle.get(); }
    int64_t base() const { return m_view.base; }
    // Where the frame that libmpg123 read last starts, in the file.
    int64_t framePosition() const;
    std::string error() const;

  private:
    struct View {
        InputFile* file;
        int64_t base;
    };
    static ssize_t read(void* handle, void* into, size_t count);
    static off_t seek(void* handle, off_t offset, int whence);

    struct Deleter {
        void operator()(mpg123_handle_struct* handle) const;
    };
    std::unique_ptr<mpg123_handle_struct, Deleter> m_handle;
    View m_view;
};

}  // namespace tembrel
