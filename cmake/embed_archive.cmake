# Writes a C++ source that carries a file's bytes with their size and
# SHA-256 as an svm::Archive named NAME (cmake -DIN=... -DOUT=... -DNAME=... -P).
file(READ "${IN}" hex HEX)
file(SHA256 "${IN}" digest)
file(SIZE "${IN}" size)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," stamp "${digest}")
file(WRITE "${OUT}.tmp"
"// Generated from ${IN}: do not edit.\n#include \"launcher/Archives.h\"\n\nnamespace {\nconst uint8_t kBytes[] = {${bytes}};\n}  // namespace\n\n"
"const svm::Archive ${NAME}{kBytes, ${size}, {${stamp}}};\n")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
