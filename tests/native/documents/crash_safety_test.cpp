// A save killed at any instant must leave the target whole: old bytes or new
// bytes, never a mix, and never a partial file under the target's name; a
// new file is there whole or not at all. Whatever a killed save leaves behind
// grants no one more than the replaced file did (a new file: private).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <thread>

#include "automation/tools.hpp"
#include "documents/atomic_write.hpp"
#include "temp_folder.hpp"

namespace brinmor::documents {
namespace {

using Clock = std::chrono::steady_clock;
using testing::read_file;
using testing::TempFolder;

std::string pattern(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 2654435761u + seed) >> 7);
  return bytes;
}

struct Saver {
  const char* name;
  // Mode of the old file before each round; 0 means the target does not exist.
  mode_t old_mode;
  std::function<bool(const std::string& target, const std::string& bytes)> save;
};

class CrashSafety : public ::testing::TestWithParam<Saver> {};

// Names in the folder other than the target and the source of old bytes, each
// checked to be a temporary file no wider open than `allowed`.
int check_leftovers(const TempFolder& tmp, mode_t allowed, bool remove) {
  int found = 0;
  for (const auto& name : tmp.names()) {
    if (name == "doc.html" || name == "old.src") continue;
    struct stat info {};
    if (::lstat((tmp / name).c_str(), &info) != 0) continue;  // gone since the listing
    EXPECT_TRUE(name.starts_with(".tmp") && name.size() == 10) << name;
    EXPECT_EQ(info.st_mode & 07777 & ~allowed, 0u) << name;
    if (remove) std::filesystem::remove(tmp / name);
    ++found;
  }
  return found;
}

TEST_P(CrashSafety, KilledSaveLeavesOldOrNewBytes) {
  const Saver& saver = GetParam();
  // The usual mask: new files are readable by others unless made private.
  const mode_t old_mask = ::umask(022);
  struct RestoreMask {
    mode_t mask;
    ~RestoreMask() { ::umask(mask); }
  } restore{old_mask};
  TempFolder tmp;
  const std::string target = tmp / "doc.html";
  const bool replacing = saver.old_mode != 0;
  const mode_t allowed = replacing ? saver.old_mode : 0600;
  const std::string old_bytes = pattern(6 * 1024 * 1024, 1);
  const std::string new_bytes = pattern(6 * 1024 * 1024 + 777, 2);
  testing::write_file(tmp / "old.src", old_bytes);
  const auto is_old = [&](const std::string& path) {
    return replacing ? read_file(path) == old_bytes : !std::filesystem::exists(path);
  };

  // Calibrate the kill window on one real save.
  const auto calibrate_start = Clock::now();
  ASSERT_TRUE(saver.save(tmp / "calibrate.html", new_bytes));
  const auto one_save = Clock::now() - calibrate_start;
  std::filesystem::remove(tmp / "calibrate.html");

  std::mt19937_64 random(std::random_device{}());
  const auto window =
      std::chrono::duration_cast<std::chrono::microseconds>(one_save * 3 / 2) + std::chrono::microseconds(500);
  std::uniform_int_distribution<long> delay_us(0, window.count());

  int saw_old = 0, saw_new = 0, left_temp = 0, rounds = 0;
  const auto budget_end = Clock::now() + std::chrono::seconds(3);
  // At least 20 rounds, then more while the time budget lasts.
  while (rounds < 20 || (rounds < 150 && Clock::now() < budget_end)) {
    ++rounds;
    std::filesystem::remove(target);
    if (replacing) {
      std::filesystem::copy_file(tmp / "old.src", tmp / "old.copy", std::filesystem::copy_options::overwrite_existing);
      ::chmod((tmp / "old.copy").c_str(), saver.old_mode);
      std::filesystem::rename(tmp / "old.copy", target);
    }

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(saver.save(target, new_bytes) ? 0 : 1);
    // Kill the save at a random instant; every other round, watch the folder
    // while it runs (reading overshoots the instant, so not every round).
    const auto kill_at = Clock::now() + std::chrono::microseconds(delay_us(random));
    if (rounds % 2 == 0) {
      do {
        const bool whole = is_old(target) || read_file(target) == new_bytes;
        ASSERT_TRUE(whole) << "round " << rounds << ": the target was seen partly written";
        check_leftovers(tmp, allowed, false);
      } while (Clock::now() < kill_at);
    } else {
      std::this_thread::sleep_until(kill_at);
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0));

    if (is_old(target)) {
      ++saw_old;
    } else {
      const std::string after = read_file(target);
      ASSERT_EQ(after.size(), new_bytes.size()) << "round " << rounds;
      ASSERT_TRUE(after == new_bytes) << "round " << rounds;
      ++saw_new;
    }
    left_temp += check_leftovers(tmp, allowed, true);
    if (HasFailure()) return;
  }
  std::cout << "[ rounds ] " << saver.name << ": one save "
            << std::chrono::duration_cast<std::chrono::microseconds>(one_save).count() << " us; " << rounds
            << " kills: " << saw_old << " old, " << saw_new << " new, " << left_temp
            << " temporary files left by a killed save\n";
}

INSTANTIATE_TEST_SUITE_P(
    Saves, CrashSafety,
    ::testing::Values(Saver{"PageSave", 0644,
                            [](const std::string& target, const std::string& bytes) {
                              return write_document_atomically(target, bytes).has_value();
                            }},
                      // A private document: no copy of it may be readable by others at any instant.
                      Saver{"AgentSaveWithOverwrite", 0600,
                            [](const std::string& target, const std::string& bytes) {
                              return write_html_copy(target, bytes, true).has_value();
                            }},
                      Saver{"AgentSaveOfANewFile", 0,
                            [](const std::string& target, const std::string& bytes) {
                              return write_html_copy(target, bytes, false).has_value();
                            }}),
    [](const ::testing::TestParamInfo<Saver>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace brinmor::documents
