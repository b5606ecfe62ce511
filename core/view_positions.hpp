#pragma once
// The view positions of many pages in one call: `view_x` and `view_y` for each.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brinmor::core {

inline constexpr std::string_view kViewPositionsOp = "view_positions";
// More pages than any document reaches.
inline constexpr std::int64_t kMaxViewPositions = 1'048'576;

// Arguments: first page index, page count, columns, page width, page height.
// Answers x and y of each page, in order.
std::expected<std::vector<double>, std::string> run_view_positions(std::span<const double> args,
                                                                   std::size_t buffer_count);

}  // namespace brinmor::core
