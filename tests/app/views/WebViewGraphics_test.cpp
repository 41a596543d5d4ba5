/*
 * Checks, from a table of renderer names, that software rasterizers are told from graphics
 * drivers.
 */
#include "app/views/WebViewGraphics.h"

#include <gtest/gtest.h>

#include <string_view>

namespace kiv {
namespace {

struct RendererCase {
    std::string_view glRenderer;
    bool software;
};

// Names as drivers report them in GL_RENDERER.
constexpr RendererCase kRenderers[] = {
    {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
    {"softpipe", true},
    {"Software Rasterizer", true},
    {"Mesa X11 swrast", true},
    {"Gallium 0.4 on SWR", true},
    {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
    {"AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
    {"NVIDIA GeForce GTX 1080/PCIe/SSE2", false},
    {"SVGA3D; build: RELEASE;  LLVM;", false},
    {"virgl (Intel(R) Iris(R) Xe Graphics)", false},
    {"", false},
};

TEST(WebViewGraphics, TellsSoftwareRasterizersFromDrivers) {
    // The hardware names include some that mention LLVM, so that word alone must not decide the
    // answer. An empty name has to count as not software. The streamed name identifies the failing
    // row.
    for (const RendererCase& renderer : kRenderers) {
        EXPECT_EQ(isSoftwareRasterizer(renderer.glRenderer), renderer.software)
            << renderer.glRenderer;
    }
}

}  // namespace
}  // namespace kiv
