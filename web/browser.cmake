# What the browser build (emcmake) sets up before the engines: SSE2 code on
# WebAssembly's 128-bit SIMD, node to run the build's own tools and the unit
# tests, and the browser's SDL 1.2: the video and event calls the demos make,
# on a canvas (sdl_canvas.cpp), declared in our own headers (web/sdl/), never
# emscripten's: some releases ship SDL 1.2's headers and link a JavaScript
# SDL behind them, others a stand-in that stops the build. It takes the
# target name and header variable the desktop build gets from pkg-config, so
# every library and program builds against it unchanged.
add_compile_options(-msimd128 -msse2 -mbulk-memory -mnontrapping-fptoint)
add_link_options(-mbulk-memory)

# emcmake's own choice passes node a flag that node 20 refuses.
find_program(RT_NODE NAMES node nodejs REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${RT_NODE})
# Programs run under node by default (the data generator, the tests), on the
# real file system; the two demos for the page override this (web/).
add_link_options(-sUSE_SDL=0)  # every SDL call is ours
add_link_options(-sENVIRONMENT=node -sNODERAWFS=1 -sEXIT_RUNTIME=1 -sALLOW_MEMORY_GROWTH=1
                 -sWASM_ASYNC_COMPILATION=0)  # node 20 cannot fetch a file: URL

add_library(canvas_pixels STATIC ${CMAKE_CURRENT_LIST_DIR}/canvas_pixels.cpp)
target_include_directories(canvas_pixels PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_include_directories(canvas_pixels PRIVATE ${PROJECT_SOURCE_DIR}/utils)  # zoom.h's widening

add_library(sdl_canvas STATIC ${CMAKE_CURRENT_LIST_DIR}/sdl_canvas.cpp)
target_link_libraries(sdl_canvas PUBLIC canvas_pixels run_settings)  # RINGTUBE_FRAMES, as the drivers read it
set(SDL_INCLUDE_DIRS ${CMAKE_CURRENT_LIST_DIR}/sdl)
target_include_directories(sdl_canvas PUBLIC ${SDL_INCLUDE_DIRS})
add_library(PkgConfig::SDL ALIAS sdl_canvas)
