/*
 * Answers the view position of a consecutive run of pages in one call. It checks the five
 * arguments, then walks the page indices from first to first+count-1, asks compute_view_x and
 * compute_view_y for each, and lays the pair out x then y.
 */
#include "core/view_positions.hpp"

#include <cmath>

#include "core/native.hpp"

namespace brinmor::core {

std::expected<std::vector<double>, std::string> run_view_positions(std::span<const double> args,
                                                                   std::size_t buffer_count) {
  // The first failed check is handed back as the error text; nothing is computed before all checks
  // pass.
  if (auto ok = check_core_counts(args.size(), buffer_count, 5); !ok) return std::unexpected(ok.error());
  const auto first = check_integer_argument(args, 0, kMaxViewPositions);
  if (!first) return std::unexpected(first.error());
  const auto count = check_integer_argument(args, 1, kMaxViewPositions);
  if (!count) return std::unexpected(count.error());
  const double columns = args[2];
  const double page_width = args[3];
  const double page_height = args[4];
  for (const double dimension : {columns, page_width, page_height}) {
    if (auto ok = check_positive_dimensions(dimension); !ok) return std::unexpected(ok.error());
  }
  std::vector<double> positions;
  // A count of 3 reserves 6 slots: one x and one y per page.
  positions.reserve(static_cast<std::size_t>(*count) * 2);
  for (std::int64_t i = 0; i < *count; ++i) {
    // Both integers are at most kMaxViewPositions, so first + i stays below 2^21 and converts to
    // binary64 exactly.
    const auto index = static_cast<double>(*first + i);
    const double x = compute_view_x(index, columns, page_width);
    const double y = compute_view_y(index, columns, page_height);
    // One non-finite pair rejects the whole call, and no partial positions are returned.
    if (!std::isfinite(x) || !std::isfinite(y)) return std::unexpected("Non-finite native core result");
    positions.push_back(x);
    positions.push_back(y);
  }
  return positions;
}

}  // namespace brinmor::core
