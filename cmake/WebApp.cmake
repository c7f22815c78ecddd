# The web build links the game twice from the same objects:
#   verdalith        for the page: WebGL2, Web Audio, assets preloaded at /assets, saves on IDBFS
#                    (web/index.html starts it; scripts/make-web-site lays out build/web/site)
#   verdalith_node   for node: headless, the host's files through NODERAWFS, so it reads the
#                    checkout's assets/ and writes reports where it is told, like the desktop one
set(WEB_COMMON -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=134217728 -sTOTAL_STACK=1048576
               -sFORCE_FILESYSTEM=1)
set_target_properties(verdalith PROPERTIES SUFFIX ".js")
target_link_options(verdalith PRIVATE ${WEB_COMMON} -sENVIRONMENT=web -sMIN_WEBGL_VERSION=2
  -sMAX_WEBGL_VERSION=2 -sINVOKE_RUN=0 -lidbfs.js -lopenal
  "-sEXPORTED_RUNTIME_METHODS=['FS','IDBFS','callMain','UTF8ToString','ENV']"
  "-sEXPORTED_FUNCTIONS=['_main','_verdalith_report','_free']"
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets@/assets"
  "SHELL:--preload-file ${CMAKE_BINARY_DIR}/web-fonts@/fonts")
set_property(TARGET verdalith APPEND PROPERTY LINK_DEPENDS ${CMAKE_BINARY_DIR}/web-fonts/.stamp)

add_executable(verdalith_node ${APP_SOURCES})
target_include_directories(verdalith_node PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(verdalith_node PRIVATE verdalith_warnings)
verdalith_link_whole(verdalith_node)
set_target_properties(verdalith_node PROPERTIES SUFFIX ".js")
# WebGL2's entry points are linked (as stubs nobody calls: headless draws nothing).
target_link_options(verdalith_node PRIVATE ${WEB_COMMON} -sENVIRONMENT=node -sNODERAWFS=1 -sEXIT_RUNTIME=1
  -sMAX_WEBGL_VERSION=2 -lopenal "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/web/node-pre.js")
set_property(TARGET verdalith_node APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/web/node-pre.js)

# build/web/site/verdalith.{js,wasm,data} and build/web/node/verdalith.{js,wasm}
set(VERDALITH_WEB_OUT "${CMAKE_SOURCE_DIR}/build/web" CACHE PATH "Where the web build lays out site/ and node/")
set_target_properties(verdalith PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VERDALITH_WEB_OUT}/site)
set_target_properties(verdalith_node PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VERDALITH_WEB_OUT}/node
                                                OUTPUT_NAME verdalith)
