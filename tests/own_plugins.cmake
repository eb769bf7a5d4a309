# Links the GStreamer plug-ins of the packages the program depends on (GStreamer's core elements,
# gstreamer1.0-plugins-base and -good: debian/control) into one folder, DIR, and nothing else: a
# registry of the program's own plug-ins, without those of the other plug-in packages a desktop
# installs (-bad, -ugly, -libav, -gl, libcamera, PipeWire). Run as cmake -DDIR=<folder> -P this file
# at every build, so that the folder follows the packages installed.
set(packages libgstreamer1.0-0 gstreamer1.0-plugins-base gstreamer1.0-plugins-good)
execute_process(COMMAND dpkg --print-architecture
    OUTPUT_VARIABLE arch OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_QUIET)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "own_plugins.cmake: dpkg --print-architecture failed: the plug-in packages cannot be listed")
endif()
# This architecture's packages: a multiarch machine may hold another's too.
list(TRANSFORM packages APPEND ":${arch}")
execute_process(COMMAND dpkg-query -L ${packages}
    OUTPUT_VARIABLE files RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
    string(STRIP "${errors}" errors)
    message(FATAL_ERROR "own_plugins.cmake: dpkg-query -L ${packages} failed: ${errors}")
endif()
string(REGEX MATCHALL "[^\n]*/gstreamer-1.0/libgst[^/\n]*\\.so" plugins "${files}")
if(NOT plugins)
    message(FATAL_ERROR "own_plugins.cmake: the packages ${packages} hold no GStreamer plug-in")
endif()

# The links made anew only where they differ, so that a registry made from the folder stays valid.
file(MAKE_DIRECTORY "${DIR}")
file(GLOB present "${DIR}/*")
set(wanted "")
foreach(plugin ${plugins})
    get_filename_component(name "${plugin}" NAME)
    list(APPEND wanted "${DIR}/${name}")
    if(IS_SYMLINK "${DIR}/${name}")
        file(READ_SYMLINK "${DIR}/${name}" target)
        if(target STREQUAL plugin)
            continue()
        endif()
    endif()
    file(REMOVE "${DIR}/${name}")
    file(CREATE_LINK "${plugin}" "${DIR}/${name}" SYMBOLIC)
endforeach()
list(REMOVE_ITEM present ${wanted})
if(present)
    file(REMOVE ${present})
endif()
