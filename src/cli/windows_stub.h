// The Windows self-extractor program (type WIN32_X86_C250), built from
// stub/sfx_main.cpp for Windows x86-64 and carried inside qarvo25. The
// build writes its definition (cmake/embed_stub.cmake); it lives above the
// layers that the stub itself is made of, so the stub never contains
// itself.
#pragma once

#include <cstdint>
#include <span>

namespace qarvo {

// The program's bytes; empty in a build made without the cross compiler.
std::span<const uint8_t> windowsStubImage();

}  // namespace qarvo
