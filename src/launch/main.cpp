#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "launch/run_application.hpp"

namespace {

// A closed standard descriptor would be handed to the next file we open, and
// a write to it would land in that file.
void reopen_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) continue;
    const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  reopen_standard_descriptors();
  // A write to a closed pipe must fail with an error, not end the process.
  std::signal(SIGPIPE, SIG_IGN);
  brinmor::run_application(argc, argv);
  std::fflush(stdout);
  return 0;
}
