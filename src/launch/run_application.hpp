#pragma once

namespace brinmor {

// The whole start-up. Returns only after printing an information text
// (--help, --version, --guide, --list, --license); every other path ends the
// process from inside, with the event loop's code once the window has run.
void run_application(int argc, char** argv);

}  // namespace brinmor
