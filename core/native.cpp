/*
 * Computes page-geometry values and history-budget and coalescing checks for the page, which
 * reaches them through binary packets. handle_core_packet decodes a packet and hands two operation
 * names to the view-position and unit-run handlers. Every other name is looked up in a fixed table
 * that gives each operation its argument count. Counts are checked before an operation reads its
 * arguments by index, and a non-finite result becomes an error. Each answer goes back as
 * little-endian 64-bit doubles: one for a table operation, several for the two batch handlers.
 */
#include "core/native.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "core/unit_run.hpp"
#include "core/view_positions.hpp"
#include "core/wire.hpp"

namespace brinmor::core {
namespace {

using Args = std::span<const double>;
using Result = std::expected<double, std::string>;

// Converts millimetres to pixels at 96 per inch, rounding half up: 25.4 mm gives 96, and 1 mm
// gives floor(3.78 + 0.5) = 4.
Result mm_to_px(Args a) {
  // The product first, then the division, then the half: the rounding of each
  // step decides values that sit on a .5 boundary.
  return std::floor(a[0] * 96.0 / 25.4 + 0.5);
}

// Only the pitch in a[2] is checked; top, height, content height and break page go through to
// compute_page_target as given.
Result page_target(Args a) {
  if (auto ok = check_positive_dimensions(a[2]); !ok) return std::unexpected(ok.error());
  return compute_page_target(a[0], a[1], a[2], a[3], a[4]);
}

// Counts the pages needed to reach bottom, never fewer than one. With pitch 1000, a bottom of 1000
// gives floor(999/1000) + 1 = 1 page and a bottom of 1001 gives 2. A break_page of 3 raises either
// count to 5.
Result page_count(Args a) {
  const double bottom = a[0];
  const double pitch = a[1];
  const double break_page = a[2];
  if (auto ok = check_positive_dimensions(pitch); !ok) return std::unexpected(ok.error());
  // A bottom exactly on a page boundary does not reach the next page.
  const double pages = std::max(std::floor(std::max(bottom - 1.0, 0.0) / pitch) + 1.0, 1.0);
  // A negative break_page leaves the count to bottom alone.
  if (break_page < 0.0) return pages;
  return std::max(pages, break_page + 2.0);
}

// Gives the index of the page holding position a[0] at pitch a[1], clamped to 0..a[2]-1. With
// pitch 1000 and 3 pages, 2500 and 9000 both give 2, and a negative position gives 0.
Result page_at(Args a) {
  if (auto ok = check_positive_dimensions(a[1]); !ok) return std::unexpected(ok.error());
  if (auto ok = check_positive_dimensions(a[2]); !ok) return std::unexpected(ok.error());
  return std::max(std::min(a[2] - 1.0, std::floor(a[0] / a[1])), 0.0);
}

// Mode a[1] must be 0, 1 or 2. Mode 0 gives one column and mode 1 puts every page in one row. Mode
// 2 fits as many pages as the width allows: n pages need n widths plus n-1 gaps, so one gap is
// added to the width before dividing. The result is kept between 1 and the page count.
Result view_columns(Args a) {
  const double pages = a[0];
  const double available_width = a[2];
  const double page_width = a[3];
  if (auto ok = check_positive_dimensions(pages); !ok) return std::unexpected(ok.error());
  if (auto ok = check_positive_dimensions(page_width); !ok) return std::unexpected(ok.error());
  const auto mode = check_integer_argument(a, 1, 2);
  if (!mode) return std::unexpected(mode.error());
  switch (*mode) {
    case 0: return 1.0;
    case 1: return pages;
    default: return std::max(std::min(pages, std::floor((available_width + kPageGap) / (page_width + kPageGap))), 1.0);
  }
}

// Checks the column count and page width, then places page a[0] horizontally in the grid.
Result view_x(Args a) {
  if (auto ok = check_positive_dimensions(a[1]); !ok) return std::unexpected(ok.error());
  if (auto ok = check_positive_dimensions(a[2]); !ok) return std::unexpected(ok.error());
  return compute_view_x(a[0], a[1], a[2]);
}

Result view_y(Args a) {
  if (auto ok = check_positive_dimensions(a[1]); !ok) return std::unexpected(ok.error());
  if (auto ok = check_positive_dimensions(a[2]); !ok) return std::unexpected(ok.error());
  return compute_view_y(a[0], a[1], a[2]);
}

// Finds the page under a point from its row and column in the grid. The column is clamped to the
// last column, but the row is not limited, so the final index is clamped to 0..pages-1.
Result view_page_at(Args a) {
  const double x = a[0];
  const double y = a[1];
  const double columns = a[2];
  const double page_width = a[3];
  const double page_height = a[4];
  const double pages = a[5];
  for (const double dimension : {columns, page_width, page_height, pages}) {
    if (auto ok = check_positive_dimensions(dimension); !ok) return std::unexpected(ok.error());
  }
  const double row = std::max(std::floor(y / (page_height + kPageGap)), 0.0);
  const double column = std::max(std::min(columns - 1.0, std::floor(x / (page_width + kPageGap))), 0.0);
  return std::max(std::min(pages - 1.0, columns * row + column), 0.0);
}

// A single entry never counts as over budget, however many bytes it holds. With more than one
// entry, either limit being exceeded returns 1.
Result history_over_budget(Args a) {
  const double count = a[0];
  const double bytes = a[1];
  return count > 1.0 && (count > kHistoryMaxEntries || bytes > kHistoryMaxBytes) ? 1.0 : 0.0;
}

// The first three values must each be 0 or 1. The result is 1 only for the pattern 1, 0, 1 with
// the fourth value below kCoalesceWindowMs.
Result can_coalesce(Args a) {
  for (std::size_t index = 0; index < 3; ++index) {
    if (auto ok = check_integer_argument(a, index, 1); !ok) return std::unexpected(ok.error());
  }
  return a[0] == 1.0 && a[1] == 0.0 && a[2] == 1.0 && a[3] < kCoalesceWindowMs ? 1.0 : 0.0;
}

// Table entry: the name the page sends, the exact number of arguments it must carry, and the
// function computing its one result.
struct Operation {
  std::string_view name;
  std::size_t argument_count;
  Result (*run)(Args);
};

constexpr std::array<Operation, 10> kOperations{{
    {"mm_to_px", 1, mm_to_px},
    {"page_target", 5, page_target},
    {"page_count", 3, page_count},
    {"page_at", 3, page_at},
    {"view_columns", 4, view_columns},
    {"view_x", 3, view_x},
    {"view_y", 3, view_y},
    {"view_page_at", 6, view_page_at},
    {"history_over_budget", 2, history_over_budget},
    {"can_coalesce", 4, can_coalesce},
}};

}  // namespace

// Table operations take no buffers, so any buffer fails just as a wrong argument count does.
std::expected<void, std::string> check_core_counts(std::size_t argument_count, std::size_t buffer_count,
                                                   std::size_t expected_count) {
  if (argument_count != expected_count || buffer_count != 0) {
    return std::unexpected("Wrong argument or buffer count");
  }
  return {};
}

// An index past the end reads as -1 and so fails the range check. NaN also fails, because every
// comparison with it is false.
std::expected<std::int64_t, std::string> check_integer_argument(std::span<const double> args, std::size_t index,
                                                                std::int64_t maximum) {
  const double value = index < args.size() ? args[index] : -1.0;
  if (!(value >= 0.0 && value <= static_cast<double>(maximum) && std::floor(value) == value)) {
    return std::unexpected("Argument " + std::to_string(index) + " out of range");
  }
  return static_cast<std::int64_t>(value);
}

// Written as a negated greater-than so that NaN is rejected along with zero and negative values.
std::expected<void, std::string> check_positive_dimensions(double value) {
  if (!(value > 0.0)) return std::unexpected("Geometry dimensions must be positive");
  return {};
}

// Column offset times one page width plus gap: with 3 columns, page 4 is in column 1.
double compute_view_x(double index, double columns, double page_width) {
  // fmod is exact and keeps the dividend's sign.
  return std::fmod(index, columns) * (page_width + kPageGap);
}

// Row offset times one page height plus gap: with 3 columns, page 4 is in row 1.
double compute_view_y(double index, double columns, double page_height) {
  return std::floor(index / columns) * (page_height + kPageGap);
}

// Returns the page boundary, a multiple of pitch, that a unit should move to, or -1 when it stays.
// With pitch 1000 and break_page 2, top 500 gives 3000. With content height 900 and no break, top
// 950 moves to 1000. Top 100 with height 850 ends at 950, past 900, and also moves to 1000. Top
// 0.3 with that height stays.
double compute_page_target(double top, double height, double pitch, double content_height, double break_page) {
  const double page = std::floor(top / pitch);
  if (break_page >= 0.0) return pitch * std::max(break_page + 1.0, page);
  const double page_top = pitch * page;
  // Starts in the bottom margin, the gap or the next top margin.
  if (top - page_top >= content_height) return pitch * (page + 1.0);
  // Runs past the text area and does not already start at its top; a unit
  // taller than the text area that starts there stays and runs on.
  if (top + height > content_height + page_top && top > page_top + 0.5) return pitch * (page + 1.0);
  return -1.0;
}

// Unknown names and count mismatches fail before the operation runs, because operations index args
// without bounds checks.
std::expected<double, std::string> run_core_operation(std::string_view op, std::span<const double> args,
                                                      std::size_t buffer_count) {
  const auto found = std::ranges::find(kOperations, op, &Operation::name);
  if (found == kOperations.end()) return std::unexpected("Unknown native core operation");
  if (auto ok = check_core_counts(args.size(), buffer_count, found->argument_count); !ok) {
    return std::unexpected(ok.error());
  }
  auto result = found->run(args);
  // An error from the operation passes through unchanged, while an infinite or NaN value is turned
  // into an error.
  if (result && !std::isfinite(*result)) return std::unexpected("Non-finite native core result");
  return result;
}

namespace {

// Writes the double's bit pattern lowest byte first, so the output does not depend on the host's
// byte order.
void append_f64_le(CoreReply& reply, double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  for (std::size_t i = 0; i < 8; ++i) reply.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

}  // namespace

std::expected<CoreReply, std::string> handle_core_packet(std::string_view packet) {
  auto decoded = decode_core_packet(packet);
  if (!decoded) return std::unexpected(std::move(decoded.error()));
  CoreReply reply;
  // The two batch operations are handled before the table lookup, which does not list them; each
  // returns many values instead of one.
  if (decoded->op == kViewPositionsOp) {
    const auto positions = run_view_positions(decoded->args, decoded->buffers.size());
    if (!positions) return std::unexpected(positions.error());
    reply.reserve(positions->size() * 8);
    for (const double value : *positions) append_f64_le(reply, value);
    return reply;
  }
  if (decoded->op == kUnitRunOp) {
    const auto answers = run_unit_targets(decoded->args, decoded->buffers);
    if (!answers) return std::unexpected(answers.error());
    // Four doubles are written per answer, in the order top, target, margin, steady.
    reply.reserve(answers->size() * kUnitAnswerValues * 8);
    for (const auto& answer : *answers) {
      append_f64_le(reply, answer.top);
      append_f64_le(reply, answer.target);
      append_f64_le(reply, answer.margin);
      append_f64_le(reply, answer.steady);
    }
    return reply;
  }
  const auto result = run_core_operation(decoded->op, decoded->args, decoded->buffers.size());
  if (!result) return std::unexpected(result.error());
  append_f64_le(reply, *result);
  return reply;
}

}  // namespace brinmor::core
