# The browser page (built by scripts/build-web into RT_WEB_PAGE): its frames
# in headless Chromium against the desktop build's, and its keys and mouse.
# These run on the desktop build; the engine tests built for WebAssembly run
# under node in the web build itself.
set(RT_WEB_PAGE ${PROJECT_SOURCE_DIR}/build-web/page CACHE PATH "The built browser page")
find_program(RT_NODE NAMES node nodejs)
find_program(RT_CHROMIUM NAMES chromium chromium-browser)

add_library(canvas_pixels STATIC ${PROJECT_SOURCE_DIR}/web/canvas_pixels.cpp)
target_include_directories(canvas_pixels PUBLIC ${PROJECT_SOURCE_DIR}/web)
target_include_directories(canvas_pixels PRIVATE ${PROJECT_SOURCE_DIR}/utils)  # zoom.h's widening

# Either demo's frames as the page converts them: canvas_frame DEMO DATA FRAME...
add_executable(canvas_frame web/canvas_frame.cpp)
target_link_libraries(canvas_frame PRIVATE torus_engine ringspin_driver tube_engine canvas_pixels PkgConfig::SDL)

if(RT_NODE AND RT_CHROMIUM)
  add_test(NAME web_page_frames
    COMMAND ${RT_NODE} ${CMAKE_CURRENT_SOURCE_DIR}/web/page_frames_test.js ${RT_WEB_PAGE}
            $<TARGET_FILE:canvas_frame>
            ${CMAKE_BINARY_DIR}/bin)
  add_test(NAME web_page_input
    COMMAND ${RT_NODE} ${CMAKE_CURRENT_SOURCE_DIR}/web/page_input_test.js ${RT_WEB_PAGE})
  add_test(NAME web_page_layout
    COMMAND ${RT_NODE} ${CMAKE_CURRENT_SOURCE_DIR}/web/page_layout_test.js ${RT_WEB_PAGE})
  add_test(NAME web_page_pace
    COMMAND ${RT_NODE} ${CMAKE_CURRENT_SOURCE_DIR}/web/page_pace_test.js ${RT_WEB_PAGE})
  add_test(NAME web_page_memory
    COMMAND ${RT_NODE} ${CMAKE_CURRENT_SOURCE_DIR}/web/page_memory_test.js ${RT_WEB_PAGE})
  add_test(NAME web_page_picture
    COMMAND ${RT_NODE} ${CMAKE_CURRENT_SOURCE_DIR}/web/page_picture_test.js ${RT_WEB_PAGE}
            $<TARGET_FILE:ringtube-convert>)
  add_test(NAME web_serve
    COMMAND ${RT_NODE} ${CMAKE_CURRENT_SOURCE_DIR}/web/serve_test.js ${RT_WEB_PAGE})
  # Fixed-length runs and the benchmark against the desktop build's runs on
  # the compatibility layer's dummy driver (32 bits, as the page draws).
  add_test(NAME web_page_bench
    COMMAND ${RT_NODE} ${CMAKE_CURRENT_SOURCE_DIR}/web/page_bench_test.js ${RT_WEB_PAGE}
            $<TARGET_FILE_DIR:ringspin> "${RT_SDL_compat}" ${PROJECT_SOURCE_DIR}/docs)
  # Screenshot and Record against ringtube-record's pictures, and the keys.
  add_test(NAME web_page_share
    COMMAND ${RT_NODE} ${CMAKE_CURRENT_SOURCE_DIR}/web/page_share_test.js ${RT_WEB_PAGE}
            $<TARGET_FILE:ringtube-record> ${CMAKE_CURRENT_SOURCE_DIR}/support/png_frames.py)
  set_tests_properties(web_page_frames web_page_input web_page_layout web_page_pace web_page_memory web_page_picture web_serve web_page_bench web_page_share PROPERTIES
    LABELS "e2e;web" TIMEOUT 900 ENVIRONMENT "CHROMIUM=${RT_CHROMIUM}")
  add_dependencies(canvas_frame data_files)
else()
  message(WARNING "node or chromium missing: the browser page tests are left out (scripts/install-deps)")
endif()
