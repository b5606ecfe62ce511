# Writes a C++ source that links FILE's bytes into the program under SYMBOL,
# as a std::string_view named NAME in namespace brinmor::embedded.
file(SIZE "${FILE}" size)
file(WRITE "${OUT}" "// Generated from ${FILE}; do not edit.\n#include <string_view>\n"
  "__asm__(\".section .rodata\\n.balign 16\\n.global ${SYMBOL}\\n${SYMBOL}:\\n.incbin \\\"${FILE}\\\"\\n.byte 0\\n.previous\\n\");\n"
  "extern \"C\" const char ${SYMBOL}[];\n"
  "namespace brinmor::embedded { extern const std::string_view ${NAME}; const std::string_view ${NAME}{${SYMBOL}, ${size}}; }\n")
