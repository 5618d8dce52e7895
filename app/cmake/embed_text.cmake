# cmake -DIN=file -DOUT=cpp -DNAMESPACE=ns -DFUNCTION=name -P embed_text.cmake
#
# Writes the bytes of IN, unchanged, as the text behind `std::string_view ns::name()`: a
# string literal of hexadecimal escapes, one line of it per 32 bytes, so the build needs no
# tool of its own (the Windows build is cross-compiled) and no byte is ever reinterpreted.

file(READ ${IN} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
# 32 bytes a line, each byte an escape, each line a literal of its own.
string(REGEX REPLACE "(................................................................)" "\\1\n" lines "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" lines "${lines}")
string(REGEX REPLACE "([^\n]+)" "    \"\\1\"" lines "${lines}")
if(NOT lines MATCHES "\n$")
  string(APPEND lines "\n")
endif()
get_filename_component(name ${IN} NAME)
file(WRITE ${OUT}.tmp
  "// Generated from ${name} by app/cmake/embed_text.cmake. Do not edit.\n"
  "#include <string_view>\n\n"
  "namespace ${NAMESPACE} {\n\n"
  "std::string_view ${FUNCTION}() {\n"
  "    static constexpr char text[] =\n${lines}    \"\";\n"
  "    return std::string_view(text, ${size});\n"
  "}\n\n"
  "}  // namespace ${NAMESPACE}\n")
file(RENAME ${OUT}.tmp ${OUT})
