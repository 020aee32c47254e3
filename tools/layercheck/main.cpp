// layercheck ROOT: prints every #include against the tree's layers and exits 1 if there is one.
#include "LayerCheck.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: layercheck SOURCE_ROOT\n");
        return 2;
    }
    const auto violations = mbtools::checkLayers(argv[1]);
    for (const auto& v : violations)
        std::fprintf(stderr, "%s:%d: #include %s: %s\n", v.file.c_str(), v.line, v.include.c_str(), v.why.c_str());
    if (!violations.empty()) {
        std::fprintf(stderr, "layercheck: %zu include(s) against the layers\n", violations.size());
        return 1;
    }
    std::printf("layercheck: every include keeps to the layers\n");
    return 0;
}
