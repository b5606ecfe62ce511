#pragma once
// The bytes a later launch sends to the running copy: its working folder and
// its whole argument list, each field a 32-bit big-endian length and raw
// bytes, the frame led by its own length so the reader knows where it ends.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace brinmor {

struct HandOver {
  std::string working_folder;
  // The later launch's argument list, its program path first.
  std::vector<std::string> arguments;
};

// After the frame each side confirms in turn, so that the copy never acts on
// a launch that has stopped waiting and so reported failure: the copy answers
// kFrameRead once it holds the whole frame, the launch kGoAhead if it is still
// waiting (from then on it waits as long as the copy takes), and the copy
// kActedOn when it has acted on it.
inline constexpr char kFrameRead = 'R';
inline constexpr char kGoAhead = 'G';
inline constexpr char kActedOn = 'A';

// A bound on what the running copy reads from one peer.
inline constexpr std::size_t kMaxHandOverBytes = 1 << 20;
inline constexpr std::size_t kHandOverHeaderBytes = 4;

// The whole frame, header included; an error when it would exceed the bound.
std::expected<std::string, std::string> encode_hand_over(const HandOver& message);

// The size of the whole frame that starts with `header`, its first
// kHandOverHeaderBytes bytes; an error when it exceeds the bound.
std::expected<std::size_t, std::string> hand_over_frame_size(std::string_view header);

// One whole frame, header included, back into its fields.
std::expected<HandOver, std::string> decode_hand_over(std::string_view frame);

}  // namespace brinmor
