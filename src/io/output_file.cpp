#include "detail.hpp"
#include "descriptor_buffer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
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
// bits a new file gets (0666 less the umask); fd -1 and the reason of the
// failed creation when there is none.
struct Temporary {
    fs::path path;
    int fd = -1;
    std::error_code error;
};

std::error_code last_error() { return {errno, std::generic_category()}; }

Temporary create_sibling_temporary(const fs::path& target) {
    static std::atomic<unsigned> counter{0};
    std::random_device entropy;
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const std::string name = target.filename().string().substr(0, kNameBytesKept);
    Temporary temporary;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate = folder / ("." + name + ".tmp" +
                                             std::to_string(::getpid()) + "_" + std::to_string(counter++) + "_" +
                                             std::to_string(entropy() % 1000000));
        // Exclusive creation, and the file is written through this descriptor
        // only: nothing swapped in under the name afterwards is ever opened.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) return {candidate, fd, {}};
        temporary.error = last_error();
        if (temporary.error != std::errc::file_exists) break;
    }
    return temporary;
}

// Whether the caller may open the existing file `target` for writing, as
// open() decides it (effective ids, capabilities, a read-only file system):
// no error, else the reason of the refused open. The probe neither
// truncates nor waits, and writes nothing.
std::error_code write_refusal(const fs::path& target) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return last_error();
    ::close(fd);
    return {};
}

// How writing a file ended: success, or a failure with the reason of the
// system call that failed (no error when none did).
struct Outcome {
    bool ok = true;
    std::error_code error;
};

Outcome failed(std::error_code error) { return {false, error}; }

// Writes through `write` into `fd`, gives the file the permission bits `mode`
// when set and closes `fd`, in every case, also when `write` throws; the
// first failed call decides the outcome.
Outcome write_and_close(int fd, const std::function<void(std::ostream&)>& write, std::optional<mode_t> mode) {
    DescriptorBuffer buffer(fd);
    std::ostream out(&buffer);
    try {
        write(out);
    } catch (...) {
        ::close(fd);
        throw;
    }
    out.flush();
    Outcome outcome;
    if (out.fail()) outcome = failed({buffer.error(), std::generic_category()});
    if (outcome.ok && mode && ::fchmod(fd, *mode) != 0) outcome = failed(last_error());
    if (::close(fd) != 0 && outcome.ok) outcome = failed(last_error());
    return outcome;
}

// The system's reason appended to a failure message: " (No space left on
// device)", nothing without an error.
std::string with_reason(const std::string& failure, const std::error_code& error) {
    return error ? failure + " (" + error.message() + ")" : failure;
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
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) throw std::runtime_error(with_reason(failure, last_error()));
        const Outcome outcome = write_and_close(fd, write, std::nullopt);
        if (!outcome.ok) throw std::runtime_error(with_reason(failure, outcome.error));
        return;
    }
    // Replacing a file the caller may not write would bypass its permissions.
    if (exists) {
        if (const std::error_code refusal = write_refusal(target)) {
            throw std::runtime_error(with_reason(failure, refusal));
        }
    }
    const Temporary temporary = create_sibling_temporary(target);
    if (temporary.fd < 0) {
        throw std::runtime_error(exists ? failure + " (cannot create a temporary file in its folder)"
                                        : with_reason(failure, temporary.error));
    }
    std::optional<mode_t> mode;
    if (exists) mode = static_cast<mode_t>(status.permissions() & fs::perms::mask);
    try {
        Outcome outcome = write_and_close(temporary.fd, write, mode);
        if (outcome.ok) {
            fs::rename(temporary.path, target, ec);
            if (ec) outcome = failed(ec);
        }
        if (!outcome.ok) {
            fs::remove(temporary.path, ec);
            throw std::runtime_error(with_reason(failure, outcome.error));
        }
    } catch (...) {
        fs::remove(temporary.path, ec);
        throw;
    }
}

}  // namespace korvane::detail
