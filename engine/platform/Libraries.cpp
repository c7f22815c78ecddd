#include "engine/platform/Libraries.h"

#include <dlfcn.h>
#include <link.h>

namespace Engine {

void KeepLoadedLibraries() {
#if defined(__EMSCRIPTEN__)
    // A wasm module loads no shared libraries.
#else
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            if (info->dlpi_name && info->dlpi_name[0])
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
#endif
}

}  // namespace Engine
