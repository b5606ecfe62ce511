#pragma once

namespace brinmor {

// The whole start-up. Returns only after --license; every other path ends
// the process from inside.
void run_application(int argc, char** argv);

}  // namespace brinmor
