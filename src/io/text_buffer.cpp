/*
 * Buffers formatted text for a std::ostream in a 64 KiB block and writes numbers with
 * std::to_chars in one of two fixed formats, not the stream's own formatting. Each insertion first
 * asks room() for space. room() flushes the block to the stream when the piece would not fit, and
 * the insertion then appends and advances used_. Callers end with flush() to hand over the bytes
 * still held.
 */
#include "detail.hpp"

#include <charconv>
#include <ostream>

namespace korvane::detail {

namespace {

constexpr std::size_t kBufferSize = 1 << 16;
// More than the longest number: "-1.23456789e-308" and "-9223372036854775808".
constexpr std::size_t kNumberRoom = 32;

}  // namespace

TextBuffer::TextBuffer(std::ostream& out, FloatFormat format) : out_(out), format_(format), buffer_(kBufferSize) {}

char* TextBuffer::room(std::size_t size) {
    // Flushing empties the whole block, so any request up to the buffer size fits afterwards. The
    // string overload routes longer texts around the buffer.
    if (buffer_.size() - used_ < size) flush();
    return buffer_.data() + used_;
}

TextBuffer& TextBuffer::operator<<(double value) {
    char* first = room(kNumberRoom);
    const std::to_chars_result done =
        format_ == FloatFormat::Scientific8
            ? std::to_chars(first, first + kNumberRoom, value, std::chars_format::scientific, 8)
            : std::to_chars(first, first + kNumberRoom, value, std::chars_format::general, 6);
    // to_chars returns the end of what it wrote, so used_ becomes that end's offset from the block
    // start. A double in scientific form with 8 digits takes at most 16 characters, well within
    // kNumberRoom.
    used_ = static_cast<std::size_t>(done.ptr - buffer_.data());
    return *this;
}

TextBuffer& TextBuffer::operator<<(std::int64_t value) {
    char* first = room(kNumberRoom);
    used_ = static_cast<std::size_t>(std::to_chars(first, first + kNumberRoom, value).ptr - buffer_.data());
    return *this;
}

TextBuffer& TextBuffer::operator<<(char c) {
    *room(1) = c;
    ++used_;
    return *this;
}

TextBuffer& TextBuffer::operator<<(std::string_view text) {
    // A text longer than the whole buffer goes straight to the stream, after the buffered bytes so
    // the order holds.
    if (text.size() > buffer_.size()) {
        flush();
        out_.write(text.data(), static_cast<std::streamsize>(text.size()));
        return *this;
    }
    text.copy(room(text.size()), text.size());
    used_ += text.size();
    return *this;
}

void TextBuffer::flush() {
    out_.write(buffer_.data(), static_cast<std::streamsize>(used_));
    used_ = 0;
}

}  // namespace korvane::detail
