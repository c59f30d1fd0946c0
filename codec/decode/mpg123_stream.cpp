#include "codec/decode/mpg123_stream.h"

#include <mpg123.h>

namespace tembrel {

void Mpg123Stream::Deleter::operator()(mpg123_handle* handle) const {
    mpg123_close(handle);
    mpg123_delete(handle);
}

ssize_t Mpg123Stream::read(void* handle, void* into, size_t count) {
    auto* view = static_cast<View*>(handle);
    return view->file->read(into, count);
}

off_t Mpg123Stream::seek(void* handle, off_t offset, int whence) {
    auto* view = static_cast<View*>(handle);
    int64_t target = offset;
    if (whence == SEEK_SET) {
        target += view->base;
    } else if (whence == SEEK_CUR) {
        target += view->file->position();
    } else {
        target += view->file->size();
    }
    if (target < view->base) {
        return -1;
    }
    return view->file->seek(target, SEEK_SET) - view->base;
}

Mpg123Stream::Opened Mpg123Stream::openAt(int64_t base) {
    m_handle.reset(mpg123_new(nullptr, nullptr));
    mpg123_handle* mh = m_handle.get();
    if (mh == nullptr) {
        return Opened::NoDecoder;
    }
    // libmpg123 may not resync on its own: with a short limit it gives up inside a long
    // damaged stretch, and without one it follows false headers. The tags are read apart
    // (tags.*): libmpg123 only skips an ID3v2 tag, which spares parsing a large picture twice.
    mpg123_param(mh, MPG123_ADD_FLAGS,
                 MPG123_QUIET | MPG123_GAPLESS | MPG123_NO_RESYNC | MPG123_SKIP_ID3V2, 0);
    mpg123_format_none(mh);
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i) {
        mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    }
    m_view.base = base;
    m_view.file->seek(base, SEEK_SET);
    if (mpg123_replace_reader_handle(mh, read, seek, nullptr) != MPG123_OK ||
        mpg123_open_handle(mh, &m_view) != MPG123_OK) {
        return Opened::NoStream;
    }
    return Opened::Yes;
}

int64_t Mpg123Stream::framePosition() const {
    return m_view.base + mpg123_framepos(m_handle.get());
}

std::string Mpg123Stream::error() const {
    return mpg123_strerror(m_handle.get());
}

}  // namespace tembrel
