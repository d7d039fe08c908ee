#include "detail.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ext/stdio_filebuf.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <random>
#include <stdexcept>
#include <system_error>

namespace korvane::detail {

namespace fs = std::filesystem;

namespace {

// The file a path finally names, following symbolic links (a loop ends
// after 40 links, as the kernel's limit).
fs::path resolve_links(fs::path path) {
    std::error_code ec;
    for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(path, ec)); ++hops) {
        const fs::path link = fs::read_symlink(path, ec);
        if (ec) break;
        path = link.is_absolute() ? link : path.parent_path() / link;
    }
    return path;
}

// Bytes of the target's name kept in the temporary's name, so that the
// temporary stays within the 255-byte name limit whatever the target's name.
constexpr std::size_t kNameBytesKept = 200;

// A new, empty file beside `target`, open for writing, with the permission
// bits a new file gets (0666 less the umask).
struct Temporary {
    fs::path path;
    int fd = -1;
};

Temporary create_sibling_temporary(const fs::path& target) {
    static std::atomic<unsigned> counter{0};
    std::random_device entropy;
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const std::string name = target.filename().string().substr(0, kNameBytesKept);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate = folder / ("." + name + ".tmp" +
                                             std::to_string(::getpid()) + "_" + std::to_string(counter++) + "_" +
                                             std::to_string(entropy() % 1000000));
        // Exclusive creation, and the file is written through this descriptor
        // only: nothing swapped in under the name afterwards is ever opened.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) return {candidate, fd};
        if (errno != EEXIST) break;
    }
    return {};
}

// Whether the caller may open the existing file `target` for writing, as
// open() decides it (effective ids, capabilities, a read-only file system).
// The probe neither truncates nor waits, and writes nothing.
bool may_write(const fs::path& target) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// Bytes buffered between writes to the file.
constexpr std::size_t kBufferBytes = 1 << 16;

// Writes through `write` into `out`, closes it and reports success.
bool write_and_close(std::ofstream& out, const std::function<void(std::ostream&)>& write) {
    if (!out) return false;
    write(out);
    out.close();
    return !out.fail();
}

// Writes through `write` into the temporary's descriptor, gives it the
// permission bits `mode` when set, closes it and reports success. The
// descriptor is closed in every case, also when `write` throws.
bool write_and_close(const Temporary& temporary, const std::function<void(std::ostream&)>& write,
                     std::optional<mode_t> mode) {
    __gnu_cxx::stdio_filebuf<char> buffer(temporary.fd, std::ios::out, kBufferBytes);
    std::ostream out(&buffer);
    write(out);
    out.flush();
    bool written = !out.fail();
    if (written && mode) written = ::fchmod(temporary.fd, *mode) == 0;
    return buffer.close() != nullptr && written;
}

}  // namespace

void check_path(const std::string& path) {
    if (path.find('\0') != std::string::npos) throw std::invalid_argument("embedded null byte");
}

void write_text_file(const std::string& path, const std::string& failure,
                     const std::function<void(std::ostream&)>& write) {
    check_path(path);
    const fs::path target = resolve_links(path);
    std::error_code ec;
    const fs::file_status status = fs::status(target, ec);
    const bool exists = fs::exists(status);
    if (exists && !fs::is_regular_file(status)) {
        // A device or pipe is written directly and never removed.
        std::ofstream out(path, std::ios::out | std::ios::trunc);
        if (!write_and_close(out, write)) throw std::runtime_error(failure);
        return;
    }
    // Replacing a file the caller may not write would bypass its permissions.
    if (exists && !may_write(target)) throw std::runtime_error(failure);
    const Temporary temporary = create_sibling_temporary(target);
    if (temporary.fd < 0) {
        throw std::runtime_error(exists ? failure + " (cannot create a temporary file in its folder)" : failure);
    }
    std::optional<mode_t> mode;
    if (exists) mode = static_cast<mode_t>(status.permissions() & fs::perms::mask);
    try {
        const bool written = write_and_close(temporary, write, mode);
        if (written) fs::rename(temporary.path, target, ec);
        if (!written || ec) {
            fs::remove(temporary.path, ec);
            throw std::runtime_error(failure);
        }
    } catch (...) {
        fs::remove(temporary.path, ec);
        throw;
    }
}

}  // namespace korvane::detail
