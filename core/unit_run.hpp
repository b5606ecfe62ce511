#pragma once
// Deciding a run of layout units in one call: the page measures the units
// where they lie without rules of their own, and the core decides, unit after
// unit, where each must start as the moves before it shift it down.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brinmor::core {

inline constexpr std::string_view kUnitRunOp = "page_targets";
inline constexpr std::size_t kUnitRunArguments = 3;
// Per unit: top, sub-pixel top, height, own margin-top, gap above, flags.
inline constexpr std::size_t kUnitRecordValues = 6;
// Per decided unit: the top it was decided at, its target (or -1), the margin
// that moves it (or -1), and 1 when a top one pixel higher or lower would be
// decided the same way (else 0).
inline constexpr std::size_t kUnitAnswerValues = 4;

inline constexpr std::uint32_t kUnitPageBreak = 1;
// Its top margin meets the bottom margin of the block before it the ordinary way.
inline constexpr std::uint32_t kUnitMovableByMargin = 2;

struct UnitAnswer {
  double top;
  double target;
  double margin;
  double steady;
};

// Arguments: pitch, content height, break page handed in; one buffer of unit records.
std::expected<std::vector<UnitAnswer>, std::string> run_unit_targets(std::span<const double> args,
                                                                     std::span<const std::string_view> buffers);

}  // namespace brinmor::core
