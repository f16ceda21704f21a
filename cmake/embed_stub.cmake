# Writes the C++ source that carries a stub program inside qarvo25:
#   cmake -DSTUB=<program or empty> -DOUTPUT=<file.cpp> -P embed_stub.cmake
# The bytes are kept as the program is, so the native and the cross build
# embed it the same way, with CMake alone. An empty STUB (a build without
# the cross compiler) gives an empty image: the type then writes no program.
if(STUB)
  file(READ "${STUB}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # Lines of 32 bytes, so that the file stays readable to tools.
  string(REGEX REPLACE "((0x..,){32})" "\\1\n" bytes "${bytes}")
  set(image "const uint8_t kImage[] = {\n${bytes}\n};\n")
  set(body "  return kImage;")
else()
  set(image "")
  set(body "  return {};")
endif()
file(WRITE "${OUTPUT}.new" "// Made at build time by cmake/embed_stub.cmake; not to be edited.
#include \"cli/windows_stub.h\"

namespace qarvo {
namespace {
${image}}  // namespace

std::span<const uint8_t> windowsStubImage() {
${body}
}

}  // namespace qarvo
")
# Only a changed image makes the program compile again.
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
