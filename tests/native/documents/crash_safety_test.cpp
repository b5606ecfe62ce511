// A save killed at any instant must leave the target whole: old bytes or new
// bytes, never a mix, and never a partial file under the target's name.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <iostream>
#include <random>
#include <string>
#include <thread>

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

TEST(CrashSafety, KilledSaveLeavesOldOrNewBytes) {
  TempFolder tmp;
  const std::string target = tmp / "doc.docx";
  const std::string old_bytes = pattern(6 * 1024 * 1024, 1);
  const std::string new_bytes = pattern(6 * 1024 * 1024 + 777, 2);
  testing::write_file(tmp / "old.src", old_bytes);

  // Calibrate the kill window on one real save.
  const auto calibrate_start = Clock::now();
  ASSERT_TRUE(write_document_atomically(tmp / "calibrate.docx", new_bytes));
  const auto one_save = Clock::now() - calibrate_start;
  std::filesystem::remove(tmp / "calibrate.docx");

  std::mt19937_64 random(std::random_device{}());
  const auto window = std::chrono::duration_cast<std::chrono::microseconds>(one_save * 3 / 2) + std::chrono::microseconds(500);
  std::uniform_int_distribution<long> delay_us(0, window.count());

  int saw_old = 0, saw_new = 0, left_temp = 0, rounds = 0;
  const auto budget_end = Clock::now() + std::chrono::seconds(3);
  // At least 20 rounds, then more while the time budget lasts.
  while (rounds < 20 || (rounds < 150 && Clock::now() < budget_end)) {
    ++rounds;
    std::filesystem::copy_file(tmp / "old.src", tmp / "old.copy", std::filesystem::copy_options::overwrite_existing);
    std::filesystem::rename(tmp / "old.copy", target);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const auto result = write_document_atomically(target, new_bytes);
      ::_exit(result ? 0 : 1);
    }
    // Kill the save at a random instant; every other round, watch the target
    // while it runs (reading overshoots the instant, so not every round).
    const auto kill_at = Clock::now() + std::chrono::microseconds(delay_us(random));
    if (rounds % 2 == 0) {
      do {
        const std::string seen = read_file(target);
        ASSERT_TRUE(seen == old_bytes || seen == new_bytes) << "round " << rounds << ": a mix of " << seen.size() << " bytes";
      } while (Clock::now() < kill_at);
    } else {
      std::this_thread::sleep_until(kill_at);
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0));

    const std::string after = read_file(target);
    if (after == old_bytes) {
      ++saw_old;
    } else {
      ASSERT_EQ(after.size(), new_bytes.size()) << "round " << rounds;
      ASSERT_TRUE(after == new_bytes) << "round " << rounds;
      ++saw_new;
    }
    // A process killed before its rename may leave its temporary file; that
    // is the only thing besides the target that may exist.
    for (const auto& name : tmp.names()) {
      if (name == "doc.docx" || name == "old.src") continue;
      ASSERT_TRUE(name.starts_with(".tmp") && name.size() == 10) << name;
      std::filesystem::remove(tmp / name);
      ++left_temp;
    }
  }
  std::cout << "[ rounds ] one save " << std::chrono::duration_cast<std::chrono::microseconds>(one_save).count()
            << " us; " << rounds << " kills: " << saw_old << " old, " << saw_new << " new, " << left_temp
            << " temporary files left by a killed save\n";
}

}  // namespace
}  // namespace brinmor::documents
