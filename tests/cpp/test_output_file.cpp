/*
 * Tests write_text_file, which writes text produced by a callback to a path and reports failure as
 * the given message followed by the system's reason in parentheses. Each test works in its own
 * fresh folder and counts that folder's entries afterwards, which shows that no temporary is left
 * behind. The cases cover new and replaced files, kept permissions, symbolic links, devices,
 * refused targets, and failures both from the stream's state and from exceptions thrown by the
 * writer. A final test checks that pieces of many sizes, written in order, come out whole and in
 * order.
 */
#include "detail.hpp"
#include "expect_message.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;
using korvane::detail::write_text_file;
using korvane::testing_support::message_of;

namespace {

std::string read_text(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class OutputFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the folder's name keeps test processes running at the same time apart,
        // and removing the folder first clears anything left by an earlier run with the same id.
        folder = fs::temp_directory_path() / ("korvane_output_" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    // Counts the folder's entries; a test expecting 1 or 0 fails if a temporary file is left
    // beside the target.
    std::size_t entries() const { return std::distance(fs::directory_iterator(folder), fs::directory_iterator{}); }
    fs::path folder;
};

const auto hello = [](std::ostream& out) { out << "hello\n"; };

}  // namespace

TEST_F(OutputFile, WritesNewFileWithUmaskPermissions) {
    const fs::path path = folder / "new.txt";
    write_text_file(path.string(), "failed", hello);
    EXPECT_EQ(read_text(path), "hello\n");
    // The umask can only be read by setting it, so it is set to 0 and then restored at once; with
    // a mask of 022 a new file is expected to have 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(static_cast<mode_t>(fs::status(path).permissions()), 0666 & ~mask);
    EXPECT_EQ(entries(), 1u);
}

TEST_F(OutputFile, ReplacesRegularFileKeepingPermissions) {
    const fs::path path = folder / "old.txt";
    std::ofstream(path) << "old contents\n";
    // An unusual mode, 0640, so a kept mode cannot be mistaken for the umask default.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    write_text_file(path.string(), "failed", hello);
    EXPECT_EQ(read_text(path), "hello\n");
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(entries(), 1u);
}

TEST_F(OutputFile, LongestFileNameIsWritten) {
    // 255 bytes is the longest name the test expects to succeed; the refusal case below shows that
    // 256 fails.
    const fs::path path = folder / std::string(255, 'n');
    std::ofstream(path) << "old contents\n";
    write_text_file(path.string(), "failed", hello);
    EXPECT_EQ(read_text(path), "hello\n");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(OutputFile, FailedWriteKeepsOldFileAndLeavesNoTemporary) {
    const fs::path path = folder / "old.txt";
    std::ofstream(path) << "old contents\n";
    // Setting badbit marks the write as failed without throwing, so the caller's message "failed"
    // is reported with no system reason after it.
    const auto failing = [](std::ostream& out) {
        out << "partial";
        out.setstate(std::ios::badbit);
    };
    EXPECT_EQ(message_of<std::runtime_error>([&] { write_text_file(path.string(), "failed", failing); }), "failed");
    // An exception from the writer comes out unchanged as its own type and message, not turned
    // into a runtime_error.
    const auto throwing = [](std::ostream& out) {
        out << "partial";
        throw std::invalid_argument("bad value");
    };
    EXPECT_EQ(message_of<std::invalid_argument>([&] { write_text_file(path.string(), "failed", throwing); }),
              "bad value");
    EXPECT_EQ(read_text(path), "old contents\n");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(OutputFile, FailedWriteOfNewFileLeavesNothing) {
    const fs::path path = folder / "new.txt";
    // failbit alone is also a failure, and a target that did not exist before is not left behind.
    const auto failing = [](std::ostream& out) { out.setstate(std::ios::failbit); };
    EXPECT_THROW(write_text_file(path.string(), "failed", failing), std::runtime_error);
    EXPECT_EQ(entries(), 0u);
}

TEST_F(OutputFile, SymbolicLinkStaysALinkToTheNewContents) {
    const fs::path real = folder / "real.txt";
    const fs::path link = folder / "link.txt";
    std::ofstream(real) << "old\n";
    // The link's target is relative, so it resolves against the link's own folder.
    fs::create_symlink("real.txt", link);
    write_text_file(link.string(), "failed", hello);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read_text(real), "hello\n");
}

TEST_F(OutputFile, DeviceIsWrittenDirectlyAndKept) {
    // /dev/null is not a regular file; the check afterwards shows the device was written in place,
    // not replaced or removed. Writes to /dev/full fail, and the reason comes from the system.
    write_text_file("/dev/null", "failed", hello);
    EXPECT_TRUE(fs::exists("/dev/null"));
    EXPECT_EQ(message_of<std::runtime_error>([] { write_text_file("/dev/full", "full", hello); }),
              "full (No space left on device)");
    EXPECT_TRUE(fs::exists("/dev/full"));
}

TEST_F(OutputFile, MissingFolderAndEmbeddedNulFail) {
    const std::string in_missing_folder = (folder / "missing" / "f.txt").string();
    EXPECT_EQ(message_of<std::runtime_error>([&] { write_text_file(in_missing_folder, "no folder", hello); }),
              "no folder (No such file or directory)");
    // A three-character tail holding a NUL byte makes the path invalid for a system call, and the
    // function refuses it with invalid_argument before creating anything.
    const std::string with_nul = (folder / "f.txt").string() + std::string("\0.x", 3);
    EXPECT_EQ(message_of<std::invalid_argument>([&] { write_text_file(with_nul, "failed", hello); }),
              "embedded null byte");
    EXPECT_EQ(entries(), 0u);
}

namespace {

// A target that a system call refuses, and the reason it gives.
struct RefusalCase {
    const char* name;
    // The target in the test's folder, made ready there.
    fs::path (*target)(const fs::path& folder);
    const char* reason;
};

class OutputFileRefusal : public OutputFile, public ::testing::WithParamInterface<RefusalCase> {};

}  // namespace

TEST_P(OutputFileRefusal, MessageEndsWithTheSystemsReason) {
    const fs::path target = GetParam().target(folder);
    // /dev/full may not exist on every system, so that case is skipped there.
    if (target == "/dev/full" && !fs::exists(target)) GTEST_SKIP() << "needs /dev/full";
    // Taken after the target is made ready, because the directory case itself adds an entry.
    const std::size_t before = entries();
    EXPECT_EQ(message_of<std::runtime_error>([&] { write_text_file(target.string(), "failed", hello); }),
              std::string("failed (") + GetParam().reason + ")");
    // nothing left beside the target, and a directory or device stays one
    EXPECT_EQ(entries(), before);
    std::error_code ec;
    // The error_code overload keeps exists from throwing. A missing target is simply skipped; an
    // existing one must not have become a regular file.
    if (fs::exists(target, ec)) EXPECT_FALSE(fs::is_regular_file(target));
}

INSTANTIATE_TEST_SUITE_P(
    Causes, OutputFileRefusal,
    ::testing::Values(
        RefusalCase{"DirectoryTarget",
                    [](const fs::path& folder) {
                        fs::create_directory(folder / "results");
                        return folder / "results";
                    },
                    "Is a directory"},
        RefusalCase{"MissingFolder", [](const fs::path& folder) { return folder / "missing" / "f.txt"; },
                    "No such file or directory"},
        // the temporary's shortened name is created; the rename to 256 bytes fails
        RefusalCase{"NameTooLongForTheRename", [](const fs::path& folder) { return folder / std::string(256, 'n'); },
                    "File name too long"},
        RefusalCase{"FullDevice", [](const fs::path&) { return fs::path("/dev/full"); }, "No space left on device"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

// Pieces of these sizes, written in order, arrive whole and in order: small
// ones gathered in the buffer, large ones around it.
TEST_F(OutputFile, PiecesOfEverySizeArriveInOrder) {
    // Sizes of 0 and 1 are included, and the mixed sequences switch between small and large
    // pieces.
    const std::vector<std::vector<std::size_t>> sequences = {
        {0}, {1}, {32767}, {32768}, {65535}, {65536}, {65537}, {200000},
        {100, 32767, 1, 32768, 7, 65536, 65535, 3}, {40000, 40000, 40000}, {65000, 600, 65000},
    };
    for (const auto& sizes : sequences) {
        std::string expected;
        for (std::size_t k = 0; k < sizes.size(); ++k) {
            // Each byte depends on both its piece and its place in it, so a dropped, repeated or
            // reordered byte changes the result; for example piece 0, byte 1 is 'h'.
            for (std::size_t i = 0; i < sizes[k]; ++i) expected += static_cast<char>('a' + (k + i * 7) % 26);
        }
        const fs::path path = folder / "pieces.txt";
        write_text_file(path.string(), "failed", [&](std::ostream& out) {
            std::size_t at = 0;
            // A size of 0 writes nothing and leaves the position unchanged.
            for (const std::size_t size : sizes) {
                if (size == 1) {
                    out.put(expected[at]);  // through overflow
                } else {
                    out.write(expected.data() + at, static_cast<std::streamsize>(size));
                }
                at += size;
            }
        });
        // The same path is reused by every sequence, so each write also replaces the previous
        // sequence's file.
        EXPECT_EQ(read_text(path), expected) << sizes.size() << " pieces, the first of " << sizes[0];
    }
}
