# Writes OUT, a C++ source that compiles every file under DIST into the program: each file's
# bytes come in through the assembler's .incbin (fast for megabytes of fonts), and a table maps
# its path under DIST to them. Each file's SHA-256 is part of the text, so a changed file
# changes OUT and the object is rebuilt; an unchanged page leaves OUT untouched.
#   cmake -DDIST=<dir> -DOUT=<file.cpp> -P embed.cmake
if(NOT EXISTS "${DIST}/index.html")
  message(FATAL_ERROR "embed: ${DIST}/index.html is missing; the page did not build")
endif()

# A text as a quoted string for the assembler, itself inside a C++ string literal.
function(quote_twice text out)
  foreach(round 1 2)
    string(REPLACE "\\" "\\\\" text "${text}")
    string(REPLACE "\"" "\\\"" text "${text}")
  endforeach()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${DIST}" "${DIST}/*")
list(SORT files)
set(blobs "")
set(table "")
set(i 0)
foreach(f IN LISTS files)
  set(abs "${DIST}/${f}")
  file(SIZE "${abs}" size)
  file(SHA256 "${abs}" sum)
  quote_twice("${abs}" incpath)
  string(REPLACE "\\" "\\\\" cpath "/${f}")
  string(REPLACE "\"" "\\\"" cpath "${cpath}")
  set(sym "calyra_page_file_${i}")
  string(APPEND blobs "// /${f} sha256:${sum}\n"
    "__asm__(\".pushsection .rodata\\n.balign 16\\n.globl ${sym}\\n.hidden ${sym}\\n"
    "${sym}:\\n.incbin \\\"${incpath}\\\"\\n.byte 0\\n.popsection\\n\");\n"
    "extern \"C\" const unsigned char ${sym}[];\n")
  string(APPEND table "    {\"${cpath}\", ${sym}, ${size}},\n")
  math(EXPR i "${i} + 1")
endforeach()

string(CONCAT text "// Generated from the built page by embed.cmake; do not edit.\n"
  "#include \"internal/shell/page/embedded.h\"\n\n")
string(APPEND text "${blobs}\nnamespace calyra::shell::page {\n\n"
  "const EmbeddedFile kEmbeddedFiles[] = {\n${table}};\n"
  "const std::size_t kEmbeddedFileCount = ${i};\n\n}  // namespace calyra::shell::page\n")
file(WRITE "${OUT}.tmp" "${text}")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
