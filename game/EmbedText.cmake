# Turns a text file into a C++ source holding its bytes, so the game carries its data
# tables without reading files at run time.
#   cmake -DINPUT=in.txt -DOUTPUT=out.cpp -DSYMBOL=Name -P EmbedText.cmake
# defines game::Name (unsigned char[], NUL-terminated) and game::NameSize.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," body "${hex}")
string(REPLACE "0x0a," "0x0a,
" body "${body}")  # one source line per text line
get_filename_component(name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.tmp"
  "// Made from ${name} by EmbedText.cmake at build time.\n"
  "#include <cstddef>\n"
  "namespace game {\n"
  "extern const unsigned char ${SYMBOL}[];\n"
  "extern const std::size_t ${SYMBOL}Size;\n"
  "const unsigned char ${SYMBOL}[] = {\n${body}0};\n"
  "const std::size_t ${SYMBOL}Size = ${size};\n"
  "}  // namespace game\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
