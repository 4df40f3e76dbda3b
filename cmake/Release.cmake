set(TOVREL_VERSION 0.1.0 CACHE STRING "The version that users see: three numbers")
set(TOVREL_BUILD_NUMBER 1 CACHE STRING "A number that grows with every release")
set(TOVREL_BUNDLE_IDENTIFIER app.tovrel.Tovrel CACHE STRING "The app's identity; an update has to carry the same")
set(TOVREL_UPDATE_ORIGIN "" CACHE STRING "The HTTPS origin of the release feed; empty for no updates")
set(TOVREL_UPDATE_KEY "" CACHE STRING "The public key of releases, as scripts/release prints it; empty for no updates")

set(TOVREL_BUNDLE ${PROJECT_BINARY_DIR}/Tovrel.app)

# Gives the target an update::ThisBuild that returns the settings above, as they stand at the call.
function(tovrel_build_settings target)
    set(source ${CMAKE_CURRENT_BINARY_DIR}/${target}-ThisBuild.cpp)
    configure_file(${PROJECT_SOURCE_DIR}/src/update/ThisBuild.cpp.in ${source} @ONLY)
    target_sources(${target} PRIVATE ${source})
endfunction()
