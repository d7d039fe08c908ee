#pragma once
// An output stream buffer over an open file descriptor that keeps the errno
// of the first write(2) that failed, so that a failed write can say why.

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <streambuf>
#include <vector>

namespace korvane::detail {

class DescriptorBuffer : public std::streambuf {
public:
    // Writes to `fd`, which stays the caller's.
    explicit DescriptorBuffer(int fd) : fd_(fd), buffer_(kBytes) { reset(); }

    // errno of the write that failed; 0 while none has, or when it wrote nothing.
    int error() const { return error_; }

protected:
    int_type overflow(int_type c) override {
        if (!drain()) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }

    // Small pieces are gathered; a block of half the buffer or more goes
    // straight to the file, without a copy.
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        const auto size = static_cast<std::size_t>(count);
        if (size >= kBytes / 2) return drain() && write_all(text, size) ? count : 0;
        if (size > static_cast<std::size_t>(epptr() - pptr()) && !drain()) return 0;
        std::memcpy(pptr(), text, size);
        pbump(static_cast<int>(size));
        return count;
    }

    int sync() override { return drain() ? 0 : -1; }

private:
    static constexpr std::size_t kBytes = 1 << 16;

    void reset() { setp(buffer_.data(), buffer_.data() + buffer_.size()); }

    bool drain() {
        const bool written = write_all(pbase(), static_cast<std::size_t>(pptr() - pbase()));
        reset();
        return written;
    }

    // A write that makes no progress ends the writing; its errno is kept.
    bool write_all(const char* data, std::size_t size) {
        while (!failed_ && size > 0) {
            const ssize_t written = ::write(fd_, data, size);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) {
                failed_ = true;
                error_ = written < 0 ? errno : 0;
                break;
            }
            data += written;
            size -= static_cast<std::size_t>(written);
        }
        return !failed_;
    }

    int fd_;
    std::vector<char> buffer_;
    bool failed_ = false;
    int error_ = 0;
};

}  // namespace korvane::detail
